/*
 * Checks how the dump tracker follows a logger session from the lines and typed characters it is
 * fed. WatchDumpLine reads the handshake setting, the block size and the menu line, while
 * WatchDumpChar starts or ends the dump state. Each test sets the shared globals directly to reach
 * a state, then reads them back after each call.
 */
#include <gtest/gtest.h>

#include "terminal/data/dump_tracker.h"

using namespace kvdata;

namespace {

// The tracker's state lives in globals, so SetUp returns each one to its idle value before every
// test; without this, one test's dump state would carry into the next.
class DumpTrackerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        DumpActive = DumpArmed = HandshakeOn = NewerDumpProtocol = IridiumLinkUp = false;
        HandshakeBlockLines = 1;
        HandshakeLineCount = 0;
    }
    static void lines(std::initializer_list<const char*> ls)
    {
        for (const char* l : ls)
            WatchDumpLine(l);
    }
};

} // namespace

TEST_F(DumpTrackerTest, HandshakeAnnouncementAndBlockSize)
{
    lines({"Handshake: *", "Number of lines: 20"});
    EXPECT_TRUE(HandshakeOn);
    EXPECT_FALSE(NewerDumpProtocol);
    EXPECT_EQ(HandshakeBlockLines, 20);
    EXPECT_EQ(HandshakeLineCount, 0);

    HandshakeLineCount = 7;  // the receive loop counts
    lines({"-------- block ----"});
    EXPECT_EQ(HandshakeLineCount, 0);
    HandshakeLineCount = 3;
    // A block size that cannot be read falls back to 1, and both this line and a dashed block line
    // zero the line count.
    lines({"NUMBER OF LINES:   x  "});
    EXPECT_EQ(HandshakeBlockLines, 1);
    EXPECT_EQ(HandshakeLineCount, 0);

    // Switched off, the block size is left alone.
    lines({"handshake: no", "number of lines: 9"});
    EXPECT_FALSE(HandshakeOn);
    EXPECT_EQ(HandshakeBlockLines, 1);

    // Text may come before "Handshake:", and a line that also names mevo marks the newer protocol.
    lines({"mevo logger Handshake:  *  "});
    EXPECT_TRUE(HandshakeOn);
    EXPECT_TRUE(NewerDumpProtocol);
}

TEST_F(DumpTrackerTest, NewerProtocolStartsWithTheMenuLineAndTheCommand)
{
    lines({"MEVO Handshake: *", "F: Dump stored data to screen"});
    EXPECT_FALSE(DumpArmed);  // the menu line must begin the line
    lines({"Dump stored data to screen (F)"});
    EXPECT_TRUE(DumpArmed);
    WatchDumpChar('F');
    EXPECT_TRUE(DumpActive);
    EXPECT_FALSE(DumpArmed);

    // During the dump only its end or a repeated menu line count.
    lines({"handshake: no", "End of data"});
    // During a dump a handshake line is ignored, so HandshakeOn stays true.
    EXPECT_TRUE(HandshakeOn);
    EXPECT_FALSE(DumpActive);

    lines({"dump stored data to screen"});
    WatchDumpChar('x');  // another key disarms
    WatchDumpChar('F');
    EXPECT_FALSE(DumpActive);

    lines({"dump stored data to screen"});
    WatchDumpChar('F');
    ASSERT_TRUE(DumpActive);
    lines({"DUMP STORED DATA TO SCREEN"});
    EXPECT_FALSE(DumpActive);

    // Setting DumpActive directly shows that under the newer protocol any key other than the
    // command ends a running dump.
    DumpActive = true;
    WatchDumpChar('G');
    EXPECT_FALSE(DumpActive);
    DumpActive = true;
    WatchDumpChar('$');
    EXPECT_FALSE(DumpActive);
}

TEST_F(DumpTrackerTest, OlderProtocolOverSatelliteOrOrdinaryLinks)
{
    lines({"Handshake: *"});
    IridiumLinkUp = true;
    // Over the satellite link '*' starts the dump, other letters keep it, and 'E' ends it.
    WatchDumpChar('*');
    EXPECT_TRUE(DumpActive);
    WatchDumpChar('a');
    EXPECT_TRUE(DumpActive);
    WatchDumpChar('E');
    EXPECT_FALSE(DumpActive);
    WatchDumpChar('*');
    WatchDumpChar('$');
    EXPECT_FALSE(DumpActive);

    // Over an ordinary modem every character sent ends the dump state.
    IridiumLinkUp = false;
    DumpActive = true;
    WatchDumpChar('*');
    EXPECT_FALSE(DumpActive);
}
