#include "terminal/ui/core/import/text_import.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <optional>
#include <span>
#include <sstream>
#include <vector>

#include "platform/lines.h"
#include "platform/prompt.h"
#include "platform/text.h"
#include "platform/trace.h"
#include "terminal/comm/burst_file.h"
#include "terminal/comm/data_line.h"
#include "terminal/comm/download_session.h"
#include "terminal/data/globals.h"
#include "terminal/data/helpers.h"
#include "terminal/data/meas_store.h"
#include "terminal/data/sensor_mask.h"

using namespace kvdata;
using namespace kvcomm;

namespace kvui {

namespace {

bool isDateLine(const std::string& l) { return platform::upperAscii(l.substr(0, 4)) == "DATE"; }

// The file's lines without their line ends, whichever they are; false when
// it cannot be read to its end.
bool readLines(const std::string& file, std::vector<std::string>& lines)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream all;
    all << in.rdbuf();
    if (in.bad())
        return false;
    lines = platform::splitLines(all.str());
    return true;
}

// A data line of a channel file: any line after the first date line that is
// neither empty (a line of blanks is empty too) nor a date line.
bool isChannelDataLine(const std::string& l)
{
    return l.find_first_not_of(platform::kBlanks) != std::string::npos && !isDateLine(l);
}

// The first date line of a channel file (lines.size() when none).
std::size_t firstDateLine(const std::vector<std::string>& lines)
{
    for (std::size_t i = 1; i < lines.size(); ++i)
        if (isDateLine(lines[i]))
            return i;
    return lines.size();
}

// The first data line after the first date line (lines.size() when none).
std::size_t firstChannelDataLine(const std::vector<std::string>& lines)
{
    for (std::size_t i = firstDateLine(lines) + 1; i < lines.size(); ++i)
        if (isChannelDataLine(lines[i]))
            return i;
    return lines.size();
}

// The session leaves its wait for a header only at a line that begins with
// "DA" (any case): a dump without one can give no record.
bool dumpMayHoldRecords(const std::vector<std::string>& lines)
{
    return std::any_of(lines.begin(), lines.end(),
                       [](const std::string& l) { return platform::upperAscii(l.substr(0, 2)) == "DA"; });
}

enum class FileKind { Dump, Channel, Burst };

FileKind kindOf(const std::vector<std::string>& lines)
{
    if (lines.empty())
        return FileKind::Dump;
    if (platform::upperAscii(lines[0].substr(0, 10)) == "BURST DATA")
        return FileKind::Burst;
    if (lines[0].rfind("Station no:", 0) == 0)
        return FileKind::Channel;
    return FileKind::Dump;
}

void feedLine(TDownloadSession& s, const std::string& line)
{
    for (char c : line)
        s.ReceiveChar(c);
    s.ReceiveChar('\r');
}

// A communication-unit channel file. False when it is refused.
bool replayChannelFile(const TTextImportPeers& p, TDownloadSession& s, const std::vector<std::string>& lines,
                       const std::string& file)
{
    const std::size_t firstDate = firstDateLine(lines);

    // The smallest step of the first five date lines gives the interval: a
    // step of zero or less there would give none, and the file is refused.
    // Later date lines do not time the records (they follow from the start
    // and the interval), so a unit whose clock was set back afterwards still
    // gives its file.
    double step = 999;
    TDateTime prev = 0;
    int dates = 0;
    double lat = 0, lon = 0;
    for (std::size_t i = firstDate; i < lines.size() && dates < 5; ++i) {
        if (!isDateLine(lines[i]))
            continue;
        TDateTime t = 0;
        s.ParseHeaderLine(lines[i], t, lat, lon, false);
        if (dates > 0 && t - prev <= 0) {
            platform::showError(ChannelDatesRefusedText(file));
            return false;
        }
        step = std::min(step, t - prev);
        prev = t;
        ++dates;
    }

    p.ShowDialog();
    // The instrument from the channel line ("CH1 KV500 Ser.No. 1234").
    for (std::size_t i = 1; i < firstDate; ++i) {
        const std::string& l = lines[i];
        const auto ser = l.find("Ser.No.");
        if (ser == std::string::npos)
            continue;
        MeasHeader.InstrumentNo = StrToIntDefault(platform::trimBlanks(l.substr(ser + 7)), 0);
        const std::size_t from = 4;
        const std::string type = ser >= from + 1 ? l.substr(from, ser - 1 - from) : std::string();
        MeasHeader.ProbeModel = ProbeModelFromText(platform::trimBlanks(type));
        break;
    }
    // The sensors from the first data line's letters (an empty line or one of
    // blanks between the date line and it is no data line).
    if (const std::size_t firstData = firstChannelDataLine(lines); firstData < lines.size()) {
        std::string letters;
        const std::string& l = lines[firstData];
        for (std::size_t k = 4; k < l.size(); ++k)
            if ((l[k] >= 'A' && l[k] <= 'Z') || (l[k] >= 'a' && l[k] <= 'z'))
                letters += l[k];
        MeasHeader.SensorMask = static_cast<int32_t>(SensorTextToMaskP(letters));
    }
    UpdateSensorFlags("");
    s.SetLineState(lsData);
    if (step > 900)
        step = 1.0 / 86400;
    if (firstDate < lines.size())
        s.ParseHeaderLine(lines[firstDate], prev, lat, lon, true);
    // Whole seconds first: the difference of two date-times is not exact,
    // and 90 s must not come out as 1.4999 minutes.
    int interval = static_cast<int>(std::lround(step * 86400));
    if (interval > 58)
        interval = static_cast<int>(std::lround(interval / 60.0)) * 60;
    s.SetInterval(static_cast<int16_t>(std::min(interval, 32767)));

    int counter = 0;
    for (std::size_t i = firstDate + 1; i < lines.size(); ++i) {
        if (p.Pump)
            p.Pump();
        const std::string& l = lines[i];
        if (isDateLine(l)) {
            TDateTime t = 0;
            s.ParseHeaderLine(l, t, lat, lon, false);
            continue;
        }
        if (!isChannelDataLine(l))
            continue;
        feedLine(s, NumberChannelDataLine(l, ++counter));
    }
    s.ReceiveChar('\r');
    return true;
}

} // namespace

