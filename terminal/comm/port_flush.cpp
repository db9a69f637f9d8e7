/*
 * Runs the flush: an open link is closed, one serial probe steps through FlushBauds on the link's
 * port until it finishes, and the link is opened again.
 */
#include "terminal/comm/port_flush.h"

#include "platform/clock.h"
#include "terminal/comm/qr_obj_comm.h"
#include "terminal/comm/ser_probe.h"

namespace kvcomm {

const std::vector<uint32_t>& FlushBauds()
{
    static const std::vector<uint32_t> bauds = {300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 76800, 115200};
    return bauds;
}

void FlushInstrumentPort(TQrObjComm& link)
{
    platform::Waiter& clock = platform::waiter();
    clock.sleepMs(100);
    // Remembered so that only a link that was open before the flush is reopened.
    const bool wasOpen = link.IsOpen();
    if (wasOpen)
        link.Close();
    {
        TthreadSerProbe probe(link.Port(), 3, 0, FlushBauds());
        probe.Resume();
        while (!probe.Finished()) {
            clock.pump();
            clock.sleepMs(100);
        }
        clock.sleepMs(200);
        if (!probe.Finished())
            probe.Terminate();
    }  // the probe's thread is joined and its link closed here
    if (wasOpen)
        link.Open();
}

} // namespace kvcomm
