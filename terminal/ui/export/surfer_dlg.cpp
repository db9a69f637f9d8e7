/*
 * Keeps the list of sets for the iso-line export and its left and right borders, on top of
 * TSurferDlgLogic. The list rows are texts from the logic, which RowDelegate paints at column
 * stops taken from a separate header view, so resizing a heading moves the row pieces with it. Add
 * and Edit store the borders, prepare the selection dialog's logic and run it with the host
 * callbacks. On OK the logic takes the result and the rows and borders are reloaded. Execute
 * starts from logic.FormShow and, on OK, stores the borders and runs SurferOKBtnClick.
 */
#include "terminal/ui/export/surfer_dlg.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "terminal/ui/export/surfer_sel_dlg.h"
#include "terminal/ui/reader_names.h"

namespace kvui {

FormVar<TSurferDlg> SurferDlg;

namespace {

// Paints a row's pieces at the dialog's column stops.
class RowDelegate : public QStyledItemDelegate {
public:
    // Holds a reference to the dialog's Stops, so it reads the current stops each time it paints.
    RowDelegate(const TTabList& stops, QObject* parent) : QStyledItemDelegate(parent), stops_(stops) {}
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        PaintTabRow(*p, option, stops_, index.data().toString().toStdString());
    }

private:
    const TTabList& stops_;
};

} // namespace

TSurferDlg::TSurferDlg(QWidget* owner) : TStartupForm(owner)
{
    setObjectName("TSurferDlg");
    setWindowTitle(QString::fromUtf8(TSurferDlgLogic::Caption));
}

void TSurferDlg::BuildContents()
{
    resize(560, 380);
    auto* lay = new QVBoxLayout(this);

    // The model only supplies the six heading captions; it has no rows.
    auto* model = new QStandardItemModel(0, 6, this);
    for (int i = 0; i < 6; ++i)
        model->setHorizontalHeaderItem(i, new QStandardItem(QString::fromUtf8(TSurferDlgLogic::Headings[i])));
    Headings = new QHeaderView(Qt::Horizontal, this);
    Headings->setModel(model);
    Headings->setSectionsClickable(false);
    // The initial column widths in pixels, 444 in total.
    const int widths[6] = {52, 56, 150, 62, 62, 62};
    for (int i = 0; i < 6; ++i)
        Headings->resizeSection(i, widths[i]);
    // A fixed height keeps the header from growing in the layout.
    Headings->setFixedHeight(Headings->sizeHint().height());
    Headings->setStretchLastSection(false);
    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName("ListBox1");
    ListBox1->setItemDelegate(new RowDelegate(Stops, ListBox1));
    ListBox1->setUniformItemSizes(true);
    // The list is at least as wide as all headings plus both frames and 20 pixels, e.g. 444 + 2 ×
    // frame + 20.
    ListBox1->setMinimumWidth(Headings->length() + 2 * ListBox1->frameWidth() + 20);
    Headings->setMinimumWidth(ListBox1->minimumWidth());
    // The list is named by the column headings over it.
    QStringList headings;
    for (int i = 0; i < 6; ++i)
        headings.push_back(QString::fromUtf8(TSurferDlgLogic::Headings[i]));
    NameByColumns(ListBox1, headings);
    auto* listLay = new QVBoxLayout;
    // Zero spacing keeps the headings directly on top of the list.
    listLay->setSpacing(0);
    listLay->addWidget(Headings);
    listLay->addWidget(ListBox1);
    auto* top = new QHBoxLayout;
    top->addLayout(listLay, 1);
    auto* side = new QVBoxLayout;
    AddBtn = new QPushButton("&Add", this);
    AddBtn->setObjectName("AddBtn");
    EditBtn = new QPushButton("&Edit", this);
    EditBtn->setObjectName("EditBtn");
    side->addWidget(AddBtn);
    side->addWidget(EditBtn);
    side->addStretch();
    top->addLayout(side);
    lay->addLayout(top, 1);

    auto border = [this](const char* title, QLineEdit*& x, QLineEdit*& d, const char* xName, const char* dName) {
        auto* box = new QGroupBox(title, this);
        auto* g = new QGridLayout(box);
        x = new QLineEdit(box);
        x->setObjectName(xName);
        d = new QLineEdit(box);
        d->setObjectName(dName);
        g->addWidget(NewLabelFor("X pos", box, x), 0, 0);
        g->addWidget(x, 0, 1);
        g->addWidget(NewLabelFor("Depth", box, d), 1, 0);
        g->addWidget(d, 1, 1);
        return box;
    };
    auto* borders = new QHBoxLayout;
    borders->addWidget(border("Left border", EditLeftX, EditLeftD, "EditLeftX", "EditLeftD"));
    borders->addWidget(border("Right border", EditRightX, EditRightD, "EditRightX", "EditRightD"));
    lay->addLayout(borders);

    auto* buttons = new QDialogButtonBox(this);
    OKBtn = buttons->addButton("OK", QDialogButtonBox::AcceptRole);
    CancelBtn = buttons->addButton("Cancel", QDialogButtonBox::RejectRole);
    lay->addWidget(buttons);

    connect(AddBtn, &QPushButton::clicked, this, [this] { AddBtnClick(); });
    connect(EditBtn, &QPushButton::clicked, this, [this] { EditBtnClick(); });
    connect(ListBox1, &QListWidget::itemDoubleClicked, this, [this] { EditBtnClick(); });
    // Selected follows the current row, with -1 meaning none, which disables Edit.
    connect(ListBox1, &QListWidget::currentRowChanged, this, [this](int row) {
        logic.Selected = row;
        EditBtn->setEnabled(row >= 0);
    });
    connect(Headings, &QHeaderView::sectionResized, this, [this] { placeStops(); });
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    EditBtn->setEnabled(false);
    // Stops are set once at build time and recomputed whenever a heading is resized.
    placeStops();
    loadBorders();
}

