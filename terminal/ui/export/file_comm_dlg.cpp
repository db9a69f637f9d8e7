/*
 * Presents TFileCommDlgLogic's format list, content choice and port button, and hands the user's
 * choices back to that logic. Execute syncs the widgets from the logic, runs the dialog modally
 * and writes the format index and content back whichever button closed it. Its return value only
 * tells the port from the file. A format change goes to the logic at once, and the content radio
 * then follows what the logic chose.
 */
#include "terminal/ui/export/file_comm_dlg.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QVBoxLayout>

namespace kvui {

FormVar<TFileCommDlg> FileCommDlg;

TFileCommDlg::TFileCommDlg(QWidget* owner) : TStartupForm(owner)
{
    setObjectName("TFileCommDlg");
    setWindowTitle(QString::fromUtf8(TFileCommDlgLogic::Caption));
}

void TFileCommDlg::BuildContents()
{
    auto* lay = new QVBoxLayout(this);

    auto* format = new QGroupBox("Output format", this);
    auto* formatLay = new QVBoxLayout(format);
    ComboBox1 = new QComboBox(format);
    ComboBox1->setObjectName("ComboBox1");
    formatLay->addWidget(ComboBox1);
    lay->addWidget(format);

    RadioGroup1 = new QGroupBox("Content", this);
    RadioGroup1->setObjectName("RadioGroup1");
    auto* contentLay = new QVBoxLayout(RadioGroup1);
    RadioItems[0] = new QRadioButton("Down-cast", RadioGroup1);
    RadioItems[1] = new QRadioButton("All selected measurements", RadioGroup1);
    for (QRadioButton* r : RadioItems)
        contentLay->addWidget(r);
    lay->addWidget(RadioGroup1);

    auto* buttons = new QHBoxLayout;
    OKBtn = new QPushButton(QString::fromUtf8(TFileCommDlgLogic::CommPortCaption), this);
    OKBtn->setObjectName("OKBtn");
    CancelBtn = new QPushButton("File", this);
    CancelBtn->setObjectName("CancelBtn");
    // The "File" button is the reject button, so Esc and the close box also choose writing a file.
    CancelBtn->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    lay->addLayout(buttons);

    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(ComboBox1, qOverload<int>(&QComboBox::activated), this, [this](int i) { ComboBox1Change(i); });
    // Syncing at build time makes the widgets show the logic before the first Execute.
    syncFromLogic();
}

void TFileCommDlg::syncFromLogic()
{
    ComboBox1->clear();
    for (const std::string& item : logic.Items)
        ComboBox1->addItem(QString::fromUtf8(item));
    ComboBox1->setCurrentIndex(logic.ItemIndex);
    RadioItems[0]->setText(QString::fromUtf8(logic.ContentItem0));
    // Any Content other than 1 checks the first button.
    RadioItems[logic.Content == 1 ? 1 : 0]->setChecked(true);
    OKBtn->setText(QString::fromUtf8(logic.PortCaption));
    OKBtn->setIcon(style()->standardIcon(logic.NetworkGlyph ? QStyle::SP_DriveNetIcon : QStyle::SP_ComputerIcon));
    // When the port is disabled the user can only leave by "File", and Execute gives that button
    // focus and default.
    OKBtn->setEnabled(logic.PortEnabled);
}

void TFileCommDlg::ComboBox1Change(int index)
{
    logic.ItemIndex = index;
    // The logic is told the new index first, and its Content then decides which radio button is
    // checked.
    logic.ComboBox1Change();
    RadioItems[logic.Content == 1 ? 1 : 0]->setChecked(true);
}

bool TFileCommDlg::Execute()
{
    syncFromLogic();
    (OKBtn->isEnabled() ? OKBtn : CancelBtn)->setFocus();
    (OKBtn->isEnabled() ? OKBtn : CancelBtn)->setDefault(true);
    const bool port = exec() == QDialog::Accepted;
    // Read back after either result, so a choice also persists when a file is written.
    logic.ItemIndex = ComboBox1->currentIndex();
    logic.Content = RadioItems[1]->isChecked() ? 1 : 0;
    return port;
}

} // namespace kvui
