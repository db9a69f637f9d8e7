/*
 * Turns the communication unit's station header into one text file per channel. ParseLx350Station
 * reads the header lines, and Lx350ChannelFileName builds each channel's name from parts cleaned
 * by SafeNamePart. TLx350Download holds a SafeFile at index 1 and 2 (slot 0 unused); Start must
 * come first, then Append and AppendAll write CRLF-ended lines. The download ends with Finish,
 * which commits each file under its name, or with Abandon, which discards them. WriteErrors counts
 * failed writes and commits over the whole download and is reset only by Start.
 */
#include "terminal/comm/lx350_files.h"

#include <cerrno>
#include <cstring>
#include <ctime>

#include "platform/prompt.h"
#include "platform/text.h"
#include "platform/trace.h"
#include "terminal/comm/data_line.h"
#include "terminal/data/helpers.h"
#include "terminal/data/meas_file.h"
#include "terminal/data/safe_file.h"

using namespace kvdata;

namespace kvcomm {

std::string Lx350FileTime;

const char* const Lx350CompleteText = "LX350 download complete.";

std::string Lx350WriteErrorText(int Errors)
{
    return "LX350 download incomplete: " + std::to_string(Errors) +
           (Errors == 1 ? " write to the channel files failed." : " writes to the channel files failed.");
}

namespace {

std::string folderWithSlash(const std::string& f)
{
    if (f.empty())
        return "./";
    return f.back() == '/' ? f : f + "/";
}

} // namespace

int Lx350ChannelNo(const std::string& Line)
{
    // A short line, a non-digit, 0 or a digit above 2 all fall back to channel 1, so such a CH
    // line fills channel 1's entry.
    if (Line.size() < 3 || Line[2] < '0' || Line[2] > '9')
        return 1;
    const int n = Line[2] - '0';
    return n >= 1 && n <= 2 ? n : 1;
}

TLx350Station ParseLx350Station(const std::vector<std::string>& Lines, std::size_t At)
{
    TLx350Station st;
    if (At >= Lines.size())
        return st;
    const std::string& first = Lines[At];
    // The number follows the 11-character "Station no:" label and the name the 13-character
    // "Station name:" label; a missing or non-numeric number gives -1.
    st.StationNo = StrToIntDefault(platform::trim(first.size() > 11 ? first.substr(11) : std::string(), " "), -1);
    if (At + 1 < Lines.size()) {
        const std::string& name = Lines[At + 1];
        st.StationName = platform::trim(name.size() > 13 ? name.substr(13) : std::string(), " ");
    }
    // Only the two lines after the name line are read, and a line not starting with CH is skipped,
    // so a channel never seen keeps an empty name and Start creates no file for it.
    for (std::size_t k = At + 2; k < At + 4 && k < Lines.size(); ++k) {
        const std::string& l = Lines[k];
        if (l.rfind("CH", 0) != 0)
            continue;
        const int n = Lx350ChannelNo(l);
        const std::string rest = l.size() > 3 ? l.substr(3) : std::string();
        // The instrument type is the text before "Ser.No." and the serial is the number after its
        // 7 characters; without the marker the serial stays -1.
        const auto ser = rest.find("Ser.No.");
        if (ser != std::string::npos) {
            st.ChannelName[n] = platform::trim(rest.substr(0, ser), " ");
            st.ChannelSerial[n] = StrToIntDefault(platform::trim(rest.substr(ser + 7), " "), -1);
        } else {
            st.ChannelName[n] = platform::trim(rest, " ");
            st.ChannelSerial[n] = -1;
        }
    }
    return st;
}

std::string SafeNamePart(const std::string& Text)
{
    std::string out;
    for (char c : Text) {
        const auto u = static_cast<unsigned char>(c);
        // Separators, control bytes and DEL become '_'. A dot right after a dot in the output also
        // becomes '_', so "a..b" yields "a._b".
        if (c == '/' || c == '\\' || u < 32 || u == 127)
            c = '_';
        if (c == '.' && !out.empty() && out.back() == '.')
            c = '_';
        out += c;
        // The check follows the append, so the result holds at most MaxNamePart bytes.
        if (out.size() >= MaxNamePart)
            break;
    }
    return out;
}

std::string Lx350ChannelFileName(const TLx350Naming& Naming, const TLx350Station& Station, int Channel,
                                 const std::string& FileTime)
{
    const std::string parts[6] = {std::to_string(Station.StationNo), SafeNamePart(Station.StationName),
                                  "CH" + std::to_string(Channel), SafeNamePart(Station.ChannelName[Channel]),
                                  std::to_string(Station.ChannelSerial[Channel]), SafeNamePart(FileTime)};
    std::string name;
    // Each selected part gets a trailing '_', and the last one then becomes the '.' of ".txt"; for
    // example, station 12, name "North" and channel 1 with the rest off give "12_North_CH1_", then
    // "12_North_CH1.txt".
    for (int i = 0; i < 6; ++i)
        if (Naming.Parts[static_cast<std::size_t>(i)])
            name += parts[i] + "_";
    // With no part selected, the name is the fixed "LX350File.txt".
    if (name.empty())
        name = "LX350File_";
    name.back() = '.';
    name += "txt";
    // Two parts may still meet as ".." across their "_": not possible, as
    // every part is followed by "_"; a leading dot would hide the file.
    if (name[0] == '.')
        name[0] = '_';
    return name;
}

std::vector<std::string> Lx350HeaderLines(const TLx350Station& Station, int Channel)
{
    return {"Station no: " + std::to_string(Station.StationNo), "Station name: " + Station.StationName,
            "CH" + std::to_string(Channel) + " " + Station.ChannelName[Channel] + " Ser.No. " +
                std::to_string(Station.ChannelSerial[Channel])};
}

// ---- the open files ---------------------------------------------------------

TLx350Download::TLx350Download() = default;
TLx350Download::~TLx350Download() = default;

bool TLx350Download::Start(const TLx350Station& Station, const TLx350Naming& Naming, const std::string& FileTime,
                           const std::function<void(const std::string&)>& TerminalLine, std::string& Why)
{
    // Files of an earlier download are released first, and the error count starts again at zero.
    for (auto& f : files_)
        f.reset();
    FileName = {};
    WriteErrors = 0;
    for (int n = 1; n <= 2; ++n) {
        if (Station.ChannelName[n].empty())
            continue;
        const std::string name = Lx350ChannelFileName(Naming, Station, n, FileTime);
        if (TerminalLine)
            TerminalLine("File name for channel " + std::to_string(n) + ": " + name);
        const std::string path = folderWithSlash(Naming.Folder) + name;
        auto f = std::make_unique<SafeFile>(path);
        // On failure every file created so far is released and the names are cleared, so Open() is
        // false afterwards; Why gets the path and the file's error text.
        if (!f->open()) {
            Why = "Cannot create " + path + ": " + f->error();
            for (auto& g : files_)
                g.reset();
            FileName = {};
            return false;
        }
        FileName[n] = path;
        files_[n] = std::move(f);
        // The header lines go through Append, so a failed header write is counted like any other
        // line.
        for (const auto& l : Lx350HeaderLines(Station, n))
            Append(n, l);
    }
    return true;
}

bool TLx350Download::Open() const { return files_[1] || files_[2]; }

bool TLx350Download::HasFile(int Channel) const { return Channel >= 1 && Channel <= 2 && files_[Channel]; }

void TLx350Download::Append(int Channel, const std::string& Line)
{
    if (!HasFile(Channel))
        return;
    // A line for a channel without a file is ignored and not counted as an error.
    const std::string bytes = Line + "\r\n";
    if (!files_[Channel]->write(bytes.data(), bytes.size()))
        ++WriteErrors;
}

void TLx350Download::AppendAll(const std::string& Line)
{
    Append(1, Line);
    Append(2, Line);
}

int TLx350Download::Finish()
{
    for (int n = 1; n <= 2; ++n) {
        if (!files_[n])
            continue;
        // A file is committed only when finish succeeds. Either failure is traced and counted, and
        // the file is released in both cases.
        if (!files_[n]->finish() || !files_[n]->commit(FileName[n])) {
            platform::trace("LX350: " + FileName[n] + ": " + files_[n]->error());
            ++WriteErrors;
        }
        files_[n].reset();
    }
    return WriteErrors;
}

void TLx350Download::Abandon(const std::function<void(const std::string&)>& TerminalLine)
{
    for (int n = 1; n <= 2; ++n) {
        if (!files_[n])
            continue;
        // Each open file is discarded rather than committed, and the terminal is told its target
        // name; WriteErrors is left as it was.
        files_[n]->discard();
        files_[n].reset();
        if (TerminalLine)
            TerminalLine("LX350 download not completed; " + FileName[n] + " was not written.");
    }
}

} // namespace kvcomm
