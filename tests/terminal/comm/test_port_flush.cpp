// The debug tool "Flush" against a simulated instrument that never answers:
// the probe opens the port at every rate with both framings, and the
// instrument link that was open before is open again afterwards.
#include <gtest/gtest.h>

#include "platform/clock.h"
#include "sim/simulator.h"
#include "terminal/comm/port_flush.h"
#include "terminal/comm/qr_obj_comm.h"

using namespace kvcomm;

TEST(PortFlush, StepsThroughEveryRateAndGivesTheLinkBack)
{
    platform::FakeWaiter clock;
    platform::setWaiter(&clock);
    {
        kvsim::Simulator sim;
        sim.startText("serial 9600 8N1\nstate asleep\n  key any\n", kvsim::Setup{kvsim::Transport::Memory, {}, {}});
        sim.mapTo(31);
        TQrObjComm link;
        link.SetPort(31);
        link.SetBaud(9600);
        link.SetParity('n');
        link.SetWlen(8);
        ASSERT_TRUE(link.Open());
        ASSERT_EQ(sim.host().opens, 1);

        FlushInstrumentPort(link);

        // Up to 11 rates x (8N1, 7E1), then the link itself again. (On the
        // fake clock a try can run out before its open, so fewer may show.)
        EXPECT_GE(sim.host().opens, 1 + 11 + 1);
        EXPECT_LE(sim.host().opens, 1 + 22 + 1);
        EXPECT_TRUE(link.IsOpen());
        EXPECT_EQ(sim.host().baud, 9600);
        link.Close();
        sim.stop();
    }
    platform::setWaiter(nullptr);

    const std::vector<uint32_t> bauds = {300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 76800, 115200};
    EXPECT_EQ(FlushBauds(), bauds);
}
