#pragma once
// Calibration records: one small text file per instrument and calculation,
// "InstCalT_" for the Temperature page and "InstCalC_" for the Conductivity
// page. A record keeps the instrument number, the page's options, the points
// (one "R<row>: " / "T<row>: " or "N<row>: " / "C<row>: " line per filled row,
// as the table shows them) and the coefficients ("Out ..." lines, for the
// reader of the file; loading recalculates them from the points).
#include <string>

#include "terminal/data/date_time.h"

class TThermistorPage;
class TConductivityPage;
class TRawPage;

constexpr const char* TemperatureRecordPrefix = "InstCalT_";
constexpr const char* ConductivityRecordPrefix = "InstCalC_";

// prefix + instrument + "_" + yyyymmdd_hhnnss + ".txt".
std::string RecordFileName(const std::string& prefix, const std::string& instrument, kvdata::TDateTime now);

// The record's text, lines ended by CR LF.
std::string TemperatureRecordText(TThermistorPage& page, const std::string& instrument);
std::string ConductivityRecordText(TConductivityPage& page, const std::string& instrument);

// What loading a record did.
struct TRecordLoad {
    bool HasInstrument = false;
    std::string Instrument;  // from the "Instr:" line
    // Why some of the record was not taken (empty when all of it was); what
    // was read before stays in the table.
    std::string Problem;
    // The record gave no point (no "R" or "N" line with a value): nothing of
    // it was taken, and the page is as it was.
    bool NoData = false;
};

// Reads a record into the page, whatever its line ends: the instrument
// number, the options (each change runs its check box's action), the points
// into columns 1 and 2 (the table grows to the highest row, at most 100; rows
// above are refused), then every cell committed and the fit run from the
// loaded points. A record without points changes nothing (NoData).
TRecordLoad LoadTemperatureRecord(TThermistorPage& page, const std::string& text);
TRecordLoad LoadConductivityRecord(TConductivityPage& page, const std::string& text);
