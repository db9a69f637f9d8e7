/*
 * Drives the port-detection dialog. FormShow starts one serial probe per listed "Com" port; each
 * probe is owned by an entry of Elements and shown by the row of rows_ at the same index. The
 * dialog's tick calls Timer1Timer, which rebuilds every row from its probe and reports whether any
 * probe still works, so the timer stops once all have finished. A finished probe that found an
 * instrument takes the "Instr" role unless some row already holds it, and clicks move that role
 * through AssignRow. Cancel and close copy each probe's found speed and parity into its element
 * before stopping the probes; close also frees them.
 */
#include "terminal/ui/core/comm/auto_baud.h"

#include <exception>
#include <map>

#include "platform/serial.h"
#include "platform/trace.h"
#include "terminal/ui/core/comm/detection.h"
#include "terminal/ui/core/vyt_gateway.h"

using namespace kvcomm;

namespace kvui {

const std::vector<std::string>& TdlgAutoBaudLogic::ColumnCaptions()
{
    // Eight columns, matching the eight semicolon-separated fields that rowText builds for a row.
    static const std::vector<std::string> captions{"Port", "Speed", "Par", "CTS", "DSR", "Detected as", "Use as",
                                                   "Device"};
    return captions;
}

const std::vector<int>& TdlgAutoBaudLogic::ColumnWidths()
{
    static const std::vector<int> widths{40, 50, 30, 35, 35, 125, 60, 200};
    return widths;
}

TdlgAutoBaudLogic::~TdlgAutoBaudLogic()
{
    // Probes still running when the dialog goes (it never closed) are told
    // to stop; each joins its thread before its link closes.
    for (auto& e : Elements)
        if (e.probe)
            e.probe->Abort();
    Elements.clear();
}

void TdlgAutoBaudLogic::Setup(uint8_t instrumentPort, int trySeconds, int furtherRounds,
                              std::vector<uint32_t> bauds)
{
    InstrumentPort = instrumentPort;
    trySeconds_ = trySeconds;
    furtherRounds_ = furtherRounds;
    bauds_ = std::move(bauds);
}

void TdlgAutoBaudLogic::FormShow()
{
    // Rows and elements are rebuilt from scratch on each show, so their indexes always stay in
    // step.
    Elements.clear();
    rows_.clear();
    // The serial ports only: a link that lists no network entry.
    TQrObjComm lister;
    lister.EnableIP = false;
    lister.RefreshPortList();
    std::map<int, std::string> devices;
    {
        std::vector<platform::SerialPortInfo> ports;
        platform::listSerialPorts(ports);
        for (const auto& p : ports)
            devices[p.number] = platform::portDescription(p);
    }
    for (const std::string& name : lister.FPortList()) {
        // Names not starting with "Com" are skipped, which leaves out any non-serial entry the
        // list may still hold.
        if (name.rfind("Com", 0) != 0)
            continue;
        lister.SelectPort(name);
        const uint8_t port = lister.Port();
        TCommElement e;
        // The probe is started before the element moves into Elements; the unique_ptr moves with
        // it, so the thread keeps the same object.
        e.probe = std::make_unique<TthreadSerProbe>(port, trySeconds_, furtherRounds_, bauds_);
        e.portName = name;
        e.device = devices.count(port) ? devices[port] : std::string();
        e.probe->Resume();
        Elements.push_back(std::move(e));
        // A starting row has only four fields (port, two empty ones and the text "Searching")
        // until the first tick rebuilds it in full.
        rows_.push_back(name + ";;;Searching");
    }
    timerEnabled_ = true;
}

bool TdlgAutoBaudLogic::probeDone(const TCommElement& e) const
{
    // Finished: the thread has left its loop, so every field it wrote is final.
    return e.probe && !e.probe->FWorking && e.probe->Finished();
}

std::string TdlgAutoBaudLogic::rowText(TCommElement& e)
{
    TthreadSerProbe& p = *e.probe;
    // The try as it was made; an instrument found shows the speed and parity
    // it answered at (a try opened at 8N1 may have found it at 7E1).
    const bool found = probeDone(e) && p.FResult == spInstrument;
    // While searching, the row shows the speed and parity being tried. Once an instrument is found
    // it shows the found ones instead, for example 9600 with 'e' although the try was opened at
    // 8N1.
    const uint32_t baud = found ? p.FFoundBaud.load() : p.GetCurrentBaud();
    const char parity = found ? p.FFoundParity.load() : p.GetParityChar();
    std::string text = e.portName + ";" + std::to_string(baud) + ";" + std::string(1, parity) + ";" + p.CTSText() +
                       ";" + p.DSRText();
    if (!probeDone(e)) {
        text += ";Searching;";
    } else {
        // Only the first finished finder takes the role, and only while no row holds it. A row the
        // user already picked therefore keeps it, even when a later probe finds an instrument.
        if (p.FResult == spInstrument && !HasAssignment(kUseInstrument))
            e.use = kUseInstrument;
        std::string result = p.ResultText();
        // A port that could not be opened says why.
        if (!p.FOpenFailure.empty())
            result += " (" + p.FOpenFailure + ")";
        text += ";" + result + ";";
    }
    text += e.use;
    text += ";" + e.device;
    return text;
}

void TdlgAutoBaudLogic::RefreshRows()
{
    // rows_ is resized first, so a row exists for every element even when building a row throws
    // part-way through.
    try {
        rows_.resize(Elements.size());
        for (std::size_t i = 0; i < Elements.size(); ++i)
            if (Elements[i].probe)
                rows_[i] = rowText(Elements[i]);
    } catch (const std::exception&) {
        // A row that cannot be built keeps its last text.
    }
}

bool TdlgAutoBaudLogic::Timer1Timer()
{
    RefreshRows();
    bool working = false;
    for (const auto& e : Elements)
        if (e.probe && !probeDone(e))
            working = true;
    // The timer stays on while at least one probe has not finished; with no probes at all it goes
    // off at the first tick.
    timerEnabled_ = working;
    return working;
}

bool TdlgAutoBaudLogic::RowFound(int row) const
{
    if (row < 0 || row >= static_cast<int>(Elements.size()))
        return false;
    const TCommElement& e = Elements[static_cast<std::size_t>(row)];
    return probeDone(e) && e.probe->FResult == spInstrument;
}

bool TdlgAutoBaudLogic::HasAssignment(const std::string& use) const
{
    for (const auto& e : Elements)
        if (e.use == use)
            return true;
    return false;
}

void TdlgAutoBaudLogic::AssignRow(const std::string& use, int row)
{
    if (row < 0 || row >= static_cast<int>(Elements.size()))
        return;
    // The role is cleared from every row first, including the target row, so at most one row holds
    // it. Example: row 2 holds "Instr"; AssignRow("Instr", 0) leaves row 2 empty and gives row 0
    // the role.
    for (auto& e : Elements)
        if (e.use == use)
            e.use.clear();
    Elements[static_cast<std::size_t>(row)].use = use;
}

void TdlgAutoBaudLogic::btnInstrClick(int row)
{
    AssignRow(kUseInstrument, row);
    RefreshRows();
}

bool TdlgAutoBaudLogic::btnAuxClick(int row)
{
    // The range check here lets a double-click outside the rows return false, so OK is not
    // pressed; btnInstrClick alone would ignore such a row silently.
    if (row < 0 || row >= static_cast<int>(Elements.size()))
        return false;
    btnInstrClick(row);
    return true;
}

int TdlgAutoBaudLogic::InstrumentRow() const
{
    for (std::size_t i = 0; i < Elements.size(); ++i)
        if (Elements[i].use == kUseInstrument)
            return static_cast<int>(i);
    return -1;
}

const TthreadSerProbe* TdlgAutoBaudLogic::FoundInstrument() const
{
    const int row = InstrumentRow();
    if (row < 0)
        return nullptr;
    const TthreadSerProbe* p = Elements[static_cast<std::size_t>(row)].probe.get();
    // This check is stricter than RowFound: it also needs FFound, so a row the user picked without
    // a found instrument yields nullptr.
    if (!p || p->FWorking || !p->Finished() || !p->FFound || p->FResult != spInstrument)
        return nullptr;
    return p;
}

void TdlgAutoBaudLogic::keepFindings()
{
    for (auto& e : Elements) {
        if (!e.probe)
            continue;
        // The findings are copied before Abort, so an element keeps the speed and parity after its
        // probe is gone.
        e.baud = e.probe->FFoundBaud;
        e.parity = e.probe->FFoundParity;
        e.probe->Abort();
    }
}

void TdlgAutoBaudLogic::CancelBtnClick()
{
    platform::trace("dlgAutoBaud.Cancel");
    keepFindings();
}

void TdlgAutoBaudLogic::FormClose(intptr_t dialog, intptr_t sender)
{
    // The close action as the dialog passes it on (hide: the form stays).
    int32_t closeAction = 1;
    CallVytNative(vnDetectClose, dialog, sender, reinterpret_cast<intptr_t>(&closeAction));
    // FoundInstrument is read before keepFindings and the resets below, since once a probe is
    // freed its row yields nullptr.
    Detection().NoteDetectedLogger(FoundInstrument());
    Detection().NotePassiveInstrument(FoundInstrument());
    platform::trace("dlgAutoBaud.Close");
    keepFindings();
    for (auto& e : Elements) {
        if (!e.probe)
            continue;
        // Terminate is only called for a thread that has not finished; the reset that follows
        // frees the probe either way.
        if (!e.probe->Finished())
            e.probe->Terminate();
        e.probe.reset();  // stops and joins the thread, then closes its link
    }
    timerEnabled_ = false;
    platform::trace("dlgAutoBaud.Close finished");
}

} // namespace kvui
