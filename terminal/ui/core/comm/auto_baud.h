#pragma once
// The logic of the detection dialog: one serial probe per port, the rows that
// show how far each has come, and the row the user picks as the instrument
// port ("Instr"). The window (TdlgAutoBaud) shows the rows every 100 ms and
// passes clicks on; tests drive this class directly.
//
// Threads: the probes run on threads of their own; this class lives on the
// user-interface thread and reads their result fields, treating them as final
// once a probe's thread has finished.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "terminal/comm/ser_probe.h"
#include "terminal/ui/core/comm/modal_result.h"

namespace kvui {

// The text of the row chosen as the instrument port.
inline constexpr const char* kUseInstrument = "Instr";

// One port of the detection dialog.
struct TCommElement {
    std::unique_ptr<kvcomm::TthreadSerProbe> probe;  // owned until the dialog closes
    std::string portName;                   // "Com" + number
    uint32_t baud = 0;                      // the probe's found speed, copied at close or cancel
    char parity = ' ';                      // the probe's found parity, likewise
    std::string use;                        // "Instr" or empty
    std::string device;                     // what the COM number stands for (by-id name, path)
};

class TdlgAutoBaudLogic {
public:
    static constexpr const char* Caption = "Find communication speed - Double-click green ports to open";
    // The list's columns and their widths (pixels at the dialog's design font).
    static const std::vector<std::string>& ColumnCaptions();
    static const std::vector<int>& ColumnWidths();
    // The background of a row whose probe found an instrument: RGB(216, 242, 216).
    static constexpr uint32_t FoundRowColour = 0xD8F2D8;  // 0xRRGGBB

    TdlgAutoBaudLogic() = default;
    ~TdlgAutoBaudLogic();
    TdlgAutoBaudLogic(const TdlgAutoBaudLogic&) = delete;
    TdlgAutoBaudLogic& operator=(const TdlgAutoBaudLogic&) = delete;

    // The detection parameters for the next show.
    void Setup(uint8_t instrumentPort, int trySeconds, int furtherRounds, std::vector<uint32_t> bauds);

    // The dialog appears: one probe per serial port, started; the rows read
    // "Searching".
    void FormShow();
    // The 100 ms tick: the rows refreshed; false once every probe has
    // finished (the timer stops).
    bool Timer1Timer();
    void RefreshRows();
    const std::vector<std::string>& Rows() const { return rows_; }
    bool TimerEnabled() const { return timerEnabled_; }

    // Whether a row's probe has finished with an instrument (painted green).
    bool RowFound(int row) const;
    bool HasAssignment(const std::string& use) const;
    // The row gets `use`; any other row that had it loses it.
    void AssignRow(const std::string& use, int row);

    // A click on a row: it becomes the instrument port (any row may be chosen).
    void btnInstrClick(int row);
    // A double-click: as a click; true when a row was chosen and OK is to be pressed.
    bool btnAuxClick(int row);
    // Cancel: every probe's findings kept in its row, every probe stopped.
    void CancelBtnClick();
    // The dialog closes (OK, Cancel or the window's close): extension event 30
    // with `dialog` and `sender`, the notes of the detected instrument, then
    // every probe stopped and freed (rows keep what they found).
    void FormClose(intptr_t dialog, intptr_t sender);

    // The row used as the instrument port, or -1.
    int InstrumentRow() const;
    // The probe of the instrument row when it has finished and found an
    // instrument; nullptr otherwise.
    const kvcomm::TthreadSerProbe* FoundInstrument() const;

    std::vector<TCommElement> Elements;
    uint8_t InstrumentPort = 0;

private:
    bool probeDone(const TCommElement& e) const;
    std::string rowText(TCommElement& e);
    void keepFindings();

    int trySeconds_ = 3;
    int furtherRounds_ = 0;
    std::vector<uint32_t> bauds_;
    std::vector<std::string> rows_;
    bool timerEnabled_ = false;
};

} // namespace kvui