std::string ChannelDatesRefusedText(const std::string& FileName)
{
    return "The date lines of " + FileName + " repeat or go back in time.\r\nThe file is not imported.";
}

std::string ImportReadFailedText(const std::string& FileName)
{
    return "Could not read " + FileName + " to its end.\r\nNothing was saved.";
}

std::string ImportNoDataText(const std::string& FileName)
{
    return FileName + " holds no measurements.\r\nNothing was read.";
}

std::string NumberChannelDataLine(const std::string& Line, int Counter)
{
    std::string l = Line;
    if (const auto n = l.find('N'); n != std::string::npos)
        l.erase(0, n);
    if (const auto blank = l.find(' '); blank != std::string::npos)
        l = "N" + ZeroPad(std::to_string(Counter), 5) + l.substr(blank);
    return l;
}

TImportResult ImportTextFile(const TTextImportPeers& p, const std::string& FileName)
{
    if (!p.Session)
        return TImportResult::Failed;
    TDownloadSession& s = *p.Session;
    // The set's default name is for this import only.
    struct ClearName {
        TDownloadSession& s;
        ~ClearName() { s.SaveFileName.clear(); }
    } clearName{s};

    // The file is read first: one that cannot be read, or that plainly holds
    // no measurements, leaves the open set and the links as they are.
    std::vector<std::string> lines;
    FileKind kind = FileKind::Dump;
    std::optional<TBurstData> burst;
    bool holdsNone = false;
    try {
        if (!readLines(FileName, lines)) {
            platform::showError(ImportReadFailedText(FileName));
            return TImportResult::Failed;
        }
        kind = kindOf(lines);
        switch (kind) {
        case FileKind::Burst:
            burst = ReadBurstLines(std::span<const std::string>(lines).subspan(1), LocalNow());
            holdsNone = burst->Dbar.empty();
            break;
        case FileKind::Channel: holdsNone = firstChannelDataLine(lines) >= lines.size(); break;
        case FileKind::Dump: holdsNone = !dumpMayHoldRecords(lines); break;
        }
    } catch (const std::exception& e) {
        platform::trace(std::string("ImportTextFile: ") + e.what());
        platform::showError(ImportReadFailedText(FileName));
        return TImportResult::Failed;
    }
    if (holdsNone) {
        platform::inform(ImportNoDataText(FileName));
        return TImportResult::NoData;
    }

    // 1. The links rest while the file is read.
    const bool wasRunning = p.ReceiveTimerRunning && p.ReceiveTimerRunning();
    if (p.StopReceiveTimer)
        p.StopReceiveTimer();
    if (p.CloseSeriesFile)
        p.CloseSeriesFile();

    TImportResult result = TImportResult::NotSaved;
    TQrObjComm* const link = s.Link;
    s.SetLink(nullptr);
    s.SaveToFile = true;
    s.FileImport = true;
    s.Saved = false;
    bool shown = false;
    auto show = [&] {
        s.EnableStopButtons(false);
        if (p.ShowDialog)
            p.ShowDialog();
        else
            s.FormShow();
        shown = true;
    };
    TTextImportPeers peers = p;
    peers.ShowDialog = show;

    try {
        if (kind == FileKind::Burst) {
            // 3. A burst file.
            result = s.ImportBurstFile(*burst) ? TImportResult::Saved : TImportResult::NotSaved;
        } else if (kind == FileKind::Channel) {
            // 5. A channel file of the communication unit.
            if (!replayChannelFile(peers, s, lines, FileName))
                result = TImportResult::Refused;
        } else {
            // 4. A captured dump.
            show();
            s.ReceiveChar('\r');
            for (const std::string& l : lines) {
                if (p.Pump)
                    p.Pump();
                feedLine(s, l);
            }
            s.ReceiveChar('\r');
        }
        // A line of the file that ended the read-out with words of the
        // session's own ("NO DATA": the instrument was empty).
        const bool endedByALine = shown && !s.Reading && s.LineState != lsEnded;
        // 7. The end of the replay saves what came.
        if (shown && s.Reading)
            s.StopReadout();
        if (shown)
            result = s.Saved ? TImportResult::Saved : TImportResult::NotSaved;
        // A file whose lines gave no record after all (a dump with a date
        // line and no data line): the session ends such a read-out without
        // a word, and the set it closed stays closed.
        if (shown && !s.Saved && s.HighestIndex < 0 && !endedByALine)
            platform::inform(ImportNoDataText(FileName));
    } catch (const std::exception& e) {
        // Part-way through: what came is no whole set and is not saved.
        platform::trace(std::string("ImportTextFile: ") + e.what());
        s.Reading = false;
        s.EndSeen = true;
        s.ModalResult = mrCancel;
        platform::showError(ImportReadFailedText(FileName));
        result = TImportResult::Failed;
    }
    if (shown && p.HideDialog)
        p.HideDialog();
    s.EnableStopButtons(true);
    s.FileImport = false;
    s.SetLink(link);
    // 8.
    if (wasRunning && p.StartReceiveTimer)
        p.StartReceiveTimer();
    return result;
}

} // namespace kvui
