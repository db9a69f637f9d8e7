// Reading and writing measurement file sets: derived primary values, the
// series table built on first open, byte-exact round trips, backup rotation,
// failed writes, the permissions a save keeps, the 100,000-record cap, broken
// and unreadable files and companions found whatever the case of their
// extension.
#include <gtest/gtest.h>

#include <climits>
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "file_set_fixture.h"
#include "support/other_account.h"
#include "support/stick.h"
#include "terminal/data/safe_file.h"
#include "terminal/data/seawater.h"

using namespace kvdata;

using namespace fstest;

namespace {

class FileSet : public FileSetTest {};

// One .RF2 entry as the file has it.
struct RawRef {
    int32_t firstRec, measNo;
    uint8_t t[6];
    int16_t interval;
    float air;
    double slat, slon, elat, elon;
    int16_t integ, tz;
    double ssal, datum;
};

RawRef rawRef(const std::string& b, int i)
{
    const std::size_t o = std::size_t(i) * 72;
    RawRef r;
    r.firstRec = at<int32_t>(b, o);
    r.measNo = at<int32_t>(b, o + 4);
    std::memcpy(r.t, b.data() + o + 8, 6);
    r.interval = at<int16_t>(b, o + 14);
    r.air = at<float>(b, o + 16);
    r.slat = at<double>(b, o + 20);
    r.slon = at<double>(b, o + 28);
    r.elat = at<double>(b, o + 36);
    r.elon = at<double>(b, o + 44);
    r.integ = at<int16_t>(b, o + 52);
    r.tz = at<int16_t>(b, o + 54);
    r.ssal = at<double>(b, o + 56);
    r.datum = at<double>(b, o + 64);
    return r;
}

} // namespace

TEST_F(FileSet, ConductivityOnlySetOpensWithSalinityAndADefaultSeriesTable)
{
    make({"cond_only"});
    ASSERT_TRUE(open("CAST1"));
    EXPECT_TRUE(RecordsLoaded);
    ASSERT_EQ(MeasCount, 8);
    EXPECT_NEAR(+MeasRec(0).Sal, 35.0, 1e-6);  // 42.914 mS/cm at 15 degC, 0 dbar
    for (int i = 1; i < 8; ++i)
        EXPECT_DOUBLE_EQ(+MeasRec(i).Sal, Salinity(+MeasRec(i).Press, +MeasRec(i).Cond, +MeasRec(i).Temp)) << i;
    EXPECT_TRUE(shown().empty());

    // The series table was built from the records and written beside them.
    const std::string rf2 = bytes("CAST1.RF2");
    ASSERT_EQ(rf2.size(), 144u);
    const struct {
        int32_t first, no;
        uint8_t hour, min;
        int16_t interval;
    } want[] = {{1, 101, 10, 0, 2}, {6, 201, 12, 30, 10}};
    for (int i = 0; i < 2; ++i) {
        const RawRef r = rawRef(rf2, i);
        EXPECT_EQ(r.firstRec, want[i].first);
        EXPECT_EQ(r.measNo, want[i].no);
        EXPECT_EQ(r.t[0], 24);
        EXPECT_EQ(r.t[3], want[i].hour);
        EXPECT_EQ(r.t[4], want[i].min);
        EXPECT_EQ(r.interval, want[i].interval);
        EXPECT_EQ(r.air, 760.0f);
        EXPECT_EQ(r.slat, -999.0);
        EXPECT_EQ(r.slon, -999.0);
        EXPECT_EQ(r.elat, -999.0);
        EXPECT_EQ(r.elon, -999.0);
        EXPECT_EQ(r.integ, 0);
        EXPECT_EQ(r.tz, -999);
        EXPECT_EQ(r.ssal, 35.0);
        EXPECT_EQ(r.datum, 0.0);
    }
    EXPECT_EQ(RefCount, 2);
    EXPECT_TRUE(RefTableLoaded);
    EXPECT_EQ(SelSeries, 1);
    EXPECT_EQ(CurSeries, 1);
}

