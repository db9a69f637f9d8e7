#include "terminal/ui/export_date_time_dlg.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "terminal/data/std_tables.h"
#include "terminal/ui/main_window.h"

using namespace kvdata;

namespace kvui {

FormVar<TdlgExportDateTime> dlgExportDateTime;

TdlgExportDateTime::TdlgExportDateTime(QWidget* owner) : TStartupForm(owner)
{
    setObjectName("TdlgExportDateTime");
    setWindowTitle(QString::fromUtf8(TdlgExportDateTimeLogic::Caption));
}

void TdlgExportDateTime::BuildContents()
{
    auto* lay = new QVBoxLayout(this);
    rgLocale = new QGroupBox(this);
    rgLocale->setObjectName("rgLocale");
    auto* items = new QVBoxLayout(rgLocale);
    rgLocaleItems = new QButtonGroup(this);
    for (int i = 0; i < 3; ++i) {
        rgLocaleButtons[i] = new QRadioButton(QString::fromUtf8(TdlgExportDateTimeLogic::Items[i]), rgLocale);
        rgLocaleItems->addButton(rgLocaleButtons[i], i);
        items->addWidget(rgLocaleButtons[i]);
    }
    lay->addWidget(rgLocale);
    auto* buttons = new QDialogButtonBox(this);
    OKBtn = buttons->addButton("OK", QDialogButtonBox::AcceptRole);
    CancelBtn = buttons->addButton("Cancel", QDialogButtonBox::RejectRole);
    OKBtn->setDefault(true);
    lay->addWidget(buttons);
    connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

void TdlgExportDateTime::FormShow()
{
    logic.FormShow();
    rgLocaleButtons[logic.ItemIndex]->setChecked(true);
}

void TdlgExportDateTime::OKBtnClick()
{
    const int checked = rgLocaleItems->checkedId();
    logic.ItemIndex = checked >= 0 ? checked : 0;
    logic.OKBtnClick();
    // The main window writes the choice back with its settings.
    if (Form1)
        Form1->core.Settings.ExportLocale = ExportDateTimeFormat;
    accept();
}

void TdlgExportDateTime::showEvent(QShowEvent* e)
{
    FormShow();
    QDialog::showEvent(e);
}

} // namespace kvui
