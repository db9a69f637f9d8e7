#pragma once
// The calibration day log: one tab-separated text per day and kind in the
// data folder ("Cal_T_yyyymmdd.txt", "Cal_C_yyyymmdd.txt"), to which the Day
// file buttons append the points and coefficients of their page, so that a
// day's calibrations of many instruments make one table. A header line is
// written when the file is created; an entry is a block of point lines
// (instrument, date, time, raw, measured) whose last line also carries the
// formula tag and the coefficients. Numbers use "."; lines end in CR LF.
#include <string>

#include "terminal/data/date_time.h"

class TThermistorPage;
class TConductivityPage;

// folder (a "/" added when missing) + "Cal_" + kind + "_" + yyyymmdd + ".txt";
// kind is 'T' or 'C'.
std::string DayLogName(const std::string& folder, char kind, kvdata::TDateTime now);
// "Instrument\tDate\tTime\tN\t<kind>\tFormula\tCa\tCb\tCc\tCd".
std::string DayLogHeader(char kind);

// One entry, ending in CR LF; an empty instrument number is written "0".
std::string TemperatureDayEntry(TThermistorPage& page, const std::string& instrument, kvdata::TDateTime now);
std::string ConductivityDayEntry(TConductivityPage& page, const std::string& instrument, kvdata::TDateTime now);

// Adds the entry to the log, creating it with its header; the file is
// replaced as a whole, so a failure leaves it as it was. False with *why.
bool AppendDayLog(const std::string& path, const std::string& header, const std::string& entry, std::string* why);
