// A set written under a new name (conductivity conversion, the correction of
// a column converted once too often, value offsets) carries every companion
// of its source: oxygen, both optional channels, positions, the series table
// and the .INI. A file of the new set that cannot be written is told, and
// nothing is left half-written; a set the new one replaces keeps nothing of
// its own with it.
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "file_set_fixture.h"
#include "support/full_disk.h"
#include "terminal/data/edits/value_offsets.h"
#include "terminal/data/recalc.h"

using namespace kvdata;
using namespace fstest;

namespace fs = std::filesystem;

namespace {

// The record fields of the .KV5 (offsets in a 52-byte record).
constexpr std::size_t kSal = 12, kCond = 20, kTemp = 28, kPress = 36;
double field(const std::string& kv5, int record, std::size_t off) { return at<double>(kv5, 52u * record + off); }

// Lines of a CR LF text.
std::vector<std::string> lines(std::string text)
{
    std::vector<std::string> out;
    for (std::size_t p; (p = text.find("\r\n")) != std::string::npos; text.erase(0, p + 2))
        out.push_back(text.substr(0, p));
    return out;
}

// The offsets the "offsets" command applies to the whole set.
TValueOffsets testOffsets()
{
    TValueOffsets d;
    d.Temp = 0.1;
    d.Press = -0.5;
    d.Ox = 1.5;
    d.Opt1 = 0.25;
    return d;
}

// One way of writing the open set under a new name, run as the user runs it:
// the file chosen in the save dialog and, when asked, the answer to the
// question whether to replace an existing set.
struct Command {
    const char* name;
    std::function<void(const std::string& newBase, bool replace)> run;
};

const Command commands[] = {
    {"convert",
     [](const std::string& newBase, bool replace) {
         scripted().push(newBase + ".KV5");
         if (replace)
             scripted().push("yes");
         ConvertConductivityFile();
     }},
    {"correct",
     [](const std::string& newBase, bool replace) {
         scripted().push(newBase + ".KV5");
         if (replace)
             scripted().push("yes");
         CorrectWrongSalinity();
     }},
    {"offsets",
     [](const std::string& newBase, bool) {
         // The dialog asks before it applies the offsets, and shows a
         // failure as below.
         std::string why;
         if (ApplyValueOffsets(testOffsets(), false, 0, MeasCount - 1, newBase, &why) == TOffsetResult::Failed)
             platform::showError("Could not write " + newBase + ".KV5\r" + why);
     }},
};

class NewNameWrite : public FileSetTest {
protected:
    // Every entry of the folder with its bytes; a folder shows as "<folder>".
    std::map<std::string, std::string> files() const
    {
        std::map<std::string, std::string> out;
        for (const auto& e : fs::directory_iterator(dir.path()))
            out[e.path().filename().string()] = e.is_directory() ? "<folder>" : kvtest::readFileBytes(e.path());
        return out;
    }

