/*
 * Shows the global OxygenUnit as a four-item radio group each time the dialog opens, and writes
 * the chosen item back only when OK is clicked. OxygenUnitItem and OxygenUnitOfItem convert
 * between the unit and the item index.
 */
#include "terminal/ui/options/ox_unit_dlg.h"

#include <QPushButton>
#include <QVBoxLayout>

#include "terminal/data/seawater.h"
#include "terminal/ui/core/options/option_logic.h"
#include "terminal/ui/dialog_buttons.h"

using namespace kvdata;

namespace kvui {

FormVar<TdlgOxUnit> dlgOxUnit;

TdlgOxUnit::TdlgOxUnit(QWidget* owner) : TStartupForm(owner)
{
    setObjectName("dlgOxUnit");
    setWindowTitle("Oxygen unit");
}

void TdlgOxUnit::BuildContents()
{
    auto* lay = new QVBoxLayout(this);
    RadioGroup1 = new TRadioGroup("Oxygen unit", {"mg/l", "ml/l", QString::fromUtf8("µmol/l"), QString::fromUtf8("µmol/kg")}, this);
    RadioGroup1->setObjectName("RadioGroup1");
    lay->addWidget(RadioGroup1);
    const OkCancelButtons b = AddOkCancel(*this, *lay);
    connect(b.ok, &QPushButton::clicked, this, [this] { OKBtnClick(); });
}

void TdlgOxUnit::showEvent(QShowEvent* e)
{
    // FormShow runs before the base showEvent, so the stored unit is checked before the dialog
    // appears, and a choice left by an earlier cancelled showing is discarded.
    FormShow();
    QDialog::showEvent(e);
}

void TdlgOxUnit::FormShow() { RadioGroup1->SetItemIndex(OxygenUnitItem(OxygenUnit)); }

void TdlgOxUnit::OKBtnClick()
{
    // With no item checked, ItemIndex gives -1, and that value goes to OxygenUnitOfItem unchanged.
    OxygenUnit = OxygenUnitOfItem(RadioGroup1->ItemIndex());
    accept();
}

} // namespace kvui
