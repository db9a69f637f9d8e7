// Fuzz target of the text import: a file on disk is dispatched by its first
// line (a burst file, a communication-unit channel file, or a captured dump)
// and replayed through the download session, which saves the set.
//
// Input: a byte of modes (bit 0: the save dialog is cancelled, else it names
// a set in the work folder), then the file's bytes.
//
// Properties: a readable file is never reported unreadable; only a channel
// file is refused, with its message, and nothing is written then; a file
// found to hold no measurements before its replay is told so, naming it, and
// leaves the set that was open (here an empty one) open; the words that a
// file held no measurements never come with a saved set; a set that was
// saved opens again as the records the import left in the store (a channel
// file's measurement numbers rising from 1); an import that did not save
// leaves no set; and a captured dump gives the same set files, byte for byte,
// as its lines (cut by the project's line reader, whatever their line ends)
// received by the session one after the other, each ended by CR (when the
// clock, which stamps a dump without dates, shows the same second for both).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "platform/lines.h"
#include "platform/prompt.h"
#include "terminal/comm/disk_refresh_guard.h"
#include "terminal/comm/download_repair.h"
#include "terminal/comm/download_session.h"
#include "terminal/data/dump_tracker.h"
#include "terminal/data/globals.h"
#include "terminal/data/meas_file.h"
#include "terminal/data/meas_store.h"
#include "terminal/data/sensor_mask.h"
#include "terminal/data/series_table.h"
#include "terminal/ui/core/import/text_import.h"

using namespace kvdata;
using namespace kvcomm;

namespace fs = std::filesystem;

