/*
 * Maps the global TurbidityUnitNTU flag to a two-item radio group: item 0 is FTU and item 1 is
 * NTU. The flag is shown on every opening and written back only on OK.
 */
#include "terminal/ui/options/turb_unit_dlg.h"

#include <QPushButton>
#include <QVBoxLayout>

#include "terminal/data/sensor_mask.h"
#include "terminal/ui/dialog_buttons.h"

using namespace kvdata;

namespace kvui {

FormVar<TdlgTurbUnit> dlgTurbUnit;

TdlgTurbUnit::TdlgTurbUnit(QWidget* owner) : TStartupForm(owner)
{
    setObjectName("dlgTurbUnit");
    setWindowTitle("Turbidity unit");
}

void TdlgTurbUnit::BuildContents()
{
    auto* lay = new QVBoxLayout(this);
    RadioGroup1 = new TRadioGroup("Turbidity unit", {"FTU", "NTU"}, this);
    RadioGroup1->setObjectName("RadioGroup1");
    lay->addWidget(RadioGroup1);
    const OkCancelButtons b = AddOkCancel(*this, *lay);
    connect(b.ok, &QPushButton::clicked, this, [this] { OKBtnClick(); });
}

void TdlgTurbUnit::showEvent(QShowEvent* e)
{
    FormShow();
    QDialog::showEvent(e);
}

void TdlgTurbUnit::FormShow() { RadioGroup1->SetItemIndex(TurbidityUnitNTU ? 1 : 0); }

void TdlgTurbUnit::OKBtnClick()
{
    // Only item 1 sets NTU, so an unchecked group (-1) stores FTU.
    TurbidityUnitNTU = RadioGroup1->ItemIndex() == 1;
    accept();
}

} // namespace kvui