void TSurferDlg::placeStops()
{
    auto left = [this](int i) { return Headings->sectionViewportPosition(i); };
    // Right stops sit 4 pixels inside a heading's right edge.
    auto right = [this](int i) { return Headings->sectionViewportPosition(i) + Headings->sectionSize(i) - 4; };
    // Row pieces: number and X right-aligned, the file left-aligned, then
    // first, last and depth right-aligned under their headings.
    const int stops[8] = {0, right(0), right(1), left(2) + 4, left(3), right(3), right(4), right(5)};
    for (int i = 0; i < 8; ++i)
        Stops.SetTab(i, stops[i]);
    // The delegate reads the stops at paint time, so a repaint is enough to move the row pieces.
    ListBox1->viewport()->update();
}

void TSurferDlg::loadRows()
{
    ListBox1->clear();
    for (int i = 0; i < static_cast<int>(logic.Members.size()); ++i)
        ListBox1->addItem(QString::fromUtf8(logic.RowText(i)));
    ListBox1->setCurrentRow(logic.Selected);
    EditBtn->setEnabled(logic.Selected >= 0);
}

void TSurferDlg::loadBorders()
{
    EditLeftX->setText(QString::fromUtf8(logic.EditLeftX));
    EditLeftD->setText(QString::fromUtf8(logic.EditLeftD));
    EditRightX->setText(QString::fromUtf8(logic.EditRightX));
    EditRightD->setText(QString::fromUtf8(logic.EditRightD));
}

void TSurferDlg::storeBorders()
{
    logic.EditLeftX = EditLeftX->text().toStdString();
    logic.EditLeftD = EditLeftD->text().toStdString();
    logic.EditRightX = EditRightX->text().toStdString();
    logic.EditRightD = EditRightD->text().toStdString();
}

void TSurferDlg::AddBtnClick()
{
    if (!SurferSelDlg)
        return;
    // Storing first keeps borders typed so far, because loadBorders later overwrites the edits
    // from the logic.
    storeBorders();
    logic.AddPrepare(SurferSelDlg->logic);
    // A row is added only on OK with a file chosen; OK with an empty FileBase adds nothing.
    if (SurferSelDlg->Execute(host) && !SurferSelDlg->logic.FileBase.empty()) {
        logic.AddAccept(SurferSelDlg->logic);
        loadRows();
        loadBorders();
    }
}

void TSurferDlg::EditBtnClick()
{
    const int row = ListBox1->currentRow();
    // Without a current row or a selection dialog, Edit does nothing.
    if (!SurferSelDlg || row < 0)
        return;
    storeBorders();
    logic.EditPrepare(row, SurferSelDlg->logic);
    if (SurferSelDlg->Execute(host)) {
        logic.EditAccept(row, SurferSelDlg->logic);
        // The edited row is made current again before the reload.
        logic.Selected = row;
        loadRows();
        loadBorders();
    }
}

bool TSurferDlg::Execute()
{
    TSurferSelDlgLogic none;
    // FormShow gets the selection dialog's logic, or a default-constructed one when that dialog
    // does not exist.
    logic.FormShow(SurferSelDlg ? SurferSelDlg->logic : none);
    loadRows();
    loadBorders();
    // On Cancel the border edits are not stored, but rows added or edited during this run are
    // already in the logic.
    if (exec() != QDialog::Accepted)
        return false;
    storeBorders();
    // Returns true once SurferOKBtnClick has run, whatever that call did.
    SurferOKBtnClick(logic);
    return true;
}

} // namespace kvui