    // The open set as the program holds it.
    struct OpenSet {
        std::string base;
        TMeasFileHeader header;
        std::vector<TMeasRecord> records;
        bool operator==(const OpenSet& o) const
        {
            if (base != o.base || std::memcmp(&header, &o.header, sizeof header) != 0
                || records.size() != o.records.size())
                return false;
            for (std::size_t i = 0; i < records.size(); ++i)
                if (std::memcmp(&records[i], &o.records[i], sizeof records[i]) != 0)
                    return false;
            return true;
        }
    };
    static OpenSet openSet()
    {
        OpenSet s{MeasFileBase, MeasHeader, {}};
        for (int32_t i = 0; i < MeasCount; ++i)
            s.records.push_back(MeasRec(i));
        return s;
    }
};

// A two-series conductivity set with oxygen, turbidity on channel 1, an OS
// oxygen sensor on channel 2, positions and an .INI naming both channels,
// written as NEW by each command: every companion of NEW is its source's
// (with the offsets where the command adds them), and NEW opens again as the
// same two series with positions.
TEST_F(NewNameWrite, TheNewSetCarriesEveryCompanionOfItsSource)
{
    make({"carry"});
    const auto source = files();
    for (const Command& c : commands) {
        SCOPED_TRACE(c.name);
        for (const char* ext : {".KV5", ".OX2", ".OP2", ".GP2", ".RF2", ".INI"})
            fs::remove(dir / (std::string("NEW") + ext));
        resetPrompt();
        ASSERT_TRUE(open("CARRY"));
        c.run(base("NEW"), false);
        EXPECT_TRUE(shown().empty()) << shown()[0];
        EXPECT_EQ(MeasFileBase, base("NEW"));

        const bool offsets = std::string(c.name) == "offsets";
        const std::string src = source.at("CARRY.KV5");
        const std::string kv5 = bytes("NEW.KV5");
        ASSERT_EQ(kv5.size(), src.size());
        const int32_t mask = at<int32_t>(src, 6);
        EXPECT_EQ(at<int32_t>(kv5, 6), std::string(c.name) == "convert" ? (mask | smSal | smCond) : mask);
        if (std::string(c.name) != "correct") {
            // Salinity from the published PSS-78 equations: of the unchanged
            // conductivity at the temperature and pressure written.
            const std::vector<std::string> expected = lines(expectedText(
                {"salinity", dir.str(), "CARRY", offsets ? "0.1" : "0", offsets ? "-0.5" : "0"}));
            ASSERT_EQ(expected.size(), 8u);
            for (int p = 1; p <= 8; ++p) {
                const double sal = std::stod(expected[p - 1]);
                EXPECT_NEAR(field(kv5, p, kSal), sal, 1e-9) << "record " << p;
                EXPECT_EQ(field(kv5, p, kCond), field(src, p, kCond)) << "record " << p;
                EXPECT_DOUBLE_EQ(field(kv5, p, kTemp), field(src, p, kTemp) + (offsets ? 0.1 : 0.0)) << p;
                EXPECT_DOUBLE_EQ(field(kv5, p, kPress), field(src, p, kPress) - (offsets ? 0.5 : 0.0)) << p;
            }
        }

        const std::string ox = bytes("NEW.OX2"), op = bytes("NEW.OP2");
        if (offsets) {
            ASSERT_EQ(ox.size(), 32u);
            ASSERT_EQ(op.size(), 64u);
            for (int i = 0; i < 8; ++i) {
                EXPECT_EQ(at<float>(ox, 4 * i), 91.5f - float(i) + 1.5f) << i;
                EXPECT_EQ(at<float>(op, 8 * i), 0.25f * float(i) + 0.25f) << i;
                EXPECT_EQ(op.substr(8 * i + 4, 4), source.at("CARRY.OP2").substr(8 * i + 4, 4)) << i;
            }
        } else {
            EXPECT_EQ(ox, source.at("CARRY.OX2"));
            EXPECT_EQ(op, source.at("CARRY.OP2"));
        }
        EXPECT_EQ(bytes("NEW.GP2"), source.at("CARRY.GP2"));
        EXPECT_EQ(bytes("NEW.RF2"), source.at("CARRY.RF2"));
        EXPECT_EQ(bytes("NEW.INI"), source.at("CARRY.INI"));
        for (const auto& [name, content] : source)
            EXPECT_EQ(bytes(name), content) << name << ": the source is left alone";

        // The new set opens as its source did.
        ASSERT_TRUE(open("NEW"));
        EXPECT_EQ(MeasCount, 8);
        EXPECT_EQ(RefCount, 2);
        EXPECT_TRUE(HasPosFile);
        EXPECT_TRUE(HasOpt1 && HasOpt2 && Opt2IsRinko);
        ASSERT_NE(PosBlocks[0], nullptr);
        EXPECT_EQ(PosRec(7).Lat, 60.125 + 7 / 500.0);
        EXPECT_TRUE(shown().empty());
    }
}

// A file of the new set that cannot be written: a folder where one of its
// files should be, or a file-size limit as a full disk sets it. The set is
// written whole or not at all, and the user is told what failed; only the
// .INI copy may fail alone, with a warning.
TEST_F(NewNameWrite, AFileThatCannotBeWrittenIsToldAndNothingIsHalfWritten)
{
    make({"carry"});
    const std::string n = base("NEW");
    const struct Case {
        const char* obstacle;  // "NEW.<ext>" is a folder, or "limit": the file-size limit
        std::vector<std::string> told;
        bool written;  // the set is written (without its .INI)
    } cases[] = {
        {"NEW.RF2", {"Could not write " + n + ".KV5\rcannot write " + n + ".RF2: a folder has that name"}, false},
        {"NEW.GP2", {"Could not write " + n + ".KV5\rcannot write " + n + ".GP2: a folder has that name"}, false},
        {"NEW.OP2", {"Could not write " + n + ".KV5\rcannot write " + n + ".OP2: a folder has that name"}, false},
        {"limit", {"Could not write " + n + ".KV5\rcannot write " + n + ".KV5: File too large"}, false},
        {"NEW.INI",
         {"Could not copy " + base("CARRY.INI") + " to " + n + ".INI\rcannot write " + n
          + ".INI: a folder has that name\rThe channel headings and units were not copied."},
         true},
    };
    for (const Command& c : commands) {
        for (const Case& k : cases) {
            SCOPED_TRACE(std::string(c.name) + ", " + k.obstacle);
            for (const auto& e : files())
                if (e.first.rfind("NEW", 0) == 0)
                    fs::remove_all(dir / e.first);
            const bool limit = std::string(k.obstacle) == "limit";
            if (!limit)
                fs::create_directory(dir / k.obstacle);
            ASSERT_TRUE(open("CARRY"));
            resetPrompt();
            const OpenSet before = openSet();
            const auto filesBefore = files();

            {
                std::optional<kvtest::FileSizeLimit> full;
                if (limit)
                    full.emplace(400);  // below the 468 bytes of the .KV5
                c.run(n, false);
            }

            EXPECT_EQ(shown(), k.told);
            const auto after = files();
            if (!k.written) {
                EXPECT_EQ(after, filesBefore) << "no file written, moved or left behind";
                EXPECT_TRUE(openSet() == before) << "the open set is as it was";
                continue;
            }
            EXPECT_EQ(MeasFileBase, n);
            std::map<std::string, std::string> added;
            for (const auto& [name, content] : after)
                if (!filesBefore.count(name))
                    added[name] = content;
            for (const auto& [name, content] : filesBefore)
                EXPECT_EQ(after.at(name), content) << name;
            std::vector<std::string> names;
            for (const auto& a : added)
                names.push_back(a.first);
            EXPECT_EQ(names, (std::vector<std::string>{"NEW.GP2", "NEW.KV5", "NEW.OP2", "NEW.OX2", "NEW.RF2"}));
            EXPECT_EQ(added["NEW.GP2"], filesBefore.at("CARRY.GP2"));
            EXPECT_EQ(added["NEW.RF2"], filesBefore.at("CARRY.RF2"));
        }
    }
}

// A set written over an existing set of the same name takes its place with
// its own companions only: those of the replaced set that the new one does
// not have move to their backup names with the rest of the old set.
TEST_F(NewNameWrite, TheReplacedSetKeepsNothingOfItsOwnWithTheNewOne)
{
    make({"carry", "cond_only"});  // CAST1: a .KV5 alone, no oxygen, channels or positions
    for (const Command& c : commands) {
        SCOPED_TRACE(c.name);
        for (const auto& e : files())
            if (e.first.rfind("NEW", 0) == 0)
                fs::remove(dir / e.first);
        for (const char* ext : {".KV5", ".OX2", ".OP2", ".GP2", ".RF2", ".INI"})
            fs::copy_file(dir / (std::string("CARRY") + ext), dir / (std::string("NEW") + ext));
        const auto replaced = files();
        resetPrompt();
        ASSERT_TRUE(open("CAST1"));  // builds CAST1.RF2
        c.run(base("NEW"), true);
        ASSERT_EQ(MeasFileBase, base("NEW"));
        std::vector<std::string> names;
        for (const auto& e : files())
            if (e.first.rfind("NEW", 0) == 0)
                names.push_back(e.first);
        EXPECT_EQ(names, (std::vector<std::string>{"NEW.KV5", "NEW.RF2", "NEW.~GP2", "NEW.~INI", "NEW.~KV5",
                                                   "NEW.~OP2", "NEW.~OX2", "NEW.~RF2"}));
        EXPECT_EQ(bytes("NEW.RF2"), bytes("CAST1.RF2"));
        for (const char* ext : {"KV5", "OX2", "OP2", "GP2", "RF2", "INI"})
            EXPECT_EQ(bytes(std::string("NEW.~") + ext), replaced.at(std::string("NEW.") + ext)) << ext;

        ASSERT_TRUE(open("NEW"));
        EXPECT_FALSE(HasPosFile);
        EXPECT_FALSE(HasOptional);
        EXPECT_FALSE(HasOxygen);
        EXPECT_EQ(RefCount, 2);
    }
}

} // namespace
