#include "terminal/ui/calib/calibration_commands.h"

#include <QAction>
#include <QMenu>

#include "terminal/ui/calib/cal_raw_dlg.h"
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
    form.mnuUtil->menuAction()->setVisible(true);
}

} // namespace kvui
