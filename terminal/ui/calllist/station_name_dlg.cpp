/*
 * Asks for a new station's name and code. When the name field loses focus, or when OK is pressed,
 * an empty code is filled from the name by TdlgAutoReadoutLogic::CodeFromName. OK passes the name
 * and the upper-cased code to the Accept callback, and closes only if the callback returns an
 * empty text. Without a callback, only an empty code is refused.
 */
#include "terminal/ui/calllist/station_name_dlg.h"

#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/prompt.h"
#include "terminal/ui/core/calllist/auto_readout_logic.h"

namespace kvui {

FormVar<TdlgStationName> dlgStationName;

TdlgStationName::TdlgStationName(QWidget* owner) : TStartupForm(owner)
{
    setObjectName("TdlgStationName");
    setWindowTitle("Set station name");
}

void TdlgStationName::BuildContents()
{
    auto* form = new QFormLayout;
    edtName = new QLineEdit(this);
    edtName->setObjectName("edtName");
    // The name is limited to 40 characters and the code to 4.
    edtName->setMaxLength(40);
    edtCode = new QLineEdit(this);
    edtCode->setObjectName("edtCode");
    edtCode->setMaxLength(4);
    form->addRow("Station name", edtName);
    form->addRow("Station code", edtCode);
    OKBtn = new QPushButton("OK", this);
    OKBtn->setObjectName("OKBtn");
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton("Cancel", this);
    CancelBtn->setObjectName("CancelBtn");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    auto* top = new QVBoxLayout(this);
    top->addLayout(form);
    top->addLayout(buttons);
    // The filter catches the name field's loss of focus, which fills an empty code.
    edtName->installEventFilter(this);
    connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

bool TdlgStationName::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == edtName && e->type() == QEvent::FocusOut)
        NameExit();
    // The event is passed on, so the name field still handles its own focus loss.
    return QDialog::eventFilter(watched, e);
}

void TdlgStationName::NameExit()
{
    if (edtCode->text().isEmpty())
        edtCode->setText(QString::fromStdString(TdlgAutoReadoutLogic::CodeFromName(edtName->text().toStdString())));
}

void TdlgStationName::OKBtnClick()
{
    // Pressing Enter in the name field triggers the default OK button without the field losing
    // focus, so the code is filled here as well.
    NameExit();
    // Only the checked copy is upper-cased: "abc" in the field is checked as "ABC".
    const std::string code = edtCode->text().toUpper().toStdString();
    const std::string error = Accept ? Accept(edtName->text().toStdString(), code)
                                     : (code.empty() ? "Station code empty" : "");
    if (!error.empty()) {
        platform::showError(error);
        return;
    }
    accept();
}

} // namespace kvui