TEST_F(FileSet, TheMissingPrimaryValueIsDerivedOnReadAndWrite)
{
    make({"plain=0x0D", "plain=0x0E", "plain=0x0F", "plain=0x0C"});
    const struct {
        const char* name;
        bool salDerived, condDerived;
    } cases[] = {
        {"P0D", false, true},   // salinity measured: conductivity derived
        {"P0E", true, false},   // conductivity measured: salinity derived
        {"P0F", false, false},  // both measured: kept as stored (-999 conductivity stays)
        {"P0C", false, false},  // neither: both keep their missing marker
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(open(c.name));
        ASSERT_EQ(MeasCount, 8);
        for (int i = 0; i < 8; ++i) {
            const TMeasRecord& r = MeasRec(i);
            if (c.condDerived) {
                EXPECT_DOUBLE_EQ(+r.Cond, Conductivity(+r.Press, +r.Sal, +r.Temp));
            }
            if (c.salDerived) {
                EXPECT_DOUBLE_EQ(+r.Sal, Salinity(+r.Press, +r.Cond, +r.Temp));
            }
        }
        if (std::string(c.name) == "P0F") {
            EXPECT_DOUBLE_EQ(+MeasRec(3).Sal, 33.0);
            EXPECT_DOUBLE_EQ(+MeasRec(3).Cond, 42.914 - 3);
        }
        if (std::string(c.name) == "P0C") {
            // Writing with recomputation keeps the markers too.
            ASSERT_TRUE(WriteMeasFile(false, true));
            ASSERT_TRUE(open(c.name));
            for (int i = 0; i < 8; ++i) {
                EXPECT_EQ(+MeasRec(i).Sal, -999.0);
                EXPECT_EQ(+MeasRec(i).Cond, -999.0);
            }
        }
    }
}

TEST_F(FileSet, ASetWithEveryCompanionIsWrittenBackByteForByte)
{
    make({"full"});
    const auto before = snapshot(dir.path());
    ASSERT_TRUE(open("FULL"));
    EXPECT_TRUE(shown().empty());
    EXPECT_FLOAT_EQ(+OxRec(3).OxSat, 98.0f);
    EXPECT_DOUBLE_EQ(+PosRec(7).Lat, 59.9 + 7 / 1000.0);
    EXPECT_FLOAT_EQ(OptStore().GetOpt1(4), 2.0f);
    EXPECT_EQ(RefCount, 2);
    EXPECT_FLOAT_EQ(+RefTable[1].AirPress, 755.5f);
    EXPECT_EQ(+RefTable[1].TimeZone, 0);

    ASSERT_TRUE(WriteMeasFile(false, false)) << MeasFileError();
    const auto after = snapshot(dir.path());
    for (const char* ext : {"KV5", "OX2", "OP2", "GP2"}) {
        SCOPED_TRACE(ext);
        EXPECT_EQ(after.at(std::string("FULL.") + ext), before.at(std::string("FULL.") + ext));
        EXPECT_EQ(after.at(std::string("FULL.~") + ext), before.at(std::string("FULL.") + ext));
    }
    // The series table and the settings are not the writer's business.
    EXPECT_EQ(after.at("FULL.RF2"), before.at("FULL.RF2"));
    EXPECT_EQ(after.at("FULL.INI"), before.at("FULL.INI"));
    EXPECT_EQ(after.size(), before.size() + 4);  // one backup each, no temporary files left
}

