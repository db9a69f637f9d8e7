#pragma once
// The line formats of the sonar and echo-sounder output: one measurement
// (salinity, conductivity, temperature, depth, sound velocity) as the text a
// sonar, multibeam or echo sounder reads. The live output sends these texts
// out of the auxiliary link; the sound velocity profile export writes them to
// a file or the same link. Formatting only: nothing here sends.
//
// Numbers use "." whatever the locale. A value below -900 is missing.
#include <cstdint>
#include <string>
#include <vector>

#include "terminal/data/date_time.h"

namespace kvcomm {

enum TSonarLineFormat {
    slfAtlasKrupp = 0,   // "Binary Atlas Krupp": 12 bytes
    slfReson8125s = 1,   // "Reson 8125-s"
    slfReson8125l = 2,   // "Reson 8125-l"
    slfSimrad1 = 3,      // "Simrad multibeams 1"
    slfMevoNmea = 4,     // "MEVO NMEA"
    slfMevoEcho = 5,     // "MEVO KV500 echo"
    slfMiniSvs2 = 6,     // "miniSVS Format 2"
    slfKongsbergS01 = 7, // "Kongsberg.S01"
    slfDigiquartz = 8,   // "Digiquartz psi"
    slfMiniSvs3 = 9,     // "miniSVS Format 3"
};
constexpr int SonarFormatCount = 10;

// The format names, index = TSonarLineFormat.
extern const char* const SonarFormatNames[SonarFormatCount];
// The names in the order of the communication dialog's sonar format list.
std::vector<std::string> SonarFormatList();

// What a format needs besides the measurement.
struct TSonarLineContext {
    int32_t SourceID = 1;    // "SonarParam"/"SourceID" (0..99)
    int32_t DestID = 0;      // "SonarParam"/"DestID" (0..99)
    int DepthDecimals = 2;   // decimals of the depth column (format 3)
    kvdata::TDateTime LocalTime = 0; // the local date and time of format 4; 0: now
    kvdata::TDateTime UtcTime = 0;   // the UTC date and time of a live S01 sentence; 0: now
};

// The exclusive or of the character codes of Sentence from its second
// character on, as two upper-case hexadecimal digits. Sentence is passed
// with its leading "$" and without the "*".
std::string NmeaChecksum(const std::string& Sentence);

// One measurement in line format Format (0..9; other values give ""). Line
// is the data line or, for the export, the measurement number as text:
// format 5 echoes a Line that is not a positive integer. A missing sound
// velocity is computed from depth (as pressure), temperature and salinity
// when the salinity is there. Texts end with CR LF except format 0's bytes.
// Format 7 gives the profile line only ("d,sv,t,s,\r\n"); the S01 sentence
// around it is the sender's.
std::string FormatSonarLine(int Format, const std::string& Line, double S, double C, double T, double Depth,
                            double SV, const TSonarLineContext& Context = {});

// The position fields of an S01 sentence: "DDMM.MM,N," and "DDDMM.MM,E,",
// degrees zero-padded to 2 (3) digits, minutes with 2 decimals zero-padded
// to 5 characters; minutes that round to 60 carry into the degrees.
std::string S01LatitudeText(double Latitude);
std::string S01LongitudeText(double Longitude);

// The current local date and time, and the current UTC date and time.
kvdata::TDateTime LocalNow();
kvdata::TDateTime UtcNow();

} // namespace kvcomm
