// Stations removed or edited while a station is being read: the read's
// result stays with its own station, or is dropped when that station went.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "remote_fixture.h"

using namespace kvdata;
using namespace kvcomm;

namespace fs = std::filesystem;
using namespace remotetest;
using namespace remote;

namespace {

class StationListChanges : public ::testing::Test {
protected:
    kvtest::TempDir dir{"remote-changes"};
    std::unique_ptr<kvtest::ScriptServer> server;
    std::unique_ptr<Reader> r;

    void SetUp() override
    {
        fs::create_directories(dir / "www");
        kvtest::writeFileBytes(dir / "www" / "data.htm", "#Date - Time - Turb\r\n2024-05-10 10:28:00 3.4\r\n");
        for (const char* p : {"dcsdata.htm", "OX1data.htm", "OX2data.htm"})
            kvtest::writeFileBytes(dir / "www" / p, "<html>No data</html>\r\n");
        server = startScript({fixture("station_http_server.py"), (dir / "www").string(), (dir / "log").string()});
        r = std::make_unique<Reader>(dir.str());
        for (const char* name : {"A", "B", "C"})
            r->add(kTypeQ61, name, server->port()).StnActive = 0;
        r->read.Stations[1].StnActive = 1;  // B is the one due
    }
    // Finishes the read in progress, the clock standing still.
    void finish()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (r->read.ReadInProgress()) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            r->poll();
        }
    }
};

} // namespace

TEST_F(StationListChanges, RemovingAnEarlierStationKeepsTheReadWithItsStation)
{
    r->poll();
    ASSERT_EQ(r->read.StationBeingRead(), 1);
    r->read.RemoveStation(0);
    EXPECT_EQ(r->read.StationBeingRead(), 0);
    finish();
    ASSERT_EQ(r->read.Stations.size(), 2u);
    EXPECT_EQ(r->read.Stations[0].StnName, "B");
    EXPECT_EQ(r->read.Stations[0].ReadStatus, rsOK);
    EXPECT_EQ(r->read.Stations[1].StnLastRead, 0);  // C got nothing
}

TEST_F(StationListChanges, RemovingOrDiscardingTheStationBeingReadDropsItsRead)
{
    r->poll();
    ASSERT_EQ(r->read.StationBeingRead(), 1);
    r->read.RemoveStation(1);
    finish();
    ASSERT_EQ(r->read.Stations.size(), 2u);
    for (const auto& s : r->read.Stations) {
        EXPECT_EQ(s.StnLastRead, 0) << s.StnName;
        EXPECT_EQ(s.ReadStatus, rsNA) << s.StnName;
    }

    // An edit of the station being read drops its read the same way: the
    // station shows "NA" and is read afresh when due.
    r->read.Stations[1].StnActive = 1;  // C
    r->read.Stations[1].StnNextRead = 0;
    r->poll();
    ASSERT_EQ(r->read.StationBeingRead(), 1);
    r->read.DiscardRead();
    EXPECT_EQ(r->read.Stations[1].ReadStatus, rsNA);
    EXPECT_EQ(r->read.StationBeingRead(), -1);
    finish();
    EXPECT_EQ(r->read.Stations[1].StnLastRead, 0);
    r->now += 1.0 / 1440;
    r->readOnce();
    EXPECT_EQ(r->read.Stations[1].ReadStatus, rsOK);
}
