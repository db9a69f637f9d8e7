#pragma once
// Reading the instruments of a bath calibration. The instrument under
// calibration and a reference instrument log side by side while they are
// moved through a series of baths; a read-out downloads one instrument's
// memory (the download dialog in its calibration mode), selects its last
// series and turns each bath into one number (FindPlateaus).
//  - "Read ref inst C": the reference instrument, through the reference port
//    (the instrument link borrowed for it and always given back), fills the
//    measured-conductivity column of the conductivity page;
//  - "Read cal inst N": the instrument under calibration fills the factor
//    column and gives the page its instrument number;
//  - the Compare page puts both instruments' conductivities side by side
//    with their difference.
// The reference and calibrated read-outs are kept as measurement sets
// "CalRefAutoSave" and "CalInstAutoSave" in the data folder, which the page's
// speed buttons open in the main window.
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "terminal/calib/cal_host.h"
#include "terminal/calib/coefficients/coefficient_dialogue.h"

class TConductivityPage;

// The instrument link on the reference port for as long as this lives: the
// link is closed, switched to the reference port (as a serial link) and
// opened; an auxiliary link on the same port is closed meanwhile. At the end
// the link is closed, given back its port and opened again, and the auxiliary
// link opened again when it had been open.
class TRefPortBorrow {
public:
    TRefPortBorrow(kvcomm::TQrObjComm& link, kvcomm::TQrObjComm* aux, int refPort);
    ~TRefPortBorrow();
    TRefPortBorrow(const TRefPortBorrow&) = delete;
    TRefPortBorrow& operator=(const TRefPortBorrow&) = delete;

private:
    kvcomm::TQrObjComm& link_;
    kvcomm::TQrObjComm* aux_;
    uint8_t port_;
    bool useIP_;
    bool auxWasOpen_;
};

// The Compare page's table: column 1 the reference, column 2 the calibrated
// instrument, column 3 their difference; data rows 1..Rows.
class TCompareTable {
public:
    TCompareTable();
    int Rows() const { return static_cast<int>(cells_.size()) - 1; }
    std::string Cell(int col, int row) const;
    // A column's values (NaN for an empty cell), row 1..Rows.
    double Value(int col, int row) const;
    // Puts one instrument's values into column 1 or 2 (the table grows to
    // hold them) and recomputes the differences; `header` heads the column.
    void SetColumn(int col, const std::vector<double>& values, const std::string& header);

private:
    void setRows(int rows);
    std::vector<std::array<std::string, 4>> cells_;
    std::array<std::vector<double>, 3> values_;
};

class TCalReadout {
public:
    static constexpr const char* RefAutoSave = "CalRefAutoSave";
    static constexpr const char* InstAutoSave = "CalInstAutoSave";

    TCalReadout(TCoefficientDialogue& dialogue, TConductivityPage& page, TCalHost& host,
                std::string& instrumentNumber);

    // The download dialog's calibration mode is there: the read buttons work.
    bool Available() const { return static_cast<bool>(Host.CalibrationDownload); }
    // A read-out runs: its stop button shows, the read buttons are off.
    bool Running = false;
    // "Inst: <n> - yyyy.mm.dd" of the reference, "yyyy.mm.dd" of the instrument.
    std::string RefLabel, CalLabel;
    // The autosaved read-outs exist and can be opened.
    bool ShowRefEnabled = false, ShowInstEnabled = false;
    TCompareTable Compare;

    // Reads the instrument on the instrument link into the store and selects
    // its last series; with a name the set is also written under it in the
    // data folder. True when records were selected; otherwise the user was
    // told ("Readout aborted" after a stop, else "Could not read instrument").
    bool ReadInstrument(const std::string& autoSaveName);
    // The button actions.
    void ReadReference();
    void ReadCalibrated();
    void CompareReference();
    void CompareCalibrated();
    // The stop buttons: the running read-out ends at its next wait.
    void Stop() { D.AbortInstSerial = true; }
    // Whether the autosaved sets exist.
    void UpdateAutoSaveButtons();
    // Opens an autosaved read-out in the main window (its last series
    // selected, the list shown); true when it was loaded.
    bool ShowAutoSave(const std::string& name);

    // Told when the state above changed (the window shows it) and when a
    // read-out set the instrument number.
    std::function<void()> Changed;
    std::function<void()> InstrumentChanged;

    TCoefficientDialogue& C;
    kvcomm::TInstrumentDialogue& D;
    TConductivityPage& Page;
    TCalHost& Host;
    std::string& InstrumentNumber;

private:
    // Holds the link for a button's read-out; false (the user told) when
    // another conversation has it.
    template <class Fn> void run(Fn&& fn);
    void compareColumn(int col);
    void fillColumn(int col, const std::vector<double>& values, int decimals);
    std::string folder() const;
    void changed();
};

// The date of the first selected record as "yyyy.mm.dd" ("" when it has none).
std::string FirstSelectedDate();
