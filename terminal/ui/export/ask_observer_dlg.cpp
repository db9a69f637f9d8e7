#include "terminal/ui/export/ask_observer_dlg.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace kvui {

TAskObserverDlg* AskObserverDlg = nullptr;

namespace {

QLineEdit* edit(QWidget* parent, const char* name, int maxLength = 32767)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setMaxLength(maxLength);
    return e;
}

} // namespace

TAskObserverDlg::TAskObserverDlg(QWidget* owner) : QDialog(owner)
{
    setObjectName("TAskObserverDlg");
    setWindowTitle(QString::fromUtf8(TAskObserverDlgLogic::Caption));
    auto* grid = new QGridLayout(this);
    const QString degree = QString::fromUtf8("\xC2\xB0");
    EditObserver = edit(this, "EditObserver");
    EditLat = edit(this, "EditLat");
    EditNS = edit(this, "EditNS", 1);
    EditLong = edit(this, "EditLong");
    EditEW = edit(this, "EditEW", 1);
    for (QLineEdit* e : {EditNS, EditEW})
        e->setMaximumWidth(30);
    grid->addWidget(new QLabel("Observer:", this), 0, 0);
    grid->addWidget(EditObserver, 0, 1, 1, 3);
    grid->addWidget(new QLabel("Observer position:", this), 1, 0, 1, 4);
    grid->addWidget(new QLabel("Latitude:", this), 2, 0);
    grid->addWidget(EditLat, 2, 1);
    grid->addWidget(new QLabel(degree, this), 2, 2);
    grid->addWidget(EditNS, 2, 3);
    grid->addWidget(new QLabel("Longitude:", this), 3, 0);
    grid->addWidget(EditLong, 3, 1);
    grid->addWidget(new QLabel(degree, this), 3, 2);
    grid->addWidget(EditEW, 3, 3);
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
    if (!logic_)
        return;
    logic_->Observer = EditObserver->text().toStdString();
    logic_->Lat = EditLat->text().toStdString();
    logic_->NS = EditNS->text().toStdString();
    logic_->Long = EditLong->text().toStdString();
    logic_->EW = EditEW->text().toStdString();
    const TAskObserverDlgLogic::TField failed = logic_->OKBtnClick();
    EditLat->setText(QString::fromUtf8(logic_->Lat));
    EditLong->setText(QString::fromUtf8(logic_->Long));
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
    logic_ = nullptr;
    return ok;
}

} // namespace kvui
