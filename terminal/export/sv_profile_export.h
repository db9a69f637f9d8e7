#pragma once
// The sound velocity profile export command: the output dialog (format,
// content, file or auxiliary port), the header dialog of the two ASVP
// formats, and the run that writes the profile of the selected series to a
// file or sends it out of the auxiliary port. The dialogs' rules live here
// without their widgets; the windows show them (terminal/ui/export).
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "terminal/export/sv_profile.h"

namespace kvcomm {
class TQrObjComm;
}

// The output dialog ("Output to") without its widgets. It lives as long as
// the program: its format list grows once, at the first showing.
class TFileCommDlgLogic {
public:
    static constexpr const char* Caption = "Output to";
    static constexpr const char* CommPortCaption = "Comm port";

    TFileCommDlgLogic();

    // The format list: the fixed formats, and from the first showing on the
    // sonar line formats too.
    std::vector<std::string> Items;
    int FixedCount = 0;     // 0 until the first showing
    int ItemIndex = 0;      // the output format
    int Content = 0;        // 0 the cast (down or up), 1 "All selected measurements"
    std::string ContentItem0 = "Down-cast";

    // The "Comm port" button: enabled only with an auxiliary port; a network
    // port shows its name and the network glyph.
    bool PortEnabled = false;
    bool NetworkGlyph = false;
    std::string PortCaption = CommPortCaption;

    // Before showing: the cast caption and, the first time, the line formats.
    void FormShow(bool UpCast);
    // The format choice changed: SSP needs every selected measurement.
    void ComboBox1Change();
    // The port button for an auxiliary port that is (not) set, network or serial.
    void SetPort(bool AuxPortEnabled, bool Network, const std::string& PortName);
    // The stored format at start-up: one of the fixed formats selects its
    // item (SSP also "All selected measurements"); other values change nothing.
    void RestoreFormat(int Stored);
};

// The ASVP header dialog ("Enter header info") without its widgets.
class TdlgASVPLogic {
public:
    static constexpr const char* Caption = "Enter header info";
    enum TField { fNone, fLat, fLong, fRadii, fDateFrom };

    std::string Lat, NS, Long, EW, Radii;
    bool ValidFromTo = false;            // "Enable valid from/to"
    kvdata::TDateTime DateFrom = 0, TimeFrom = 0;  // date and time pickers (the date part
    kvdata::TDateTime DateTo = 0, TimeTo = 0;      // and the time-of-day part count)

    // The fields before showing: the series' start position (or empty without
    // one), radius 0, validity from now to now + 12 hours, switched off.
    void Prefill(bool HasStartPos, double Latitude, double Longitude, kvdata::TDateTime Now);
    // OK: checks and rewrites the fields in order. The first failure is shown
    // ("Invalid data in latitude." ...) and returned: that field is to take
    // the focus and the dialog stays open.
    TField OKBtnClick();
    // The header after OK.
    TAsvpHeader Result() const;
    // The header after Cancel: the prefilled position, no radius, no validity.
    TAsvpHeader CancelResult() const { return TAsvpHeader{prefillLat_, prefillLon_, 0, 0, 0}; }

private:
    double prefillLat_ = -999, prefillLon_ = -999;
};

// What the export needs of the main window.
struct TSonarProfileHost {
    TFileCommDlgLogic* Dialog = nullptr;  // the output dialog's state
    // Shows the output dialog modally; true for "Comm port", false for any
    // other way of closing it (file output).
    std::function<bool(TFileCommDlgLogic&)> ShowOutputDialog;
    // Shows the ASVP header dialog modally; true on OK.
    std::function<bool(TdlgASVPLogic&)> ShowAsvpDialog;
    // Stores the chosen format ("Settings"/"SonarBlockFormat").
    std::function<void(int)> StoreBlockFormat;
    kvcomm::TQrObjComm* InstComm = nullptr;
    kvcomm::TQrObjComm* AuxComm = nullptr;
    bool AuxPortEnabled = false;
    int CurrentLineFormat = 0;   // the live sonar output's line format
    bool KvHeading = true;
    bool AveragesShown = false;
    kvcomm::TSonarLineContext LineContext;
    std::function<kvdata::TDateTime()> Now;  // the local time (the ASVP validity); LocalNow when empty
};

// The sonar file command: the profile of the selection in the chosen format
// to a file or the auxiliary port. Without an open set: "No sound velocity
// data in file!" (not in BatchMode). A format with a header that has no point
// it can write in the selection says the same once the output is chosen, and
// nothing is written or sent. A file that cannot be written, a port
// that cannot be opened and a write to the port that fails are reported;
// the links are put back as they were.
void ExportSonarProfile(TSonarProfileHost& Host);
