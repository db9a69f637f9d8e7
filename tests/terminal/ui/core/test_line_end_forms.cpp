// Every reader of outside text on the import and GPS paths reads a text the
// same whatever its line ends: CR LF, LF, CR, LF CR or CR CR LF, with or
// without a line end after the last line, and with or without a UTF-8 byte
// order mark in front. Each reader's CR LF form is checked
// against values worked out by hand from the file (or, for a dump, against the
// set its fixture script builds with struct); every other form must give
// exactly what the CR LF form gives: the result, the header and sensors, the
// records, the set's files byte for byte, the messages, the positions shown.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <iomanip>
#include <sstream>

#include "platform/lines.h"
#include "platform/memory_link.h"
#include "platform/prompt.h"
#include "platform/serial.h"
#include "support/line_ends.h"
#include "support/temp_dir.h"
#include "terminal/comm/download_session.h"
#include "terminal/comm/gps/gps_sentence.h"
#include "terminal/data/globals.h"
#include "terminal/data/meas_store.h"
#include "terminal/data/sensor_mask.h"
#include "terminal/data/series_table.h"
#include "terminal/ui/core/commands/main_commands.h"
#include "terminal/ui/core/import/text_import.h"

using namespace kvdata;
using namespace kvcomm;
using namespace kvui;
namespace fs = std::filesystem;

namespace {

platform::ScriptedPrompt& scripted() { return dynamic_cast<platform::ScriptedPrompt&>(platform::prompt()); }

// What a reader made of a text: a readable summary, and the bytes of the set
// it wrote (compared apart, so that a failure prints the summary only).
struct Outcome {
    std::string summary;
    std::string files;
    bool operator==(const Outcome&) const = default;
};

std::string fixed(double v, int decimals)
{
    std::ostringstream o;
    o << std::fixed << std::setprecision(decimals) << v;
    return o.str();
}

std::string two(int v) { return (v < 10 ? "0" : "") + std::to_string(v); }

// One record as "N1 12-03-04 10:00:00 i10 S34.00000 C40.20000 T12.30000 P1.00000 c1500.00000".
std::string recordText(const TMeasRecord& r)
{
    return "N" + std::to_string(r.MeasNo) + " " + two(r.Year) + "-" + two(r.Month) + "-" + two(r.Day) + " " +
           two(r.Hour) + ":" + two(r.Min) + ":" + two(r.Sec) + " i" + std::to_string(r.Interval) + " S" +
           fixed(r.Sal, 5) + " C" + fixed(r.Cond, 5) + " T" + fixed(r.Temp, 5) + " P" + fixed(r.Press, 5) + " c" +
           fixed(r.SoundVel, 5);
}

const char* resultName(TImportResult r)
{
    switch (r) {
    case TImportResult::Saved: return "saved";
    case TImportResult::NotSaved: return "not saved";
    case TImportResult::Refused: return "refused";
    case TImportResult::Failed: return "failed";
    default: return "other";
    }
}

class LineEndForms : public ::testing::Test {
protected:
    void SetUp() override
    {
        scripted().clear();
        scripted().messages.clear();
        scripted().lenient = true;  // messages are only recorded
    }
    void TearDown() override
    {
        scripted().clear();
        scripted().lenient = false;
        FreeMeasStore();
        MeasCount = 0;
        RefCount = 0;
        MeasFileBase.clear();
        RecordsLoaded = RefTableLoaded = SetShown = SelectionValid = false;
    }

