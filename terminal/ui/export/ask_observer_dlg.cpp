/*
 * Shows and collects the observer's name and position for a TAskObserverDlgLogic that Execute
 * binds for one modal run. OKBtnClick copies the five edits into the logic and lets the logic
 * check them. It then writes back the latitude and longitude in whatever form the logic left them,
 * and either focuses the field that failed or accepts.
 */
#include "terminal/ui/export/ask_observer_dlg.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "terminal/ui/export/dialog_fields.h"
#include "terminal/ui/reader_names.h"

namespace kvui {

FormVar<TAskObserverDlg> AskObserverDlg;

TAskObserverDlg::TAskObserverDlg(QWidget* owner) : TStartupForm(owner)
{
    setObjectName("TAskObserverDlg");
    setWindowTitle(QString::fromUtf8(TAskObserverDlgLogic::Caption));
}

void TAskObserverDlg::BuildContents()
{
    // Four columns: caption, value, degree sign and hemisphere letter; the observer edit spans
    // columns 1 to 3.
    auto* grid = new QGridLayout(this);
    EditObserver = NamedEdit(this, "EditObserver");
    EditLat = NamedEdit(this, "EditLat");
    EditNS = NamedEdit(this, "EditNS");
    EditLong = NamedEdit(this, "EditLong");
    EditEW = NamedEdit(this, "EditEW");
    grid->addWidget(NewLabelFor("Observer:", this, EditObserver), 0, 0);
    grid->addWidget(EditObserver, 0, 1, 1, 3);
    grid->addWidget(new QLabel("Observer position:", this), 1, 0, 1, 4);
    CoordinateRow(grid, 2, "Latitude:", EditLat, EditNS);
    CoordinateRow(grid, 3, "Longitude:", EditLong, EditEW);
    auto* buttons = new QDialogButtonBox(this);
    OKBtn = buttons->addButton("OK", QDialogButtonBox::AcceptRole);
    CancelBtn = buttons->addButton("Cancel", QDialogButtonBox::RejectRole);
    OKBtn->setDefault(true);
    grid->addWidget(buttons, 4, 0, 1, 4);
    connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

void TAskObserverDlg::OKBtnClick()
{
    // Outside Execute there is no bound logic, so a click then does nothing.
    if (!logic_)
        return;
    logic_->Observer = EditObserver->text().toStdString();
    logic_->Lat = EditLat->text().toStdString();
    logic_->NS = EditNS->text().toStdString();
    logic_->Long = EditLong->text().toStdString();
    logic_->EW = EditEW->text().toStdString();
    const TAskObserverDlgLogic::TField failed = logic_->OKBtnClick();
    // Only latitude and longitude are written back; the other three edits keep what the user
    // typed.
    EditLat->setText(QString::fromUtf8(logic_->Lat));
    EditLong->setText(QString::fromUtf8(logic_->Long));
    // Any result other than fLat or fLong accepts the dialog.
    if (failed == TAskObserverDlgLogic::fLat)
        EditLat->setFocus();
    else if (failed == TAskObserverDlgLogic::fLong)
        EditLong->setFocus();
    else
        accept();
}

bool TAskObserverDlg::Execute(TAskObserverDlgLogic& Logic)
{
    logic_ = &Logic;
    EditObserver->setText(QString::fromUtf8(Logic.Observer));
    EditLat->setText(QString::fromUtf8(Logic.Lat));
    EditNS->setText(QString::fromUtf8(Logic.NS));
    EditLong->setText(QString::fromUtf8(Logic.Long));
    EditEW->setText(QString::fromUtf8(Logic.EW));
    EditObserver->setFocus();
    const bool ok = exec() == QDialog::Accepted;
    // Unbinding after exec means the dialog keeps no pointer to the caller's logic once Execute
    // returns.
    logic_ = nullptr;
    return ok;
}

} // namespace kvui