TEST_F(FileSet, BackupsRotateOnlyOnceTheNewFileIsComplete)
{
    make({"cond_only"});
    ASSERT_TRUE(open("CAST1"));
    const std::string original = bytes("CAST1.KV5");
    std::vector<std::string> versions;
    for (int v = 1; v <= 3; ++v) {
        TMeasRecord r = MeasRec(0);
        r.Temp = v;
        MeasRec(0) = r;
        ASSERT_TRUE(WriteMeasFile(true, false));
        versions.push_back(bytes("CAST1.KV5"));
    }
    EXPECT_EQ(bytes("CAST1.~KV5"), original);
    EXPECT_EQ(bytes("CAST1.~KV5~1"), versions[0]);
    EXPECT_EQ(bytes("CAST1.~KV5~2"), versions[1]);
    EXPECT_EQ(at<double>(versions[2], 52 + 28), 3.0);

    // With ~1 to ~99 all taken, ~99 is replaced.
    for (int n = 3; n <= 99; ++n)
        kvtest::writeFileBytes(dir / ("CAST1.~KV5~" + std::to_string(n)), "old");
    ASSERT_TRUE(WriteMeasFile(true, false));
    EXPECT_EQ(bytes("CAST1.~KV5~99"), versions[2]);
    EXPECT_EQ(bytes("CAST1.~KV5~98"), "old");
}

TEST_F(FileSet, SavingKeepsThePermissionsOfEachFile)
{
    kvtest::OtherAccount other;
    make({"full"});
    const auto mode = [&](const std::string& file) {
        struct stat st {};
        return ::stat((dir / file).c_str(), &st) == 0 ? st.st_mode & 07777 : 0u;
    };
    const std::pair<const char*, mode_t> modes[] = {
        {"KV5", 0600}, {"OX2", 0640}, {"OP2", 0604}, {"GP2", 0660}};
    for (const auto& [ext, m] : modes)
        ASSERT_EQ(::chmod((dir / (std::string("FULL.") + ext)).c_str(), m), 0);
    ASSERT_TRUE(open("FULL"));
    for (int save = 1; save <= 2; ++save) {
        ASSERT_TRUE(WriteMeasFile(false, false)) << MeasFileError();
        for (const auto& [ext, m] : modes) {
            SCOPED_TRACE(std::string(ext) + ", save " + std::to_string(save));
            EXPECT_EQ(mode(std::string("FULL.") + ext), m);
            EXPECT_EQ(mode(std::string("FULL.~") + ext), m);
        }
    }
    EXPECT_EQ(mode("FULL.~KV5~1"), 0600u);

    // A set that replaces nothing gets 0666 less the file-creation mask.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    MeasFileBase = base("NEW");
    ASSERT_TRUE(WriteMeasFile(true, false)) << MeasFileError();
    EXPECT_EQ(mode("NEW.KV5"), 0666u & ~mask);

    // The private set stays closed to another account.
    if (other.available()) {
        ASSERT_EQ(::chmod(dir.str().c_str(), 0711), 0);
        EXPECT_EQ(other.run([&] {
            const int fd = ::open((dir / "FULL.KV5").c_str(), O_RDONLY);
            return std::string(fd >= 0 ? "read" : std::strerror(errno));
        }),
                  std::strerror(EACCES));
    }
}

