// The live sonar output: what reaches the auxiliary link (a pseudo-terminal,
// or an in-memory line the test reads), the hold-back while the instrument
// link has a backlog, the S01 sentence around a live profile line, and the
// values of live terminal lines. Expected texts follow the format rules;
// checksums and psi values come from a few lines of Python.
#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <pty.h>
#include <thread>
#include <unistd.h>

#include "platform/memory_link.h"
#include "platform/serial.h"
#include "terminal/comm/sonar/sonar_output.h"
#include "terminal/data/meas_store.h"
#include "terminal/data/seawater.h"
#include "terminal/data/sensor_mask.h"
#include "support/wait.h"

using namespace kvdata;
using namespace kvcomm;

namespace {

constexpr double kMissing = -999;

void rawLink(TQrObjComm& link, int com)
{
    link.SetPort(static_cast<uint8_t>(com));
    link.SetBaud(9600);
    link.SetParity('n');
    link.SetWlen(8);
    link.SetXonXoff(false);
}

// The instrument link and the auxiliary link on in-memory lines.
class SonarOutput : public ::testing::Test {
protected:
    void SetUp() override
    {
        DepthMode = 0;
        inst = platform::addMemoryLink("sonar-inst");
        aux = platform::addMemoryLink("sonar-aux");
        platform::mapSerialPort(11, "mem:sonar-inst");
        platform::mapSerialPort(12, "mem:sonar-aux");
        rawLink(instComm, 11);
        rawLink(auxComm, 12);
        ASSERT_TRUE(instComm.Open());
        ASSERT_TRUE(auxComm.Open());
        out.InstComm = &instComm;
        out.AuxComm = &auxComm;
        out.Context = [] {
            TSonarLineContext c;
            c.SourceID = 3;
            c.DestID = 7;
            c.LocalTime = EncodeDate(2024, 3, 7) + EncodeTime(8, 5, 9, 0);
            c.UtcTime = EncodeDate(2024, 3, 7) + EncodeTime(8, 30, 45, 0);
            return c;
        };
    }
    void TearDown() override
    {
        instComm.Close();
        auxComm.Close();
        platform::mapSerialPort(11, "");
        platform::mapSerialPort(12, "");
        platform::removeMemoryLink("sonar-inst");
        platform::removeMemoryLink("sonar-aux");
    }

    std::shared_ptr<platform::MemoryLink> inst, aux;
    TQrObjComm instComm, auxComm;
    TSonarOutput out;
};

} // namespace

TEST_F(SonarOutput, LiveOutputIsHeldBackWhileTheInstrumentLinkHasABacklog)
{
    out.SonarFormat = slfMevoEcho;
    std::string text;
    const std::string echo = "N00012 S35.000 T+15.000 P0010.25 c1507.12\r\n";

    inst->peerSend(std::string(31, 'x'));
    out.SendSonarLine("12", text, 35.0, 42.914, 15.0, 10.25, 1507.12);
    EXPECT_EQ(text, "");
    EXPECT_EQ(aux->peerTake(), "") << "31 bytes waiting: nothing is sent";

    std::string drop;
    instComm.ReadText(drop);
    inst->peerSend(std::string(30, 'x'));
    out.SendSonarLine("12", text, 35.0, 42.914, 15.0, 10.25, 1507.12);
    EXPECT_EQ(text, echo);
    EXPECT_EQ(aux->peerTake(), echo) << "30 bytes waiting: sent";

    // The export's formatting sends nothing, backlog or not.
    out.FormatSonarLine("12", text, 35.0, 42.914, 15.0, 10.25, 1507.12);
    EXPECT_EQ(text, echo);
    EXPECT_EQ(aux->peerTake(), "");
}

// Live S01: the profile line in its sentence with UTC time, the GPS panel's
// position (or empty fields) and the checksum; the text stays the line.
TEST_F(SonarOutput, LiveS01WrapsTheProfileLine)
{
    out.SonarFormat = slfKongsbergS01;
    const std::string line = "10.25,1507.12,15.00,35.00,\r\n";
    const std::string head = "$SDS01,00000,0001,083045,07,03,2024," + line;
    const struct {
        bool used;
        TSonarPosition at;
        std::string sentence;
    } rows[] = {
        {true, {48 + 7.038 / 60, 11 + 31.0 / 60}, head + "4807.04,N,01131.00,E,,,MEVO*76\\\r\n"},
        {true, {-999, 11 + 31.0 / 60}, head + ",,01131.00,E,,,MEVO*19\\\r\n"},
        {false, {}, head + ",,,,,,MEVO*40\\\r\n"},
    };
    for (const auto& r : rows) {
        out.Position = [&r](TSonarPosition& p) {
            p = r.at;
            return r.used;
        };
        std::string text;
        out.SendSonarLine("", text, 35.0, 42.914, 15.0, 10.25, 1507.12);
        EXPECT_EQ(text, line);
        EXPECT_EQ(aux->peerTake(), r.sentence);
    }
    // A data line names the sensors after "MEVO-".
    std::string text;
    out.Position = nullptr;
    out.SendSonarLine("N0012 S35.0 T15.0 P10.25", text, 35.0, 42.914, 15.0, 10.25, 1507.12);
    EXPECT_NE(aux->peerTake().find(",,,,,,MEVO-S"), std::string::npos);
}

