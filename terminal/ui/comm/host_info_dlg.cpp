/*
 * Shows a modal host-address dialog over a THostInfo. BuildContents lays out the label, an
 * editable combo box of recent addresses and a hidden block of HTTP, user, password and
 * save-password controls. Execute copies the info into the controls, runs the dialog, and on OK
 * copies the controls back into the same info.
 */
#include "terminal/ui/comm/host_info_dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "terminal/ui/dialog_buttons.h"

namespace kvui {

FormVar<TdlgHostInfo> dlgHostInfo;

namespace {

QString qs(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }
std::string str(const QString& s) { return s.toUtf8().toStdString(); }

} // namespace

TdlgHostInfo::TdlgHostInfo(QWidget* owner) : TStartupForm(owner)
{
    setObjectName("TdlgHostInfo");
    // The caption is THostInfo's shared Caption, set once at construction; Execute only changes
    // the label text.
    setWindowTitle(THostInfo::Caption);
}

void TdlgHostInfo::BuildContents()
{
    auto* lay = new QVBoxLayout(this);
    // The label starts with the text of a default-built THostInfo; Execute replaces it with the
    // caller's.
    Label1 = new QLabel(qs(THostInfo{}.Label1), this);
    Label1->setObjectName("Label1");
    lay->addWidget(Label1);
    cbIP = new QComboBox(this);
    cbIP->setObjectName("cbIP");
    cbIP->setEditable(true);
    // Typed text never joins the list, so the recent addresses stay as Execute loaded them.
    cbIP->setInsertPolicy(QComboBox::NoInsert);
    cbIP->setMinimumContentsLength(24);
    Label1->setBuddy(cbIP);
    lay->addWidget(cbIP);

    // Not offered: hidden at creation, so the dialog keeps only its address.
    auto* hidden = new QWidget(this);
    auto* grid = new QGridLayout(hidden);
    grid->setContentsMargins(0, 0, 0, 0);
    cbHTTP = new QCheckBox("Use HTTP", hidden);
    cbHTTP->setObjectName("cbHTTP");
    Label2 = new QLabel("Username", hidden);
    Label2->setObjectName("Label2");
    edtUser = new QLineEdit(hidden);
    edtUser->setObjectName("edtUser");
    Label3 = new QLabel("Password", hidden);
    Label3->setObjectName("Label3");
    edtPW = new QLineEdit(hidden);
    edtPW->setObjectName("edtPW");
    edtPW->setEchoMode(QLineEdit::Password);
    cbSavePW = new QCheckBox("Save password", hidden);
    cbSavePW->setObjectName("cbSavePW");
    grid->addWidget(cbHTTP, 0, 0, 1, 2);
    grid->addWidget(Label2, 1, 0);
    grid->addWidget(edtUser, 1, 1);
    grid->addWidget(Label3, 2, 0);
    grid->addWidget(edtPW, 2, 1);
    grid->addWidget(cbSavePW, 3, 0, 1, 2);
    // The hidden controls are still filled and read back by Execute, so their values pass through
    // unchanged on OK.
    hidden->hide();
    lay->addWidget(hidden);

    const OkCancelButtons buttons = AddOkCancel(*this, *lay);
    OKBtn = buttons.ok;
    CancelBtn = buttons.cancel;
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
}

bool TdlgHostInfo::Execute(THostInfo& info)
{
    // The info's own show handler runs first, so the controls show its values after that handler.
    info.FormShow();
    Label1->setText(qs(info.Label1));
    cbIP->clear();
    for (const auto& a : info.Items)
        cbIP->addItem(qs(a));
    cbIP->setEditText(qs(info.Text));
    cbHTTP->setChecked(info.Http);
    cbSavePW->setChecked(info.SavePW);
    edtUser->setText(qs(info.User));
    edtPW->setText(qs(info.Password));
    cbIP->setFocus();
    // The whole address is selected, so typing replaces it rather than appending.
    cbIP->lineEdit()->selectAll();
    if (exec() != Accepted)
        return false;
    info.Text = str(cbIP->currentText());
    info.Http = cbHTTP->isChecked();
    info.SavePW = cbSavePW->isChecked();
    info.User = str(edtUser->text());
    info.Password = str(edtPW->text());
    return true;
}

} // namespace kvui
