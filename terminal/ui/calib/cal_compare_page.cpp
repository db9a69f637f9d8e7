#include "terminal/ui/calib/cal_compare_page.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "terminal/calib/readout/cal_readout.h"
#include "terminal/ui/calib/cal_widgets.h"
#include "terminal/ui/reader_names.h"

namespace kvui {

TCalComparePage::TCalComparePage(TCalReadout& readout, QWidget* parent) : QWidget(parent), readout_(readout)
{
    setObjectName("TabSheetCompare");
    auto* lay = new QVBoxLayout(this);
    sgCompare = new QTableWidget(this);
    sgCompare->setObjectName("sgCompare");
    // No label stands beside the grid: it is named by its page.
    sgCompare->setAccessibleName("Compare table");
    sgCompare->setColumnCount(4);
    sgCompare->setEditTriggers(QAbstractItemView::NoEditTriggers);
    sgCompare->verticalHeader()->hide();
    sgCompare->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    sgCompare->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    lay->addWidget(sgCompare, 1);

    auto* buttons = new QHBoxLayout;
    btnCmpRef = makeButton("Read ref inst C", "btnCmpRef", this);
    btnCmpRef->setToolTip("Read the reference instrument on the reference port into column 1");
    btnCmpCal = makeButton("Read calibrated inst C", "btnCmpCal", this);
    btnCmpCal->setToolTip("Read the calibrated instrument on the instrument port into column 2");
    btnStop2 = makeButton("Stop", "btnStop2", this);
    btnStop2->setToolTip("Stop the read-out");
    buttons->addWidget(btnCmpRef);
    buttons->addWidget(btnCmpCal);
    buttons->addStretch(1);
    buttons->addWidget(btnStop2);
    lay->addLayout(buttons);
}

void TCalComparePage::Refresh(bool linkBusy)
{
    const TCompareTable& t = readout_.Compare;
    if (sgCompare->rowCount() != t.Rows())
        sgCompare->setRowCount(t.Rows());
    for (int col = 0; col < 4; ++col) {
        sgCompare->setHorizontalHeaderItem(col, new QTableWidgetItem(QString::fromStdString(t.Cell(col, 0))));
        for (int row = 1; row <= t.Rows(); ++row) {
            const QString text = QString::fromStdString(t.Cell(col, row));
            QTableWidgetItem* item = sgCompare->item(row - 1, col);
            if (!item) {
                item = new QTableWidgetItem;
                item->setTextAlignment(col == 0 ? Qt::AlignCenter : Qt::AlignRight | Qt::AlignVCenter);
                sgCompare->setItem(row - 1, col, item);
            }
            if (item->text() != text)
                item->setText(text);
        }
    }
    const bool may = readout_.Available() && !readout_.Running && !linkBusy;
    btnCmpRef->setEnabled(may);
    btnCmpCal->setEnabled(may);
    btnStop2->setVisible(readout_.Running);
}

} // namespace kvui