// The multibeam line carries the depth with the decimals of the depth column
// of the set being read: two for the first probe model, four for the others.
TEST_F(SonarOutput, LiveMultibeamDepthHasTheDepthColumnsDecimals)
{
    const TMeasFileHeader saved = MeasHeader;
    out.SonarFormat = slfSimrad1;
    const struct {
        uint8_t model;
        const char* sent;
    } rows[] = {
        {0, "*000012.35\r\n"},
        {1, "*000012.3456\r\n"},
        {5, "*000012.3456\r\n"},
    };
    for (const auto& r : rows) {
        MeasHeader = NewMeasFileHeader();
        MeasHeader.SensorMask = smSal | smTemp | smDepth;
        MeasHeader.ProbeModel = r.model;
        SetupParamDescriptors();
        std::string text;
        out.SendSonarLine("", text, 35.0, kMissing, 15.0, 12.3456, 1500.0);
        EXPECT_EQ(text, r.sent) << int(r.model);
        EXPECT_EQ(aux->peerTake(), r.sent) << int(r.model);
    }
    MeasHeader = saved;
    SetupParamDescriptors();
}

// Terminal lines: values are kept from line to line, salinity comes from
// conductivity when the line has none (42.914 mS/cm at 15 degC and 0 dbar
// is salinity 35 by definition), and an unreadable pressure or sound
// velocity sends nothing.
TEST_F(SonarOutput, TerminalLinesKeepTheirValues)
{
    out.SonarFormat = slfReson8125s;
    out.SonarFromTerminalLine("N0001 C42.914 T15.000 P0.000 c1500.00");
    EXPECT_EQ(aux->peerTake(), " 15.0000, 4.29140,   0.000,  35.0000, 1500.000\r\n");

    out.SonarFormat = slfDigiquartz;  // pressure in psi: 10 dbar x 1.450377
    const struct {
        const char* line;
        const char* sent;
    } rows[] = {
        {"N0002 T15.000 P10.000 c1500.00", "*0703014.5038\r\n"},
        {"N0003 T14.000", "*0703014.5038\r\n"},        // the pressure kept
        {"N0004 P023 T14.000", ""},                     // the placeholder "023"
        {"N0005 Pxyz", ""},                             // no number
        {"N0006 T14.000 P10.0 c023", ""},               // unreadable sound velocity
        {"xxN0007 P20.000", "*0703029.0075\r\n"},       // junk before the N
        {"P20.000 T3", "*0703029.0075\r\n"},            // a line of the P kind
    };
    for (const auto& r : rows) {
        out.SonarFromTerminalLine(r.line);
        EXPECT_EQ(aux->peerTake(), r.sent) << r.line;
    }
    EXPECT_EQ(out.TermT, 3.0);

    out.ClearTerminalValues();
    EXPECT_EQ(out.TermS, kMissing);
    EXPECT_EQ(out.TermSV, kMissing);
}

// The real line: the binary frame and an echo line reach the far end of a
// pseudo-terminal.
TEST(SonarOutputPty, LiveOutputReachesAnAuxiliaryPseudoTerminal)
{
    int master = -1, slave = -1;
    char name[256];
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    ::close(slave);
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    platform::mapSerialPort(13, name);
    TQrObjComm aux;
    rawLink(aux, 13);
    ASSERT_TRUE(aux.Open());

    TSonarOutput out;
    out.AuxComm = &aux;
    std::string text;
    out.SonarFormat = slfAtlasKrupp;
    out.SendSonarLine("", text, 35.0, kMissing, 15.0, 10.4, 1500.0);
    out.SonarFormat = slfMiniSvs2;
    out.SendSonarLine("", text, 35.0, kMissing, 15.0, 10.4, 999.5);
    const std::string expected = std::string("\x10\x02\xAA\x55\x2E\xE0\x00\x0A\x6B\x42\x10\x03", 12) + " 999.500 m/sec\r\n";

    std::string got;
    kvtest::waitUntil([&] { return got.size() >= expected.size(); },
                      [&] {
                          char buf[256];
                          const ssize_t n = ::read(master, buf, sizeof buf);
                          if (n > 0)
                              got.append(buf, size_t(n));
                          else
                              std::this_thread::sleep_for(std::chrono::milliseconds(2));
                      });
    EXPECT_EQ(got, expected);
    aux.Close();
    platform::mapSerialPort(13, "");
    ::close(master);
}
