// NMEA GPS input: the sentences the GPS panel follows, against published
// example sentences (their checksums as published; the others worked out
// with a few lines of Python), what is ignored, and the assembly of sentences
// from the auxiliary link, also over an in-memory line.
#include <gtest/gtest.h>

#include <optional>

#include "platform/memory_link.h"
#include "platform/serial.h"
#include "platform/trace.h"
#include "terminal/comm/gps/gps_sentence.h"

using namespace kvcomm;

// Failures show the six texts.
void PrintTo(const TGpsPosition& p, std::ostream* os)
{
    *os << p.LatDeg << " " << p.LatMin << " " << p.LatNS << " / " << p.LonDeg << " " << p.LonMin << " " << p.LonEW;
}

namespace {

TGpsPosition pos(const char* latDeg, const char* latMin, const char* ns, const char* lonDeg, const char* lonMin,
                 const char* ew)
{
    return TGpsPosition{latDeg, latMin, ns, lonDeg, lonMin, ew};
}

} // namespace

TEST(GpsSentence, ShowsTheChosenSentenceAndIgnoresTheRest)
{
    const TGpsPosition munich = pos("48", "7.0380", "N", "11", "31.0000", "E");
    const struct {
        const char* header;
        const char* line;
        std::optional<TGpsPosition> shown;
    } rows[] = {
        {"GPGGA", "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47", munich},
        // Fix quality 0: no fix.
        {"GPGGA", "$GPGGA,123519,4807.038,N,01131.000,E,0,08,0.9,545.4,M,46.9,M,,*46", std::nullopt},
        // The same kind from another talker.
        {"GPGGA", "$GNGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*59", munich},
        // A checksum that does not match; one that is not hexadecimal.
        {"GPGGA", "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*48", std::nullopt},
        {"GPGGA", "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*G7", std::nullopt},
        // A line end after the checksum is no part of it.
        {"GPGGA", "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\n", munich},
        {"GPGGA", "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n", munich},
        {"GPGGA", "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\n\r", munich},
        // Without a checksum the sentence stands.
        {"GPGGA", "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,", munich},
        // A missing latitude; a sentence cut short.
        {"GPGGA", "$GPGGA,123519,,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*59", std::nullopt},
        {"GPGGA", "$GPGGA,123519,4807.038,N", std::nullopt},
        // Out of range: 61 minutes, 91 degrees, hemisphere X, 181 degrees, a sign.
        {"GPGGA", "$GPGGA,123519,4861.000,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*4C", std::nullopt},
        {"GPGGA", "$GPGGA,123519,9100.000,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*4F", std::nullopt},
        {"GPGGA", "$GPGGA,123519,4807.038,X,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*51", std::nullopt},
        {"GPGGA", "$GPGGA,123519,4807.038,S,18100.000,W,1,08,0.9,545.4,M,46.9,M,,*42", std::nullopt},
        {"GPGGA", "$GPGGA,123519,-4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*6A", std::nullopt},
        // Just inside the range, southern and western.
        {"GPGGA", "$GPGGA,123519,4807.038,S,17959.999,W,2,08,0.9,545.4,M,46.9,M,,*43",
         pos("48", "7.0380", "S", "179", "59.9990", "W")},
        // Minutes that round to 60.0000 are the next whole degree (a field
        // is read to its tenth character).
        {"GPGGA", "$GPGGA,1,8959.99999,N,01131.000,E,1", pos("90", "0.0000", "N", "11", "31.0000", "E")},
        {"GPGGA", "$GPGGA,1,4759.99999,S,1759.99999,W,1", pos("48", "0.0000", "S", "18", "0.0000", "W")},
        {"GPGGA", "$GPGGA,1,4859.99994,N,1159.99996,E,1", pos("48", "59.9999", "N", "12", "0.0000", "E")},
        // RMC: status A gives the position, V nothing.
        {"GPRMC", "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A", munich},
        {"GPRMC", "$GPRMC,123519,V,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*7D", std::nullopt},
        // GLL, with the status before a trailing comma or right before the checksum;
        // the list's header PGGLL takes it from any talker.
        {"GPGLL", "$GPGLL,4916.45,N,12311.12,W,225444,A,*1D", pos("49", "16.4500", "N", "123", "11.1200", "W")},
        {"PGGLL", "$GPGLL,4916.45,N,12311.12,W,225444,A*31", pos("49", "16.4500", "N", "123", "11.1200", "W")},
        // Another sentence kind, or another header kind, changes nothing.
        {"GPGGA", "$GPGSV,3,1,11,03,03,111,00,04,15,270,00,06,01,010,00,13,06,292,00*74", std::nullopt},
        {"GPGGA", "GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47", std::nullopt},
        {"GPZDA", "$GPZDA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47", std::nullopt},
    };
    for (const auto& r : rows)
        EXPECT_EQ(ParseGpsSentence(r.line, r.header), r.shown) << r.header << " " << r.line;
}

