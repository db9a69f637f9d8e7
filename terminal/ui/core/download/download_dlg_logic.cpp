/*
 * Turns the download dialog's tick, button and close events into calls on its TDownloadSession,
 * and each returns ResultDue. ResultDue holds the dialog open (mrNone) while the session is inside
 * a line or restarting. The starting_ flag marks a running Start so the tick stays out of the
 * session meanwhile.
 */
#include "terminal/ui/core/download/download_dlg_logic.h"

using namespace kvcomm;

namespace kvui {

int TDownloadDlgLogic::ResultDue() const
{
    // Between lines and not restarting: the session's stored ModalResult, which may itself be
    // mrNone.
    if (!Session.Idle || Session.Restarting)
        return mrNone;
    return Session.ModalResult;
}

int TDownloadDlgLogic::Tick()
{
    // A question opened from inside a line (a repair dialog, the save
    // dialog) holds the read-out: no restart and no link check meanwhile.
    if (!Session.Idle || starting_)
        return mrNone;
    Session.Timer1Timer();
    Session.CheckLink();
    return ResultDue();
}

int TDownloadDlgLogic::Stop()
{
    if (!Session.StopButtonsEnabled)
        return mrNone;
    Session.StopBtnClick();
    return ResultDue();
}

int TDownloadDlgLogic::Cancel()
{
    // Needs both flags, the same pair that View uses for CancelEnabled.
    if (!Session.StopButtonsEnabled || !Session.CancelEnabled)
        return mrNone;
    Session.CancelBtnClick();
    return ResultDue();
}

int TDownloadDlgLogic::Start()
{
    // A second Start while one runs is ignored.
    if (starting_)
        return mrNone;
    starting_ = true;
    Session.Paused = true;  // StartBtnClick lets the characters in again as it ends
    Session.StartBtnClick();
    // Cleared before ResultDue, so the tick works again after Start returns.
    starting_ = false;
    return ResultDue();
}

void TDownloadDlgLogic::AbortStart()
{
    if (starting_)
        Session.AbortWake();
}

int TDownloadDlgLogic::EndPosOk(const TGpsPanel& edits)
{
    Session.EndPosEdits = edits;
    Session.OkBtn3Click();
    return ResultDue();
}

int TDownloadDlgLogic::EndPosCancel()
{
    Session.CancelBtn3Click();
    return ResultDue();
}

void TDownloadDlgLogic::Closed()
{
    Session.FormClose();
    // Reading is cleared after FormClose has run.
    Session.Reading = false;
}

TDownloadDlgView TDownloadDlgLogic::View() const
{
    TDownloadDlgView v;
    v.Page = Session.Page;
    v.Action = Session.LabelAction;
    v.Read = Session.LabelRead;
    v.StopEnabled = Session.StopButtonsEnabled;
    v.CancelEnabled = Session.StopButtonsEnabled && Session.CancelEnabled;
    v.MgraphVisible = Session.MgraphVisible;
    return v;
}

} // namespace kvui
