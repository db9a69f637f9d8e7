/*
 * Edits the global DepthMode through a four-item radio group. The group is set from the mode on
 * each show, and OK writes the chosen index back before accepting.
 */
#include "terminal/ui/options/depth_type_dlg.h"

#include <QPushButton>
#include <QVBoxLayout>

#include "terminal/data/seawater.h"
#include "terminal/ui/dialog_buttons.h"

using namespace kvdata;

namespace kvui {

FormVar<TdlgDepthType> dlgDepthType;

TdlgDepthType::TdlgDepthType(QWidget* owner) : TStartupForm(owner)
{
    setObjectName("dlgDepthType");
    setWindowTitle("Depth calculation");
}

void TdlgDepthType::BuildContents()
{
    auto* lay = new QVBoxLayout(this);
    RadioGroup1 = new TRadioGroup("Show depth/pressure", {"Pressure dbar (no calc.)", "Depth (Unesco 1983)",
                           "Depth = P/(Density x Gravity)  Fixed position",
                           "Depth = P/(Density x Gravity)  Profiling"}, this);
    RadioGroup1->setObjectName("RadioGroup1");
    lay->addWidget(RadioGroup1);
    const OkCancelButtons b = AddOkCancel(*this, *lay);
    connect(b.ok, &QPushButton::clicked, this, [this] { OKBtnClick(); });
}

void TdlgDepthType::showEvent(QShowEvent* e)
{
    FormShow();
    QDialog::showEvent(e);
}

// The item index is the mode's value. A mode above 3 is shown as the first item, pressure with no
// calculation.
void TdlgDepthType::FormShow() { RadioGroup1->SetItemIndex(DepthMode <= 3 ? DepthMode : 0); }

void TdlgDepthType::OKBtnClick()
{
    // A negative index, meaning no item is checked, is stored as mode 0.
    DepthMode = static_cast<TDepthMode>(std::max(0, RadioGroup1->ItemIndex()));
    accept();
}

} // namespace kvui