    // File > Import of the text: the import's result, the instrument, the
    // sensors, the records left in the store, the messages shown and the
    // set's files.
    Outcome import(const std::string& text)
    {
        FreeMeasStore();
        MeasCount = 0;
        RefCount = 0;
        MeasFileBase.clear();
        UseGpsPos = false;
        MeasHeader = NewMeasFileHeader();
        RecordsLoaded = RefTableLoaded = SetShown = SelectionValid = false;
        for (const char* ext : {".KV5", ".RF2", ".INI", ".OX2"})
            fs::remove(dir / (std::string("set") + ext));
        const fs::path file = dir / "import.txt";
        kvtest::writeFileBytes(file, text);
        scripted().clear();
        scripted().messages.clear();
        scripted().push((dir / "set.KV5").string());

        TDownloadSession s;
        TTextImportPeers peers;
        peers.Session = &s;
        const TImportResult result = ImportTextFile(peers, file.string());
        s.FormClose();

        Outcome o;
        o.summary = std::string(resultName(result)) + "; instrument " + std::to_string(MeasHeader.InstrumentNo) +
                    "; sensors " + SensorMaskToText(MeasHeader.SensorMask, 0, false) + "; records:";
        for (int32_t i = 0; RecordsLoaded && i < MeasCount; ++i)
            o.summary += "\n  " + recordText(MeasRec(i));
        for (const auto& m : scripted().messages)
            o.summary += "\n  message: " + m.text;
        o.files = kvtest::readFileBytes(dir / "set.KV5") + "|" + kvtest::readFileBytes(dir / "set.RF2");
        return o;
    }

    kvtest::TempDir dir{"line-ends"};
};

// The positions the GPS panel would show, in order, as text.
std::string positionsText(const std::vector<std::string>& sentences)
{
    std::string t;
    for (const std::string& s : sentences)
        if (const auto p = ParseGpsSentence(s, "GPGGA"))
            t += "[" + p->LatDeg + " " + p->LatMin + " " + p->LatNS + " " + p->LonDeg + " " + p->LonMin + " " +
                 p->LonEW + "]";
    return t;
}

// The auxiliary link, the text sent in pieces of `piece` bytes with a read
// of the GPS step after each, so that sentences and their line ends are cut
// between reads. A sentence is taken once its line end has come: on a link
// the line end of a text without one comes later, and is sent last.
std::string gpsFromAux(const std::string& text, std::size_t piece)
{
    auto link = platform::addMemoryLink("line-ends-gps");
    platform::mapSerialPort(19, "mem:line-ends-gps");
    TQrObjComm aux;
    aux.SetPort(19);
    std::vector<std::string> sentences;
    std::string buffer;
    if (aux.Open()) {
        const auto read = [&] {
            ReadGpsFromAux(aux, buffer, "GPGGA", [&](const std::string& s) { sentences.push_back(s); });
        };
        for (std::size_t at = 0; at < text.size(); at += piece) {
            link->peerSend(text.substr(at, piece));
            read();
        }
        if (!platform::isLineEndChar(text.back())) {
            link->peerSend("\r\n");
            read();
        }
        aux.Close();
    }
    platform::mapSerialPort(19, "");
    platform::removeMemoryLink("line-ends-gps");
    return positionsText(sentences);
}

} // namespace