TEST(GpsSentence, EachKindOfRejectionIsTracedOnce)
{
    ResetGpsRejectionTraces();
    std::vector<std::string> lines;
    const int sink = platform::addTraceSink([&lines](const std::string& l) { lines.push_back(l); });
    for (int i = 0; i < 3; ++i) {
        ParseGpsSentence("$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*48", "GPGGA");
        ParseGpsSentence("$GPGGA,123519,4861.000,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*4C", "GPGGA");
    }
    platform::removeTraceSink(sink);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("checksum"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("out of range"), std::string::npos) << lines[1];
}

TEST(GpsSentence, SentencesAreTakenFromTheAuxiliaryText)
{
    std::string buffer = "noise$GPGGA,1,2";
    EXPECT_TRUE(TakeGpsSentences(buffer, "GPGGA").empty());
    EXPECT_EQ(buffer, "$GPGGA,1,2") << "the character before the header is kept";
    buffer += ",3\r\n$GPGGA,4\r\n$GPG";
    EXPECT_EQ(TakeGpsSentences(buffer, "GPGGA"), (std::vector<std::string>{"$GPGGA,1,2,3", "$GPGGA,4"}));
    EXPECT_EQ(buffer, "\n$GPG") << "a header cut between two reads survives";
    buffer += "GA,5\r";
    EXPECT_EQ(TakeGpsSentences(buffer, "GPGGA"), (std::vector<std::string>{"$GPGGA,5"}));

    std::string junk = "0123456789";
    EXPECT_TRUE(TakeGpsSentences(junk, "GPGGA").empty());
    EXPECT_EQ(junk, "456789");
}

// A read that begins with the header (its "$" came with the read before)
// starts no sentence; the sentences behind it are taken all the same, and
// alike whether the text came in one read or a character at a time.
TEST(GpsSentence, AReadBeginningWithTheHeaderKeepsTheSentencesBehindIt)
{
    const std::string munich = "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47";
    const struct {
        std::string text;
        std::vector<std::string> sentences;
    } rows[] = {
        {"GPGGA,1\r$GPGGA,4807.038,N,01131.000,E,1\r", {"$GPGGA,4807.038,N,01131.000,E,1"}},
        {"GPGGA,1\r" + munich + "\r\n" + munich + "\r", {munich, munich}},
        {"GPGGA,1,GPGGA,2\r", {",GPGGA,2"}},
        {"GPGGA,123519,4807.038,N\r", {}},
    };
    for (const auto& r : rows) {
        std::string whole;
        EXPECT_EQ(TakeGpsSentences(whole = r.text, "GPGGA"), r.sentences) << r.text;
        std::string buffer;
        std::vector<std::string> bytewise;
        for (char c : r.text) {
            buffer += c;
            for (auto& s : TakeGpsSentences(buffer, "GPGGA"))
                bytewise.push_back(s);
        }
        EXPECT_EQ(bytewise, r.sentences) << r.text;
    }
}

// A sentence split across two reads of the auxiliary link is shown once the
// CR arrives; text piling up without a sentence is dropped.
TEST(GpsSentence, AuxiliaryLinkReadsAcrossSplits)
{
    auto link = platform::addMemoryLink("gps-aux");
    platform::mapSerialPort(9, "mem:gps-aux");
    TQrObjComm aux;
    aux.SetPort(9);
    ASSERT_TRUE(aux.Open());
    std::vector<std::string> got;
    const auto collect = [&got](const std::string& s) { got.push_back(s); };
    std::string buffer;
    const std::string sentence = "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47";

    link->peerSend("\r\n" + sentence.substr(0, 30));
    ReadGpsFromAux(aux, buffer, "GPGGA", collect);
    EXPECT_TRUE(got.empty());
    link->peerSend(sentence.substr(30) + "\r\n");
    ReadGpsFromAux(aux, buffer, "GPGGA", collect);
    ASSERT_EQ(got, std::vector<std::string>{sentence});
    EXPECT_EQ(ParseGpsSentence(got[0], "GPGGA"), pos("48", "7.0380", "N", "11", "31.0000", "E"));

    // 200 characters without a header: only a header's length is kept.
    link->peerSend(std::string(200, 'x'));
    ReadGpsFromAux(aux, buffer, "GPGGA", collect);
    EXPECT_LE(buffer.size(), GpsBufferLimit);

    // A sentence that never ends is dropped at the next read, "$" and all;
    // the next read then begins with a header and still gives its sentence.
    got.clear();
    link->peerSend("$GPGGA," + std::string(160, '9') + "$");
    ReadGpsFromAux(aux, buffer, "GPGGA", collect);
    EXPECT_TRUE(got.empty());
    link->peerSend("GPGGA,1\r" + sentence + "\r\n");
    ReadGpsFromAux(aux, buffer, "GPGGA", collect);
    ASSERT_EQ(got, std::vector<std::string>{sentence});
    aux.Close();
    platform::mapSerialPort(9, "");
    platform::removeMemoryLink("gps-aux");
}