namespace {

using kvfuzz::check;
using kvfuzz::fail;

void resetProgramState()
{
    FreeMeasStore();
    MeasCount = 0;
    MeasHeader = NewMeasFileHeader();
    MeasFileBase.clear();
    RefCount = 0;
    RecordsLoaded = RefTableLoaded = SetShown = SelectionValid = false;
    BatchMode = false;
    UseGpsPos = false;
    DumpActive = HandshakeOn = IridiumLinkUp = false;
    ErrList.Clear();
    ResetDiskRefreshGuard();
    SetGuardPeers(nullptr, nullptr);
    DownloadPositions = TDownloadPositions{};
    UpdateSensorFlags("");
}

std::string bytesOf(const fs::path& p)
{
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

bool anySet(const fs::path& folder)
{
    for (const auto& e : fs::directory_iterator(folder)) {
        std::string ext = e.path().extension().string();
        for (char& c : ext)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (ext == ".KV5")
            return true;
    }
    return false;
}

// Answers every message with its default and names the set to save as, or
// cancels the choice.
class ImportPrompt : public platform::Prompt {
public:
    std::optional<std::string> saveAs;
    std::vector<platform::Message> messages;

    platform::Answer ask(const platform::Message& m) override
    {
        messages.push_back(m);
        if (m.defaultAnswer != platform::Answer::None)
            return m.defaultAnswer;
        switch (m.buttons) {
        case platform::Buttons::Ok:
        case platform::Buttons::OkCancel: return platform::Answer::Ok;
        case platform::Buttons::AbortRetryIgnore: return platform::Answer::Abort;
        case platform::Buttons::YesNoCancel:
        case platform::Buttons::YesNo: return platform::Answer::Yes;
        case platform::Buttons::RetryCancel: return platform::Answer::Retry;
        }
        return platform::Answer::Ok;
    }
    std::optional<std::string> chooseFile(const platform::FileChoice&) override { return saveAs; }
    std::optional<std::string> enterText(const platform::TextQuery&) override { return std::nullopt; }
};

std::string upper(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kvfuzz::home();
    static ImportPrompt prompt;
    platform::setPrompt(&prompt);
    prompt.messages.clear();
    kvfuzz::Input in(data, size);
    const uint8_t modes = in.byte();
    const bool cancel = modes & 1;
    const std::string text = in.rest();

    const fs::path folder = kvfuzz::workFolder();
    const fs::path file = folder / "import.txt";
    {
        std::ofstream f(file, std::ios::binary);
        f.write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    const std::vector<std::string> cut = platform::splitLines(text);
    const bool burst = !cut.empty() && upper(cut[0].substr(0, 10)) == "BURST DATA";
    const bool channel = !burst && !cut.empty() && cut[0].rfind("Station no:", 0) == 0;

    resetProgramState();
    // The set that is open when the import begins.
    RecordsLoaded = true;
    const std::time_t started = std::time(nullptr);
    prompt.saveAs.reset();
    if (!cancel)
        prompt.saveAs = (folder / "set.KV5").string();
    kvui::TImportResult result;
    std::vector<TMeasRecord> records;
    {
        TDownloadSession s;
        kvui::TTextImportPeers peers;
        peers.Session = &s;
        result = kvui::ImportTextFile(peers, file.string());
        for (int32_t i = 0; i < MeasCount && RecordsLoaded; ++i)
            records.push_back(MeasRec(i));
        s.FormClose();
    }
    const bool setLeftOpen = RecordsLoaded && MeasCount == 0;
    bool told = false, toldEmpty = false;
    for (const auto& m : prompt.messages) {
        told = told || m.text == kvui::ChannelDatesRefusedText(file.string());
        toldEmpty = toldEmpty || m.text == kvui::ImportNoDataText(file.string());
    }

    check(result != kvui::TImportResult::Failed, "a readable file is never reported unreadable");
    if (result == kvui::TImportResult::NoData) {
        check(toldEmpty && prompt.messages.size() == 1, "a file without measurements is told so, and only that");
        check(setLeftOpen, "a file found empty before its replay leaves the open set open");
    }
    check(!(toldEmpty && result == kvui::TImportResult::Saved), "a saved set is never said to hold nothing");
    if (result == kvui::TImportResult::Refused) {
        check(channel, "only a channel file is refused");
        check(told, "a refused channel file is told");
        check(!anySet(folder), "a refused file writes no set");
    } else {
        check(!told, "the refusal is told only when the file is refused");
    }
    if (result != kvui::TImportResult::Saved) {
        check(!anySet(folder), "an import that did not save leaves no set");
        resetProgramState();
        return 0;
    }
    check(!cancel, "nothing is saved when the save dialog is cancelled");

    // The saved set opens again as the records the import left.
    const std::string kv5 = bytesOf(folder / "set.KV5"), rf2 = bytesOf(folder / "set.RF2");
    const int32_t count = MeasCount;
    resetProgramState();
    BatchMode = true;
    MeasFileBase = (folder / "set").string();
    check(OpenMeasFile(), "a saved import opens");
    check(MeasCount == count, "a saved import keeps its records");
    check(records.size() == static_cast<std::size_t>(count), "the import left its records in the store");
    for (int32_t i = 0; i < count; ++i)
        check(std::memcmp(&MeasRec(i), &records[static_cast<std::size_t>(i)], sizeof(TMeasRecord)) == 0,
              "a saved import keeps every record");
    if (channel) {
        int32_t previous = 0;
        for (int32_t i = 0; i < MeasCount; ++i) {
            const int32_t no = MeasRec(i).MeasNo;
            if (no <= previous)
                fail("a channel file's records are numbered upwards from 1",
                     "record " + std::to_string(i) + " has number " + std::to_string(no) + " after " +
                         std::to_string(previous));
            previous = no;
        }
    }

    // A captured dump: the same set as its lines received one by one.
    if (!burst && !channel) {
        resetProgramState();
        prompt.saveAs = (folder / "direct.KV5").string();
        {
            TDownloadSession s;
            s.SetLink(nullptr);
            s.SaveToFile = true;
            s.FileImport = true;
            s.Saved = false;
            s.EnableStopButtons(false);
            s.FormShow();
            s.ReceiveChar('\r');
            for (const std::string& l : cut) {
                for (char c : l)
                    s.ReceiveChar(c);
                s.ReceiveChar('\r');
            }
            s.ReceiveChar('\r');
            if (s.Reading)
                s.StopReadout();
            check(s.Saved, "the dump's lines received one by one save a set too");
            s.FormClose();
        }
        // A dump without usable dates is stamped with the clock: compared
        // only when both replays ran within one second of it.
        if (std::time(nullptr) == started &&
            (bytesOf(folder / "direct.KV5") != kv5 || bytesOf(folder / "direct.RF2") != rf2))
            fail("a captured dump imports as the set its lines make when received");
    }
    resetProgramState();
    return 0;
}
