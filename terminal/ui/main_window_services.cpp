// The main window's shared services (the status text, the debug log, the
// broadcast, the station list's lookups) and its side of the MainView
// interface the window's logic drives it through.
#include <QClipboard>
#include <QGuiApplication>
#include <QTextCursor>

#include <cmath>

#include "platform/trace.h"
#include "terminal/data/globals.h"
#include "terminal/data/sensor_mask.h"
#include "terminal/ui/broadcast.h"
#include "terminal/ui/core/station_list.h"
#include "terminal/ui/main_window.h"

using namespace kvdata;

namespace kvui {

namespace {

// Thin forwards used by the window's logic. The status text lives in StatusPanel0, debug text goes
// to the optional debug window and the trace, and station lookups pass the list's rows and
// delimiter to free functions of the same name. The MainView methods let the core set the link
// lamps, start or stop Timer1, scroll the terminal and set the Save button. terminalLineEnded and
// terminalChanged choose between the painted terminal and memComm by core.FastPC.
QString qs(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }

} // namespace

// ---- shared services ----------------------------------------------------------------------------

void TForm1::SetStatusText(const std::string& text) { StatusPanel0->setText(qs(text)); }

std::string TForm1::GetStatusText() const { return StatusPanel0->text().toStdString(); }

void TForm1::DebugLog(const std::string& text)
{
    if (commands.debugWindow)
        commands.debugWindow(text);
    platform::trace(text);
}

void TForm1::BroadcastState(int value)
{
    // The window's own address serves as the broadcast's sender value.
    sendBroadcast(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(this)), value);
}

void TForm1::EnableStationButtons(bool enable)
{
    // btTCPalerts is not switched with the station buttons.
    for (QPushButton* b : {btAdd, btRemove, btEdit, btReadAllNow})
        b->setEnabled(enable);
}

int TForm1::FindStationInsertIndex(const HeaderListBox& list, int number) const
{
    return kvui::FindStationInsertIndex(list.rows(), list.delimiter(), number);
}

int TForm1::StationNumberAt(const HeaderListBox& list, int index) const
{
    return kvui::StationNumberAt(list.rows(), list.delimiter(), index);
}

int TForm1::SelectedStationNumber(const HeaderListBox& list) const
{
    // With no row selected, currentRow is -1, and that is passed on unchanged.
    return StationNumberAt(list, list.list()->currentRow());
}

// ---- MainView -------------------------------------------------------------------------------------

void TForm1::setLinkIndicator(int link, uint32_t colour)
{
    (link == 1 ? Shape1 : Shape2)->setColour(colour);
}

void TForm1::setReceiving(bool on)
{
    if (on)
        Timer1->start();
    else
        Timer1->stop();
}

void TForm1::terminalLineEnded()
{
    // In FastPC mode the text goes to memComm, so the painted view is not scrolled.
    if (core.FastPC)
        return;
    ScrollBarTerm->setValue(ScrollBarTerm->maximum());
    PaintBoxTerm->update();
}

void TForm1::terminalChanged(bool scroll)
{
    if (!core.FastPC) {
        PaintBoxTerm->update();
        return;
    }
    if (scroll) {
        memComm->moveCursor(QTextCursor::End);
        memComm->ensureCursorVisible();
    }
}

bool TForm1::gpsPanelVisible() const { return !PanelGPS->isHidden(); }

double TForm1::gpsLatitude() const
{
    // -99999 means no position: GPS positions are off, no degrees were entered, or a field does
    // not parse.
    if (!UseGpsPos || EditLatDeg->text().trimmed().isEmpty())
        return -99999;
    bool okDeg = false, okMin = true;
    const double deg = EditLatDeg->text().trimmed().toDouble(&okDeg);
    double min = 0;
    if (!EditLatMin->text().trimmed().isEmpty())
        min = QString(EditLatMin->text().trimmed()).replace(',', '.').toDouble(&okMin);
    if (!okDeg || !okMin)
        return -99999;
    // E.g. "59", "30,5", "N" gives 59 + 30.5/60 = 59.5083. An "S" prefix or negative degrees makes
    // it negative.
    double lat = std::abs(deg) + min / 60.0;
    if (EditLatNS->text().trimmed().toUpper().startsWith('S') || deg < 0)
        lat = -lat;
    return lat;
}

std::string TForm1::clipboardText() const
{
    return QGuiApplication::clipboard()->text().toStdString();
}

void TForm1::captureChanged(bool on)
{
    btnSave->setChecked(on);
}

} // namespace kvui
