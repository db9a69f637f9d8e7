#include "terminal/ui/tables/dyp_dialog.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "terminal/ui/tables/std_list_grid.h"

namespace kvui {

TDypDialog* DypDialog = nullptr;

TDypDialog::TDypDialog(QWidget* owner) : QDialog(owner)
{
    setObjectName("TDypDialog");
    setWindowTitle(TDypDialogLogic::Caption);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    auto* lay = new QVBoxLayout(this);
    StringGridDyp = new TStdListGrid(this, "Depth", StdDepthCount);
    StringGridDyp->setObjectName("StringGridDyp");
    StringGridDyp->onEdited = [this](int row, const std::string& text) { return logic.CellEdited(row, text); };
    lay->addWidget(StringGridDyp);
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

bool TDypDialog::Execute()
{
    logic.FormShow();
    StringGridDyp->SetCells({logic.Cells.begin(), logic.Cells.end()});
    return exec() == QDialog::Accepted;
}

} // namespace kvui