TEST_F(FileSet, BackupNamesFollowTheExtension)
{
    const struct {
        std::vector<std::string> existing;
        const char* name;
        const char* backup;
    } cases[] = {
        {{}, "CAST.KV5", "CAST.~KV5"},
        {{"CAST.~KV5"}, "CAST.KV5", "CAST.~KV5~1"},
        {{"CAST.~KV5", "CAST.~KV5~1"}, "CAST.KV5", "CAST.~KV5~2"},
        {{}, "a.b.RF2", "a.b.~RF2"},
        {{}, "NOEXT", "NOEXT.~"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kvtest::TempDir d("kvbak");
        for (const auto& e : c.existing)
            kvtest::writeFileBytes(d / e, "x");
        EXPECT_EQ(BackupFileName((d / c.name).string()), (d / c.backup).string());
    }
}

TEST_F(FileSet, AFailedWriteLeavesTheSetAsItWas)
{
    make({"full"});
    ASSERT_TRUE(open("FULL"));
    for (int i = 0; i < 300; ++i) {
        TMeasRecord r = MeasRec(7);
        r.MeasNo += i + 1;
        TOxRecord ox{50.0f};
        TPosRecord pos{1.0, 2.0};
        ASSERT_TRUE(AppendMeasRecord(r, &ox, &pos));
    }
    const auto before = snapshot(dir.path());

    // The file-size limit makes the writes fail part-way, as a full disk would.
    struct rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 8000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool ok = WriteMeasFile(false, false);
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(ok);
    EXPECT_FALSE(MeasFileError().empty());
    EXPECT_EQ(snapshot(dir.path()), before);  // no backups, no temporary files

    // A folder that does not exist fails the same way.
    MeasFileBase = base("nowhere/FULL");
    EXPECT_FALSE(WriteMeasFile(false, false));
    EXPECT_EQ(snapshot(dir.path()), before);

    // An empty store writes a header-only file and reports false.
    MeasFileBase = base("EMPTY");
    MeasCount = 0;
    EXPECT_FALSE(WriteMeasFile(true, false));
    EXPECT_EQ(bytes("EMPTY.KV5").size(), 52u);
}

TEST_F(FileSet, TheStoreCapHoldsOnReadAndOnWrite)
{
    make({"big"});  // 100,001 records
    ASSERT_TRUE(open("BIG"));
    EXPECT_TRUE(shown().empty());
    ASSERT_EQ(MeasCount, MaxMeasCount);
    EXPECT_EQ(+MeasRec(MaxMeasCount - 1).MeasNo, 100000);
    EXPECT_EQ(RefCount, 20);

    ASSERT_TRUE(WriteMeasFile(true, false));
    EXPECT_EQ(std::filesystem::file_size(dir / "BIG.KV5"), 52u * (MaxMeasCount + 1));
    MeasCount = MaxMeasCount + 1;
    EXPECT_FALSE(WriteMeasFile(true, false));
    EXPECT_EQ(std::filesystem::file_size(dir / "BIG.KV5"), 52u * (MaxMeasCount + 1));
}

TEST_F(FileSet, BrokenFilesGiveAClearMessageAndChangeNothing)
{
    make({"broken", "type0", "type13"});
    const struct {
        const char* name;
        const char* message;  // the start of the one message shown
    } cases[] = {
        {"SHORT", "This measurement file cannot be read: the file is shorter than its header."},
        {"EMPTY", "This measurement file cannot be read: the file is shorter than its header."},
        {"MISSING", "This measurement file cannot be read: the file does not exist."},
        {"BAD0", "File type not compatible."},
        {"BAD13", "File type not compatible."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = snapshot(dir.path());
        resetPrompt();
        EXPECT_FALSE(open(c.name));
        EXPECT_FALSE(RecordsLoaded);
        EXPECT_EQ(MeasCount, 0);
        const auto msgs = shown();
        ASSERT_EQ(msgs.size(), 1u);
        EXPECT_NE(msgs[0].find(c.message), std::string::npos) << msgs[0];
        EXPECT_EQ(scripted().messages[0].icon, platform::Icon::Error);
        EXPECT_EQ(snapshot(dir.path()), before);
    }

    // In batch mode the outcome is the same, silently.
    BatchMode = true;
    resetPrompt();
    EXPECT_FALSE(open("BAD13"));
    EXPECT_TRUE(shown().empty());
    BatchMode = false;

    // A header alone: nothing read, no series table read or built.
    resetPrompt();
    EXPECT_FALSE(open("HDRONLY"));
    EXPECT_TRUE(shown().empty());
    EXPECT_FALSE(exists("HDRONLY.RF2"));

    // A last record cut short: the whole ones are read, with a warning.
    resetPrompt();
    EXPECT_TRUE(open("PARTIAL"));
    EXPECT_EQ(MeasCount, 2);
    ASSERT_EQ(shown().size(), 1u);
    EXPECT_NE(shown()[0].find("incomplete"), std::string::npos);
}

TEST_F(FileSet, MissingAndShortCompanionsAreReportedAndFilled)
{
    make({"full", "short_ox"});
    std::filesystem::remove(dir / "FULL.OX2");
    ASSERT_TRUE(open("FULL"));
    EXPECT_EQ(shown(), std::vector<std::string>{"File with Oxygen data (FULL.OX2) not found."});
    EXPECT_EQ(+OxRec(0).OxSat, 0.0f);

    resetPrompt();
    ASSERT_TRUE(open("SHORTOX"));
    ASSERT_EQ(shown().size(), 1u);
    EXPECT_NE(shown()[0].find("SHORTOX.OX2"), std::string::npos);
    EXPECT_EQ(MeasCount, 8);
    EXPECT_FLOAT_EQ(+OxRec(4).OxSat, 94.0f);
    EXPECT_EQ(+OxRec(5).OxSat, 0.0f);
}

TEST_F(FileSet, AnUnusableSeriesTableIsRebuiltAndKept)
{
    make({"rf2_unordered", "rf2_too_long"});
    const std::string unordered = bytes("UNORD.RF2");
    ASSERT_TRUE(open("UNORD"));
    ASSERT_EQ(shown().size(), 1u);
    EXPECT_NE(shown()[0].find("UNORD.RF2"), std::string::npos);
    ASSERT_EQ(RefCount, 2);
    EXPECT_EQ(+RefTable[1].FirstRec, 1);
    EXPECT_EQ(+RefTable[2].FirstRec, 6);
    EXPECT_EQ(+RefTable[2].AirPress, 760.0f);
    EXPECT_EQ(bytes("UNORD.~RF2"), unordered);
    EXPECT_EQ(bytes("UNORD.RF2").size(), 144u);

    resetPrompt();
    ASSERT_TRUE(open("LONG"));  // 1001 one-record series, all listed in the .RF2
    EXPECT_EQ(shown().size(), 1u);
    EXPECT_EQ(RefCount, MaxRefCount);
    EXPECT_EQ(+RefTable[MaxRefCount].FirstRec, 1000);  // the 1001st start belongs to series 1000
    int32_t first, last;
    SeriesRecordRange(MaxRefCount, first, last);
    EXPECT_EQ(first, 999);
    EXPECT_EQ(last, 1000);
}

// An .RF2 that is there but cannot be read (an I/O error of a worn stick) is
// no damaged one: the set is not read, the message names the file and the
// error, and nothing on disk changes (the table is not rebuilt in its place,
// which would lose every series' positions); so too when the open would
// convert an older layout. In batch mode the outcome is the same, silently.
TEST_F(FileSet, AnUnreadableSeriesTableIsReportedAndNothingChanges)
{
    make({"full", "type5"});
    const std::string eio = std::strerror(EIO);
    const struct {
        const char* name;
        bool batch;
        std::string message;  // empty: none
    } cases[] = {
        {"FULL", false, "FULL.RF2\rThis measurement file cannot be read: " + eio + "."},
        {"FULL", true, ""},
        {"OLD5", false, "OLD5.RF2\rThis file cannot be converted to the current layout: " + eio + ".\rNothing was changed."},
        {"OLD5", true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.batch ? " in batch mode" : ""));
        const auto before = snapshot(dir.path());
        resetPrompt();
        BatchMode = c.batch;
        // The worn place: a read of the whole .RF2 fails.
        const unsigned size = unsigned(bytes(std::string(c.name) + ".RF2").size());
        bool opened = true;
        ASSERT_TRUE(kvtest::WithCallsFailing({{__NR_read, EIO, 2, ~0u, size}}, [&] { opened = open(c.name); }));
        BatchMode = false;
        EXPECT_FALSE(opened);
        EXPECT_FALSE(RecordsLoaded);
        EXPECT_FALSE(RefTableLoaded);
        EXPECT_EQ(MeasCount, 0);
        EXPECT_EQ(RefCount, 0);
        const auto msgs = shown();
        if (c.message.empty()) {
            EXPECT_TRUE(msgs.empty());
        } else {
            ASSERT_EQ(msgs.size(), 1u);
            EXPECT_EQ(msgs[0], base(c.message));
            EXPECT_EQ(scripted().messages[0].icon, platform::Icon::Error);
        }
        EXPECT_EQ(snapshot(dir.path()), before);
    }

    // Once it reads again, the set opens with its series' positions.
    resetPrompt();
    ASSERT_TRUE(open("FULL"));
    EXPECT_TRUE(shown().empty());
    ASSERT_EQ(RefCount, 2);
    EXPECT_EQ(double(RefTable[1].StartLat), 59.9);
    EXPECT_EQ(double(RefTable[1].EndLon), 10.71);
}

TEST_F(FileSet, TheExtensionMayTakeOverTheRead)
{
    make({"cond_only"});
    static int32_t seenCode;
    static int32_t answer;
    ExtensionEventHook = [](int32_t code, intptr_t, intptr_t, intptr_t) {
        seenCode = code;
        return answer;
    };
    answer = 0;
    ASSERT_TRUE(open("CAST1"));
    EXPECT_EQ(seenCode, 2);

    answer = 1;
    seenCode = 0;
    EXPECT_FALSE(open("CAST1"));
    EXPECT_EQ(seenCode, 2);
    EXPECT_EQ(MeasCount, 8);  // the store is left as it was
    EXPECT_TRUE(RecordsLoaded);
}

TEST_F(FileSet, CompanionsAreFoundWhateverTheCaseOfTheirExtension)
{
    make({"full"});
    for (const char* ext : {"KV5", "OX2", "OP2", "GP2", "RF2", "INI"}) {
        std::string lowerExt = ext;
        for (auto& ch : lowerExt)
            ch = char(std::tolower(ch));
        std::filesystem::rename(dir / (std::string("FULL.") + ext), dir / ("FULL." + lowerExt));
    }
    ASSERT_TRUE(open("FULL"));
    EXPECT_TRUE(shown().empty());
    EXPECT_FLOAT_EQ(+OxRec(3).OxSat, 98.0f);
    EXPECT_DOUBLE_EQ(+PosRec(1).Lon, 10.701);
    EXPECT_FLOAT_EQ(+RefTable[1].AirPress, 755.5f);

    const std::string kv5 = bytes("FULL.kv5");
    ASSERT_TRUE(WriteMeasFile(false, false));
    EXPECT_EQ(bytes("FULL.KV5"), kv5);
    EXPECT_EQ(bytes("FULL.~kv5"), kv5);
    EXPECT_FALSE(exists("FULL.kv5"));
    EXPECT_TRUE(exists("FULL.OX2"));
    EXPECT_TRUE(exists("FULL.~ox2"));
}

TEST_F(FileSet, RecordsAreFoundByMeasurementNumber)
{
    make({"cond_only"});  // numbers 101..105 and 201..203
    ASSERT_TRUE(open("CAST1"));
    const struct {
        int32_t no;
        int32_t index;  // in memory: the record or the nearest before it
        int32_t inFile; // in the file: its position, -1 when absent
    } cases[] = {
        {101, 0, 1}, {103, 2, 3}, {105, 4, 5}, {150, 4, -1}, {201, 5, 6}, {203, 7, 8},
        {99, 0, -1}, {1000, 7, -1}, {INT_MAX, 7, -1}, {INT_MIN, 0, -1},
    };
    TMeasFile f;
    ASSERT_TRUE(f.Open(base("CAST1.KV5"), false));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.no);
        EXPECT_EQ(FindRecordIndex(c.no), c.index);
        EXPECT_EQ(FindRecordInFile(f, c.no), c.inFile);
    }
    // Without the records in memory the file is searched.
    RecordsLoaded = false;
    EXPECT_EQ(FindRecordIndex(202), 6);
    EXPECT_EQ(FindRecordIndex(150), -2);
}

TEST_F(FileSet, RewritingTheHeaderLeavesTheRecords)
{
    make({"cond_only"});
    ASSERT_TRUE(open("CAST1"));
    const std::string before = bytes("CAST1.KV5");
    MeasHeader.InstrumentNo = 815;
    ASSERT_TRUE(RewriteFileHeader());
    const std::string after = bytes("CAST1.KV5");
    EXPECT_EQ(at<int32_t>(after, 2), 815);
    EXPECT_EQ(after.substr(52), before.substr(52));
}
