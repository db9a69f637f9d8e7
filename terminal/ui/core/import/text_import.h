#pragma once
// The import of a text file into a measurement file set, without widgets. The
// file is replayed through the download session as if it arrived from the
// instrument, which builds the records and saves the set at the end:
// - a burst file ("Burst data" on line 1) goes to the session's burst reader;
// - a communication-unit channel file ("Station no:" on line 1) is read for
//   its instrument, sensors, start and interval, then its data lines are
//   numbered and passed on;
// - anything else is a captured dump, passed on as it is.
// A file that cannot be read to its end is not saved; nor is a channel file
// whose first five date lines repeat or go back in time (they give the
// interval). Later date lines do not time the records. A file that holds no
// measurements is said to: when that shows before anything is replayed (an
// empty file, a dump without a date line, a channel file without a data line,
// a burst file without a data line of its format) the open set stays open.
// Line ends are read alike whichever they are (platform/lines.h).
#include <functional>
#include <string>

namespace kvcomm {
class TDownloadSession;
}

namespace kvui {

struct TTextImportPeers {
    kvcomm::TDownloadSession* Session = nullptr;
    // The main window's receive tick (the links go with it).
    std::function<bool()> ReceiveTimerRunning;
    std::function<void()> StopReceiveTimer;
    std::function<void()> StartReceiveTimer;
    std::function<void()> CloseSeriesFile;
    // The download dialog shown (not modal; it runs the session's FormShow)
    // and hidden again.
    std::function<void()> ShowDialog;
    std::function<void()> HideDialog;
    // Lets the window repaint between lines.
    std::function<void()> Pump;
};

// What an import came to. NoData: the file plainly holds no measurements;
// the user was told, and nothing else was done (the open set stays open).
enum class TImportResult { Saved, NotSaved, Refused, Failed, NoData };

TImportResult ImportTextFile(const TTextImportPeers& Peers, const std::string& FileName);

// Texts shown.
std::string ChannelDatesRefusedText(const std::string& FileName);
std::string ImportReadFailedText(const std::string& FileName);
std::string ImportNoDataText(const std::string& FileName);

// The data lines of a channel file as they are passed on: cut to begin at
// the first "N"; with a blank, what stands before it becomes "N" and the
// running number Counter padded to 5 digits. Counter counts every data line.
std::string NumberChannelDataLine(const std::string& Line, int Counter);

} // namespace kvui
