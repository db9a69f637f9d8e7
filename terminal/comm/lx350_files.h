#pragma once
// The communication unit's download: when the terminal shows the unit's
// station header, the read-out writes one text file per channel (the lines
// of that channel and every date line) instead of parsing the data.
//
// The station name and the instrument types come from the unit; they become
// parts of the file names only after every path separator, control character
// and ".." is taken out and each part is cut to a bounded length, so a file
// never lands outside the chosen folder. The files are written beside their
// names and take them when the unit says "End"; a write error is counted and
// reported, never passed over.
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kvdata {
class SafeFile;
}

namespace kvcomm {

// The file-name settings of the communication parameters (section Lx350):
// station number, station name, channel number, instrument type, instrument
// number, date and time; and the folder of the files.
struct TLx350Naming {
    std::array<bool, 6> Parts{true, true, true, true, true, true};
    std::string Folder;
};

// The station header as the unit prints it.
struct TLx350Station {
    int StationNo = -1;
    std::string StationName;
    std::array<std::string, 3> ChannelName;  // [1], [2]: instrument type ("" no channel)
    std::array<int, 3> ChannelSerial{-1, -1, -1};
};

// The channel number of a "CH" line: its third character (1 when that is no
// digit or outside 1..2).
int Lx350ChannelNo(const std::string& Line);
// The header from the "Station no:" line at Lines[At] and the three after it.
TLx350Station ParseLx350Station(const std::vector<std::string>& Lines, std::size_t At);
// A text from the unit made fit for a file name: path separators and control
// characters become "_", no two dots follow each other, at most MaxNamePart
// bytes.
constexpr std::size_t MaxNamePart = 40;
std::string SafeNamePart(const std::string& Text);
// The file name (no folder) of a channel; FileTime is "yyyymmdd_hhnnss".
std::string Lx350ChannelFileName(const TLx350Naming& Naming, const TLx350Station& Station, int Channel,
                                 const std::string& FileTime);
// The three header lines of a channel file (without line ends).
std::vector<std::string> Lx350HeaderLines(const TLx350Station& Station, int Channel);

// The open channel files of one download.
class TLx350Download {
public:
    TLx350Download();
    ~TLx350Download();
    TLx350Download(const TLx350Download&) = delete;
    TLx350Download& operator=(const TLx350Download&) = delete;

    // Creates a file for each channel with an instrument type and writes its
    // header lines; false with the reason when one cannot be created (none
    // is left behind then).
    bool Start(const TLx350Station& Station, const TLx350Naming& Naming, const std::string& FileTime,
               const std::function<void(const std::string&)>& TerminalLine, std::string& Why);
    bool Open() const;
    bool HasFile(int Channel) const;
    void Append(int Channel, const std::string& Line);
    void AppendAll(const std::string& Line);
    // "End": the files take their names (an older file moves to its backup
    // name); returns the count of write errors, 0 when all went well.
    int Finish();
    // The dialog closed before "End": the files are dropped and the terminal
    // is told.
    void Abandon(const std::function<void(const std::string&)>& TerminalLine);

    std::array<std::string, 3> FileName;  // [1], [2]: full paths ("" no file)
    int WriteErrors = 0;

private:
    std::array<std::unique_ptr<kvdata::SafeFile>, 3> files_;
};

// Terminal texts of the download's end.
extern const char* const Lx350CompleteText;  // "LX350 download complete."
std::string Lx350WriteErrorText(int Errors);

// The time stamp of the current download's file names ("yyyymmdd_hhnnss").
extern std::string Lx350FileTime;

} // namespace kvcomm
