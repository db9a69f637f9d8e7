#include "terminal/ui/tables/std_temp_dialog.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "terminal/ui/tables/std_list_grid.h"

namespace kvui {

TStdTempDialog* StdTempDialog = nullptr;

TStdTempDialog::TStdTempDialog(QWidget* owner) : QDialog(owner)
{
    setObjectName("TStdTempDialog");
    setWindowTitle(TStdTempDialogLogic::Caption);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    auto* lay = new QVBoxLayout(this);
    StringGridTemp = new TStdListGrid(this, "Temp", StdTempCount);
    StringGridTemp->setObjectName("StringGridTemp");
    StringGridTemp->onEdited = [this](int row, const std::string& text) { return logic.CellEdited(row, text); };
    lay->addWidget(StringGridTemp);
    auto* buttons = new QDialogButtonBox(this);
    OKBtn = buttons->addButton("OK", QDialogButtonBox::AcceptRole);
    OKBtn->setObjectName("OKBtn");
    CancelBtn = buttons->addButton("Cancel", QDialogButtonBox::RejectRole);
    CancelBtn->setObjectName("CancelBtn");
    OKBtn->setDefault(true);
    lay->addWidget(buttons);
    connect(OKBtn, &QPushButton::clicked, this, [this] {
        logic.Ok();
        accept();
    });
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    resize(sizeHint().width(), 420);
}

bool TStdTempDialog::Execute()
{
    logic.FormShow();
    StringGridTemp->SetCells({logic.Cells.begin(), logic.Cells.end()});
    return exec() == QDialog::Accepted;
}

} // namespace kvui
