/*
 * Carries out a Download or Log click in a fixed order: guard, close the multigraph, prepare the
 * session, optional communication-unit step, modal dialog, guard again, then follow-up. Returns
 * the dialog's result, or mrNone when a guard or the Lx350 step ended the click first.
 */
#include "terminal/ui/core/download/download_command.h"

#include "terminal/comm/disk_refresh_guard.h"
#include "terminal/comm/download_session.h"
#include "terminal/comm/qr_obj_comm.h"
#include "terminal/data/globals.h"
#include "terminal/data/sel_stats.h"
#include "terminal/data/selection.h"

using namespace kvdata;
using namespace kvcomm;

namespace kvui {

int RunDownloadCommand(const TDownloadCommandPeers& p, bool logButton)
{
    if (!GuardDownloadClick(!logButton))
        return mrNone;
    if (p.CloseMultigraph)
        p.CloseMultigraph();
    if (p.Session) {
        p.Session->LogMode = logButton;
        p.Session->SaveToFile = true;
        p.Session->FileImport = false;
    }
    if (p.DownloadLx350 && !p.DownloadLx350())
        return mrNone;
    const int result = p.ShowDialog ? p.ShowDialog() : mrCancel;

    // When this guard answers true, the result is returned without the ESC or the series
    // follow-up.
    if (GuardAfterDownload())
        return result;
    if (result == mrCancel) {
        if (p.InstComm)
            p.InstComm->WriteText(std::string(1, '\x1b'));
    } else if (RecordsLoaded) {
        // Selects series 1 of the new set. Statistics are computed both before and after
        // SeriesLoaded.
        SelSeries = 1;
        NySerie(ReadMask0Depth());
        ComputeSelectionStats();
        if (p.SeriesLoaded)
            p.SeriesLoaded();
        ComputeSelectionStats();
        if (p.RefreshViews)
            p.RefreshViews();
    }
    return result;
}

} // namespace kvui
