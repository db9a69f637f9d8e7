#include "terminal/ui/export_commands.h"

#include <QAction>
#include <QLabel>
#include <QMenu>

#include <memory>

#include "terminal/data/std_tables.h"
#include "terminal/export/folder_export.h"
#include "terminal/ui/core/batch_export.h"
#include "terminal/ui/export/export_menu.h"
#include "terminal/ui/export_date_time_dlg.h"
#include "terminal/ui/main_window.h"

using namespace kvdata;

namespace kvui {

namespace {

const char kDateTimeFormatItem[] = "Select export file date/time format";

void addDateTimeFormatItem(TForm1& form)
{
    for (QAction* a : form.mnuDisplay->actions())
        if (a->text() == QString::fromUtf8(kDateTimeFormatItem))
            return;
    QAction* item = form.mnuDisplay->addAction(QString::fromUtf8(kDateTimeFormatItem));
    item->setObjectName("Exportfiledatetimeformat1");
    QObject::connect(item, &QAction::triggered, &form, [] {
        if (dlgExportDateTime)
            dlgExportDateTime->exec();
    });
}

} // namespace

void CloseSeriesFile(TForm1& form)
{
    ForgetOpenSet();
    form.ListTopRow = -1;
    form.SetPage(3);
    form.UpdateMenus();
    form.Panel5->hide();
    form.RefreshViews();
}

void InstallExportCommands(TForm1& form)
{
    ExportDateTimeFormat = form.core.Settings.ExportLocale;

    TForm1* f = &form;
    ExportViews.SeriesLoaded = [f] {
        if (f->commands.seriesLoaded)
            f->commands.seriesLoaded();
    };
    ExportViews.RefreshViews = [f] { f->RefreshViews(); };
    ExportViews.SetStatusText = [f](const std::string& text) {
        f->SetStatusText(text);
        f->StatusPanel0->repaint();  // the running count shows while the export works
    };
    QObject::connect(&form, &QObject::destroyed, [] { ExportViews = TExportViews{}; });

    if (!form.commands.closeSeriesFile)
        form.commands.closeSeriesFile = [f] { CloseSeriesFile(*f); };

    auto check = std::make_shared<BatchExportCheck>(
        form.commandLine, StartFolder(),
        BatchExportWindow{[f] {
                              if (f->commands.closeSeriesFile)
                                  f->commands.closeSeriesFile();
                          },
                          [f](const std::string& text) { f->SetStatusText(text); }});
    form.commands.batchExportCheck = [check] { (*check)(); };

    addDateTimeFormatItem(form);
    InstallExportMenus(form);
}

} // namespace kvui
