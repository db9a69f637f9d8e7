// The station file: the 558-byte records, the conversion of the older
// 553-byte layout, and what happens to a file that cannot be read. The files
// are built by fixtures/make_station_files.py with Python's struct.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "platform/prompt.h"
#include "remote_fixture.h"
#include "terminal/comm/remote/tcp_auto_read.h"

using namespace kvdata;
using namespace kvcomm;

namespace fs = std::filesystem;
using namespace remotetest;

namespace {

// Each test gets two fresh folders: one for the station file under test and one the Python script
// fills with fixture files. SetUp must run the script before any test reads a fixture.
class StationFile : public ::testing::Test {
protected:
    kvtest::TempDir dir{"stations"};
    kvtest::TempDir made{"station-fixtures"};
    std::string folder;

    void SetUp() override
    {
        // The script runs through the shell with the fixture folder as its argument. A nonzero
        // exit status fails setup, so no test body runs without its fixtures.
        const std::string cmd = std::string(Python) + " " + fixture("make_station_files.py") + " " + made.str();
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        // The folder keeps a trailing slash because path() appends the file name directly and the
        // load and save calls receive the same string.
        folder = dir.str() + "/";
        // The scripted prompt is shared across tests, so both its own state and its recorded
        // messages are reset here; otherwise a test would see messages left by an earlier one.
        scripted().clear();
        scripted().messages.clear();
    }

    static platform::ScriptedPrompt& scripted()
    {
        // A dynamic_cast to a reference throws std::bad_cast when the installed prompt is some
        // other kind, so the test fails instead of reading an unrelated object.
        return dynamic_cast<platform::ScriptedPrompt&>(platform::prompt());
    }
    std::string fixtureBytes(const std::string& name) { return kvtest::readFileBytes(made / name); }
    std::string path() const { return folder + "KV500TCPdb.DBS"; }
    std::string stored() const { return kvtest::readFileBytes(path()); }
    // The default mode of 0644 is deliberately wider than 0600, so the tests can show that loading
    // narrows the permissions.
    void install(const std::string& name, unsigned mode = 0644)
    {
        kvtest::writeFileBytes(path(), fixtureBytes(name));
        ::chmod(path().c_str(), mode);
    }
    static unsigned modeOf(const std::string& p)
    {
        struct stat st;
        // Only the permission bits are returned. A failed stat gives 0, which can never match the
        // 0600 the tests expect.
        return ::stat(p.c_str(), &st) == 0 ? st.st_mode & 0777 : 0;
    }
};

} // namespace

TEST_F(StationFile, RecordsReadAsWrittenAndWriteBackByteForByte)
{
    install("current.DBS");
    Reader r(dir.str());
    ASSERT_TRUE(r.read.LoadStations(folder));
    ASSERT_EQ(r.read.Stations.size(), 2u);
    const auto& a = r.read.Stations[0];
    EXPECT_EQ(a.StnType, 0);
    EXPECT_EQ(a.StnRelation, 1);
    EXPECT_EQ(a.StnUseFtp, 0);
    EXPECT_EQ(a.StnName, "Kaia");
    EXPECT_EQ(a.StnPassword, "s3cret");
    EXPECT_EQ(a.StnInterval, -1);
    EXPECT_DOUBLE_EQ(a.StnLastRead, 45420.5);
    EXPECT_DOUBLE_EQ(a.StnNextRead, 45421.25);
    EXPECT_EQ(a.StnReportedInterval, 10);
    EXPECT_EQ(a.StnActive, 1);
    EXPECT_EQ(a.StnUrl, "kaia.example.net");
    EXPECT_EQ(a.StnFolder, "/data/kaia/");
    const auto& b = r.read.Stations[1];
    EXPECT_EQ(b.StnType, 1);
    EXPECT_EQ(b.StnUseFtp, 1);
    EXPECT_EQ(b.StnName, "B\xc3\xb8yen");     // Windows-1252 in the file, UTF-8 in memory
    EXPECT_EQ(b.StnPassword, "pa\xc3\x9f");
    EXPECT_EQ(b.StnSyncDays, 7);
    EXPECT_EQ(b.StnLastProfile, 812);
    EXPECT_EQ(b.StnActive, 0);
    EXPECT_EQ(b.StnFolder, "/data/b\xc3\xb8yen/");

    // Written back unchanged: the same bytes, leftovers in the strings' tails included.
    ASSERT_TRUE(r.read.SaveStations(folder));
    // Saving the records unchanged must reproduce the fixture exactly, bytes after each string's
    // end included.
    EXPECT_EQ(stored(), fixtureBytes("current.DBS"));
    EXPECT_EQ(r.broadcasts, 1);

    // A changed password is written with a clean tail: nothing of the old one stays.
    r.read.Stations[0].StnPassword = "x";
    ASSERT_TRUE(r.read.SaveStations(folder));
    const std::string bytes = stored();
    // Two records of 558 bytes each make 1116 bytes.
    ASSERT_EQ(bytes.size(), 2 * 558u);
    // The password field starts at 0x7F and spans 41 bytes: a length byte followed by 40
    // characters. For "x" that is length 1, the character 'x', then 39 zero bytes.
    EXPECT_EQ(bytes.substr(0x7F, 41), std::string("\x01x") + std::string(39, '\0'));
    EXPECT_EQ(bytes.substr(0, 0x7F), fixtureBytes("current.DBS").substr(0, 0x7F));
    // 0x7F + 41 = 0xA8, so everything from there on, including the whole second record, must be
    // untouched.
    EXPECT_EQ(bytes.substr(0xA8), fixtureBytes("current.DBS").substr(0xA8));
}

