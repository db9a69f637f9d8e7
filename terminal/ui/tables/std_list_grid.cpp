/*
 * TStdListGrid is a two-column table with a read-only row number and an editable value per row,
 * and TStdListDialog wraps it with OK and Cancel. ExecuteWith loads the cells from a vector of
 * strings and stores an OK callback. Each user edit of a value cell goes to onEdited, whose return
 * replaces the cell text. The filling_ flag separates text the program writes from user edits, so
 * only user edits reach onEdited.
 */
#include "terminal/ui/tables/std_list_grid.h"

#include <QHeaderView>
#include <QPushButton>
#include <QVBoxLayout>

#include "terminal/ui/dialog_buttons.h"
#include "terminal/ui/reader_names.h"

namespace kvui {

TStdListGrid::TStdListGrid(QWidget* parent, const char* valueTitle, int rows) : QTableWidget(rows, 2, parent)
{
    setHorizontalHeaderLabels({"No.", valueTitle});
    verticalHeader()->hide();
    const QFontMetrics fm(font());
    // Each row is the font height plus 6 pixels.
    verticalHeader()->setDefaultSectionSize(fm.height() + 4 + 2);
    horizontalHeader()->resizeSection(0, fm.horizontalAdvance(QStringLiteral(" Ser ")) + 8);
    horizontalHeader()->setStretchLastSection(true);
    horizontalHeader()->setMinimumSectionSize(fm.horizontalAdvance(QStringLiteral(" 99999 ")));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed);
    for (int r = 0; r < rows; ++r) {
        auto* no = new QTableWidgetItem(QString::number(r + 1));
        // With only ItemIsEnabled, the number cell can be neither selected nor edited.
        no->setFlags(Qt::ItemIsEnabled);
        no->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        no->setBackground(palette().color(QPalette::Button));
        setItem(r, 0, no);
        auto* value = new QTableWidgetItem;
        value->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        setItem(r, 1, value);
    }
    setMinimumWidth(horizontalHeader()->sectionSize(0) + fm.horizontalAdvance(QStringLiteral(" 99999 ")) * 2 + 24);
    connect(this, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        // Ignores text the program writes, changes in the number column, and edits made while no
        // handler is set.
        if (filling_ || item->column() != 1 || !onEdited)
            return;
        const std::string shown = onEdited(item->row(), item->text().trimmed().toStdString());
        // setText emits itemChanged again, and filling_ makes that nested call return at once. The
        // trailing blank keeps right-aligned text off the border; trimmed() strips it before
        // onEdited sees the text.
        filling_ = true;
        item->setText(QString::fromUtf8(shown.c_str()) + " ");
        filling_ = false;
    });
}

void TStdListGrid::SetCells(const std::vector<std::string>& cells)
{
    filling_ = true;
    // Writes only the first min(rowCount, cells.size()) rows: extra rows keep their old text and
    // extra cells are ignored.
    for (int r = 0; r < rowCount() && r < static_cast<int>(cells.size()); ++r)
        item(r, 1)->setText(QString::fromUtf8(cells[static_cast<size_t>(r)].c_str()) + " ");
    filling_ = false;
}

TStdListDialog::TStdListDialog(QWidget* owner, const char* name, const char* caption, const char* valueTitle,
                               int rows)
    : TStartupForm(owner), valueTitle_(valueTitle), rows_(rows)
{
    setObjectName(name);
    setWindowTitle(caption);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
}

void TStdListDialog::BuildContents()
{
    auto* lay = new QVBoxLayout(this);
    Grid = new TStdListGrid(this, valueTitle_, rows_);
    // No label stands beside the grid: it is named by the window's title.
    Grid->setAccessibleName(windowTitle());
    lay->addWidget(Grid);
    const OkCancelButtons b = AddOkCancel(*this, *lay);
    OKBtn = b.ok;
    CancelBtn = b.cancel;
    connect(OKBtn, &QPushButton::clicked, this, [this] {
        if (onOk_)
            onOk_();
        accept();
    });
    // The height is fixed at 420 pixels when the dialog is built; the width comes from the size
    // hint.
    resize(sizeHint().width(), 420);
}

bool TStdListDialog::ExecuteWith(const std::vector<std::string>& cells, std::function<void()> onOk)
{
    // Called first because Grid is null until BuildContents has run.
    EnsureBuilt();
    // Replaced on every call, so OK runs the callback from the latest ExecuteWith.
    onOk_ = std::move(onOk);
    Grid->SetCells(cells);
    return exec() == QDialog::Accepted;
}

} // namespace kvui
