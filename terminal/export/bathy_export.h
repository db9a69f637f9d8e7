#pragma once
// The bathy profile export: the down-cast of the selected series as an XML
// bathy file (document type BATHYFILE, format version 1.0) for sonar range
// prediction: depth, temperature, salinity and sound velocity per level,
// with the start and end time, the position and the observer's name. Every
// text in it is escaped, so the file is well-formed whatever was typed.
#include <cstdint>
#include <functional>
#include <string>

#include "terminal/data/date_time.h"

// The observer dialog ("Enter header info") without its widgets.
class TAskObserverDlgLogic {
public:
    static constexpr const char* Caption = "Enter header info";
    enum TField { fNone, fLat, fLong };

    std::string Observer, Lat, NS, Long, EW;

    // The series' start position (2 decimals, hemisphere letters), else
    // 0.00 N and 0.00 E; no observer.
    void Prefill(bool HasStartPos, double Latitude, double Longitude);
    // OK: each coordinate must be a number ("," read as "."); it is rewritten
    // with 2 decimals. The first failure is shown and returned (the field to
    // focus; the dialog stays open).
    TField OKBtnClick();
};

// Text for an XML element: the markup characters as entities, characters
// beyond ASCII as character references, control characters as blanks.
std::string XmlEscaped(const std::string& Utf8);

// The bathy file of records First..Last (the down-cast, DownCastRecordRange)
// as bytes with CR LF lines; Generated is the current local time. A record
// without a depth, temperature, salinity or sound velocity is no level of
// the file: the level count, the terminal depth and the end time are those
// of the levels written (without any, the end time is that of Last and the
// terminal depth 0).
std::string BathyXmlText(int32_t First, int32_t Last, const TAskObserverDlgLogic& Header, kvdata::TDateTime Generated);

struct TBathyHost {
    // Shows the observer dialog modally; true on OK.
    std::function<bool(TAskObserverDlgLogic&)> ShowObserverDialog;
    std::function<kvdata::TDateTime()> Now;  // LocalNow when empty
};

// The bathy file command: checks the sensors, asks for the file (".xml"
// added unless the name ends with it), the observer and the position, and
// writes. A down-cast without a level is reported ("No sound velocity data
// in file!") before the observer is asked for, and nothing is written. A
// write error is reported.
void ExportLybinBathy(const TBathyHost& Host);