TEST_F(StationFile, StationFileIsTheOwnersAloneAndLivesInTheUserDataFolder)
{
    install("current.DBS", 0644);
    Reader r(dir.str());
    ASSERT_TRUE(r.read.LoadStations(folder));
    // Loading alone narrows the mode from 0644 to 0600.
    EXPECT_EQ(modeOf(path()), 0600u);  // it holds passwords
    fs::remove(path());
    // A file created from scratch by the save also gets 0600.
    ASSERT_TRUE(r.read.SaveStations(folder));
    EXPECT_EQ(modeOf(path()), 0600u);

    const std::string data = std::getenv("XDG_DATA_HOME");
    // The folder is derived from XDG_DATA_HOME, and the call also creates it as a directory.
    EXPECT_EQ(TQrTCPread::StationFileFolder(), data + "/QRX/RaVezed/");
    EXPECT_TRUE(fs::is_directory(data + "/QRX/RaVezed"));
}

TEST_F(StationFile, OlderLayoutIsConvertedAndKeptUnderItsBackupName)
{
    install("legacy.DBS");
    Reader r(dir.str());
    ASSERT_TRUE(r.read.LoadStations(folder));
    ASSERT_EQ(r.read.Stations.size(), 3u);
    // The 553-byte records are rewritten in the current layout, matching a separately built
    // converted fixture, while the untouched original becomes the ~DBS backup.
    EXPECT_EQ(stored(), fixtureBytes("converted.DBS"));
    EXPECT_EQ(kvtest::readFileBytes(folder + "KV500TCPdb.~DBS"), fixtureBytes("legacy.DBS"));
    EXPECT_EQ(modeOf(path()), 0600u);
    EXPECT_EQ(modeOf(folder + "KV500TCPdb.~DBS"), 0600u);
    EXPECT_DOUBLE_EQ(r.read.Stations[1].StnNextRead, 2958465.999);  // the slave is never due
    EXPECT_EQ(r.read.Stations[2].StnLastProfile, 77);
    EXPECT_EQ(r.broadcasts, 1);
    EXPECT_TRUE(scripted().messages.empty());

    // Loaded again, it is a current file.
    Reader again(dir.str());
    ASSERT_TRUE(again.read.LoadStations(folder));
    EXPECT_EQ(again.read.Stations.size(), 3u);
    // On the second load the file is already in the current layout, so no further backup name with
    // a ~1 suffix appears.
    EXPECT_FALSE(fs::exists(folder + "KV500TCPdb.~DBS~1"));
}

TEST_F(StationFile, UnreadableFilesAreLeftAsTheyAreAndNeverReplacedByAnEmptyList)
{
    struct Case {
        const char* fixtureName;
        std::string damage;  // bytes appended to the fixture
        const char* says;
    };
    for (const Case& c : {Case{"legacy_cut.DBS", "", "could not be converted"},
                          Case{"current.DBS", std::string(100, 'x'), "is damaged"}}) {
        SCOPED_TRACE(c.fixtureName);
        scripted().messages.clear();
        const std::string original = fixtureBytes(c.fixtureName) + c.damage;
        kvtest::writeFileBytes(path(), original);
        fs::remove(folder + "KV500TCPdb.~DBS");
        // This queues the answer the prompt hands back when the single error message is shown.
        scripted().push("ok");
        Reader r(dir.str());
        EXPECT_FALSE(r.read.LoadStations(folder));
        EXPECT_TRUE(r.read.Stations.empty());
        // Both the file and the absence of a backup prove the load changed nothing on disk.
        EXPECT_EQ(stored(), original);
        EXPECT_FALSE(fs::exists(folder + "KV500TCPdb.~DBS"));
        ASSERT_EQ(scripted().messages.size(), 1u);
        EXPECT_NE(scripted().messages[0].text.find(c.says), std::string::npos) << scripted().messages[0].text;
        EXPECT_NE(scripted().messages[0].text.find("left as it is"), std::string::npos);
        EXPECT_EQ(r.read.LastError, scripted().messages[0].text);

        // A save with the empty list afterwards keeps the unreadable file.
        ASSERT_TRUE(r.read.SaveStations(folder));
        // The save writes the empty list, but only after moving the unreadable original to the
        // backup name, so its bytes survive.
        EXPECT_EQ(stored(), "");
        EXPECT_EQ(kvtest::readFileBytes(folder + "KV500TCPdb.~DBS"), original);
    }

    // A missing file is no error: no stations, nothing said.
    fs::remove(path());
    scripted().messages.clear();
    Reader r(dir.str());
    // A missing file returns false yet shows nothing, whereas an empty file returns true as a list
    // with no stations.
    EXPECT_FALSE(r.read.LoadStations(folder));
    EXPECT_TRUE(scripted().messages.empty());
    // An empty file is an empty list.
    kvtest::writeFileBytes(path(), "");
    EXPECT_TRUE(r.read.LoadStations(folder));
    EXPECT_TRUE(scripted().messages.empty());
}

TEST_F(StationFile, FailedSaveLeavesTheFileAndStillBroadcasts)
{
    install("current.DBS");
    Reader r(dir.str());
    ASSERT_TRUE(r.read.LoadStations(folder));
    r.read.Stations.pop_back();
    // Saving into a folder that does not exist fails and sets LastError, yet the broadcast still
    // goes out. The existing file keeps both stations even though one was dropped in memory.
    EXPECT_FALSE(r.read.SaveStations(folder + "missing-folder/"));
    EXPECT_FALSE(r.read.LastError.empty());
    EXPECT_EQ(r.broadcasts, 1);
    EXPECT_EQ(stored(), fixtureBytes("current.DBS"));
}
