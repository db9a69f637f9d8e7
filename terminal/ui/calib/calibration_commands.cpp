#include "terminal/ui/calib/calibration_commands.h"

#include <QAction>
#include <QMenu>

#include "terminal/ui/calib/cal_raw_dlg.h"
#include "terminal/ui/calib/recalc_dlg.h"
#include "terminal/ui/main_window.h"

namespace kvui {

void InstallCalibrationCommands(TForm1& form)
{
    QAction* calRaw = form.mnuUtil->addAction("&Calibration from RAW data...");
    calRaw->setObjectName("mnuCalRAW");
    QObject::connect(calRaw, &QAction::triggered, &form, [] {
        if (CalRawDlg)
            CalRawDlg->exec();
    });
    QAction* recalc = form.mnuUtil->addAction("&Recalculate calibration coefficients...");
    recalc->setObjectName("mnuRecalculateCal");
    QObject::connect(recalc, &QAction::triggered, &form, [&form] {
        if (!ReCalcDlg)
            return;
        ReCalcDlg->exec();
        form.RefreshViews();
    });
    form.mnuUtil->menuAction()->setVisible(true);
}

} // namespace kvui