TEST_F(LineEndForms, EveryReaderReadsEveryFormAsItsCrLfForm)
{
    kvtest::TempDir golden("line-ends-golden");
    const std::string cmd = "/usr/bin/python3 " +
                            (kvtest::sourceDir() / "tests/terminal/comm/fixtures/make_download_golden.py").string() +
                            " " + golden.str();
    ASSERT_EQ(std::system(cmd.c_str()), 0);

    const std::string munich = "[48 7.0380 N 11 31.0000 E]";
    const std::string southWest = "[48 7.0380 S 179 59.9990 W]";
    const std::string gpsText = "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n"
                                "$GPGSV,3,1,11,03,03,111,00,04,15,270,00,06,01,010,00,13,06,292,00*74\r\n"
                                "$GPGGA,123519,4807.038,S,17959.999,W,2,08,0.9,545.4,M,46.9,M,,*43\r\n";

    const struct {
        const char* reader;
        std::string crlfText;
        std::function<Outcome(const std::string&)> read;
        std::function<void(const Outcome&)> checkCrLf;
    } readers[] = {
        {"captured dump", kvtest::readFileBytes(golden / "sctdc.dump"),
         [this](const std::string& t) { return import(t); },
         [&](const Outcome& o) {
             EXPECT_EQ(o.files,
                       kvtest::readFileBytes(golden / "sctdc.KV5") + "|" + kvtest::readFileBytes(golden / "sctdc.RF2"));
         }},
        // The sensors come from the first data line (S, C, T, P for depth,
        // c); the salinity is the file's, not one computed from C, T and P.
        {"channel file",
         "Station no: 12\r\nStation name: Fjord\r\nCH1 KV500 Ser.No. 1234\r\n"
         "Date 12-03-04 Time 10:00:00 Interval 10S\r\n"
         "CH1 N0040 S34.000 C40.200 T12.30 P1.00 c1500.00\r\n"
         "Date 12-03-04 Time 10:00:10 Interval 10S\r\n"
         "CH1 N0041 S34.100 C40.300 T12.20 P2.00 c1500.50\r\n",
         [this](const std::string& t) { return import(t); },
         [](const Outcome& o) {
             EXPECT_EQ(o.summary, "saved; instrument 1234; sensors SCTDc; records:\n"
                                  "  N1 12-03-04 10:00:00 i10 S34.00000 C40.20000 T12.30000 P1.00000 c1500.00000\n"
                                  "  N2 12-03-04 10:00:10 i0 S34.10000 C40.30000 T12.20000 P2.00000 c1500.50000");
         }},
        // Pressure only, records 0.2 s apart from the header's time.
        {"burst file, KV500",
         "Burst data from MEVO instrument\r\nKV500 Decibar:20121105-134500;3\r\nP 12.5\r\nP1.25\r\n",
         [this](const std::string& t) { return import(t); },
         [](const Outcome& o) {
             EXPECT_EQ(o.summary, "saved; instrument 3; sensors D; records:\n"
                                  "  N1 12-11-05 13:45:00 i0 S-999.00000 C-999.00000 T0.00000 P12.50000 c-999.00000\n"
                                  "  N2 12-11-05 13:45:00 i0 S-999.00000 C-999.00000 T0.00000 P1.25000 c-999.00000");
         }},
        // PSI: 14.5 x 0.6893 = 9.99485 and 29 x 0.6893 = 19.9897 dbar.
        {"burst file, Digi",
         "Burst data from MEVO instrument\r\nDigi PSI:20121105-134500;3\r\n*0001 14.5\r\n*0002 29\r\n",
         [this](const std::string& t) { return import(t); },
         [](const Outcome& o) {
             EXPECT_EQ(o.summary, "saved; instrument 3; sensors D; records:\n"
                                  "  N1 12-11-05 13:45:00 i0 S-999.00000 C-999.00000 T0.00000 P9.99485 c-999.00000\n"
                                  "  N2 12-11-05 13:45:00 i0 S-999.00000 C-999.00000 T0.00000 P19.98970 c-999.00000");
         }},
        // The chosen sentence from the auxiliary link, read whole, in pieces
        // of 7 bytes and a byte at a time.
        {"GPS on the auxiliary link", gpsText,
         [](const std::string& t) {
             return Outcome{"whole " + gpsFromAux(t, t.size()) + ", in pieces " + gpsFromAux(t, 7) +
                                ", byte by byte " + gpsFromAux(t, 1),
                            ""};
         },
         [&](const Outcome& o) {
             const std::string both = munich + southWest;
             EXPECT_EQ(o.summary, "whole " + both + ", in pieces " + both + ", byte by byte " + both);
         }},
        {"GPS datagram", gpsText,
         [](const std::string& t) { return Outcome{positionsText(GpsDatagramLines(t, "$GPGGA")), ""}; },
         [&](const Outcome& o) { EXPECT_EQ(o.summary, munich + southWest); }},
    };

    for (const auto& r : readers) {
        SCOPED_TRACE(r.reader);
        std::vector<kvtest::LineEndForm> forms = kvtest::lineEndForms(r.crlfText);
        ASSERT_EQ(forms.front().name, "CR LF");
        // The file as a Windows editor saves it, a byte order mark in front.
        forms.push_back({"CR LF after a byte order mark", "\xEF\xBB\xBF" + forms.front().text});
        const Outcome crlf = r.read(forms.front().text);
        r.checkCrLf(crlf);
        for (const auto& f : forms) {
            SCOPED_TRACE(f.name);
            const Outcome o = r.read(f.text);
            EXPECT_EQ(o.summary, crlf.summary);
            EXPECT_TRUE(o.files == crlf.files) << "the set's files differ from those of the CR LF form";
        }
    }
}
