/*
 * Builds a modal dialog with a display box and two line edits for a maximum depth and an averaging
 * time, backed by TMultiPassSetupLogic. Execute has the logic fill itself, then copies its values
 * into the widgets. The OK handler copies the widgets back as raw text and calls logic.Ok, which
 * is left to interpret them. Nothing is written back to the logic unless OK is clicked.
 */
#include "terminal/ui/tables/multi_pass_setup_dlg.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "terminal/ui/dialog_buttons.h"
#include "terminal/ui/reader_names.h"

namespace kvui {

FormVar<TdlgMultiPassSetup> dlgMultiPassSetup;

TdlgMultiPassSetup::TdlgMultiPassSetup(QWidget* owner) : TStartupForm(owner)
{
    setObjectName("TdlgMultiPassSetup");
    setWindowTitle(TMultiPassSetupLogic::Caption);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
}

void TdlgMultiPassSetup::BuildContents()
{
    auto* outer = new QVBoxLayout(this);
    cbDisplay = new QCheckBox("Display multiple pass standard depth sections", this);
    cbDisplay->setObjectName("cbDisplay");
    outer->addWidget(cbDisplay);
    auto* grid = new QGridLayout;
    // Both edits share one width: six digits plus 12 pixels.
    const int w = QFontMetrics(font()).horizontalAdvance(QStringLiteral("000000")) + 12;
    edtMaxDepth = new QLineEdit(this);
    edtMaxDepth->setObjectName("edtMaxDepth");
    edtMaxDepth->setFixedWidth(w);
    edtMaxDepth->setAlignment(Qt::AlignRight);
    edtMaxDepth->setToolTip("0 = Show all");
    edtAvgTime = new QLineEdit(this);
    edtAvgTime->setObjectName("edtAvgTime");
    edtAvgTime->setFixedWidth(w);
    edtAvgTime->setAlignment(Qt::AlignRight);
    grid->addWidget(NewLabelFor("Maximum depth:", this, edtMaxDepth), 0, 0);
    grid->addWidget(edtMaxDepth, 0, 1);
    grid->addWidget(new QLabel("m", this), 0, 2);
    grid->addWidget(NewLabelFor("Averaging time:", this, edtAvgTime), 1, 0);
    grid->addWidget(edtAvgTime, 1, 1);
    grid->addWidget(new QLabel("min", this), 1, 2);
    // Stretching an empty fourth column keeps the labels and edits packed to the left.
    grid->setColumnStretch(3, 1);
    outer->addLayout(grid);
    const OkCancelButtons b = AddOkCancel(*this, *outer);
    OKBtn = b.ok;
    CancelBtn = b.cancel;
    outer->setSizeConstraint(QLayout::SetFixedSize);
    // The handler accepts unconditionally; any checking of the two texts happens inside logic.Ok.
    connect(OKBtn, &QPushButton::clicked, this, [this] {
        logic.Display = cbDisplay->isChecked();
        logic.MaxDepth = edtMaxDepth->text().toStdString();
        logic.AveragingTime = edtAvgTime->text().toStdString();
        logic.Ok();
        accept();
    });
}

bool TdlgMultiPassSetup::Execute()
{
    // Fill runs on every showing, so values left in the widgets from a cancelled showing are
    // overwritten by what Fill provides.
    logic.Fill();
    cbDisplay->setChecked(logic.Display);
    edtMaxDepth->setText(QString::fromStdString(logic.MaxDepth));
    edtAvgTime->setText(QString::fromStdString(logic.AveragingTime));
    return exec() == QDialog::Accepted;
}

TdlgMultiPassSetup::~TdlgMultiPassSetup()
{
    if (dlgMultiPassSetup == this)
        dlgMultiPassSetup = nullptr;
}

} // namespace kvui
