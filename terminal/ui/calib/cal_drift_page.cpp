/*
 * Builds the Drift tab's widgets and keeps them in step with a TDriftPage model that the page only
 * refers to. The constructor lays out the instrument field, the Low/High group, the step headers,
 * the grid and the two coefficient boxes. Grid edits go into the model and the whole grid is then
 * read back from it. Cell moves and focus changes also go through the model, which decides the
 * current cell. loading_ is set whenever the code changes the grid itself, so its signals are not
 * fed back. Refresh copies the model's state into every other widget; the dialog connects the
 * buttons.
 */
#include "terminal/ui/calib/cal_drift_page.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>

#include "terminal/calib/drift/drift_page.h"
#include "terminal/ui/calib/cal_widgets.h"
#include "terminal/ui/reader_names.h"

namespace kvui {

namespace {

// One level's coefficient box: its reading choice, the maximum-drift and the
// distribution fields and the two graph buttons.
QGroupBox* levelBox(QWidget* parent, const char* title, QRadioButton*& reading, const char* readingText,
                    std::array<QLineEdit*, 3>& drift, std::array<QLabel*, 3>& driftLabels,
                    std::array<QLineEdit*, 3>& ford, std::array<QLabel*, 3>& fordLabels, QPushButton*& maxGraph,
                    QPushButton*& fordGraph, int level)
{
    auto* box = new QGroupBox(title, parent);
    auto* lay = new QGridLayout(box);
    reading = new QRadioButton(readingText, box);
    // Without auto-exclusivity the button can be unchecked from code: Refresh checks one reading
    // button and unchecks the other from HighReading, and the two sit in different boxes.
    reading->setAutoExclusive(false);
    lay->addWidget(reading, 0, 0, 1, 2);
    // The level number goes into the object names, such as edtDriftA1 or edtFordC2; the "Level 3"
    // box is built with level 2.
    const std::string n = std::to_string(level);
    const char* abc[] = {"A", "B", "C"};
    for (int i = 0; i < 3; ++i) {
        const std::string dn = "edtDrift" + std::string(abc[i]) + n;
        const std::string fn = "edtFord" + std::string(abc[i]) + n;
        // Rows 1 to 3 hold coefficients A, B and C; the maximum-drift field comes from
        // addCoefficientField, and the distribution label and field go into columns 2 and 3 of the
        // same row.
        drift[static_cast<std::size_t>(i)] =
            addCoefficientField(lay, i + 1, "", dn.c_str(), box, &driftLabels[static_cast<std::size_t>(i)]);
        auto* fl = new QLabel(box);
        auto* fe = new QLineEdit(box);
        fe->setObjectName(QString::fromStdString(fn));
        // Distribution fields only display values; Refresh fills them from the model's FieldTexts.
        fe->setReadOnly(true);
        LabelFor(fl, fe);
        lay->addWidget(fl, i + 1, 2);
        lay->addWidget(fe, i + 1, 3);
        // Room for a whole coefficient text in the dialog's bold font.
        QFont f = fe->font();
        f.setBold(true);
        // The widest coefficient text plus 16 pixels of margin; both fields of a row get this
        // width so the two columns line up.
        const int width = QFontMetrics(f).horizontalAdvance("-9.9999999999E-99") + 16;
        fe->setMinimumWidth(width);
        drift[static_cast<std::size_t>(i)]->setMinimumWidth(width);
        ford[static_cast<std::size_t>(i)] = fe;
        fordLabels[static_cast<std::size_t>(i)] = fl;
    }
    // Level 1 gets graph buttons 0 and 1 and level 2 gets 2 and 3, the same numbers as the
    // sbDriftGraph indices the caller passes in and the tags the dialog sends on a click.
    maxGraph = makeButton("Graph", ("sbDriftGraph" + std::to_string(level == 1 ? 0 : 2)).c_str(), box);
    maxGraph->setToolTip("Draw the maximum drift fit");
    fordGraph = makeButton("Graph", ("sbDriftGraph" + std::to_string(level == 1 ? 1 : 3)).c_str(), box);
    fordGraph->setToolTip("Draw the distribution fit");
    lay->setHorizontalSpacing(10);
    lay->setColumnMinimumWidth(2, 34);
    // Row 4, under the three coefficient rows, with each button below its own field column.
    lay->addWidget(maxGraph, 4, 1, Qt::AlignLeft);
    lay->addWidget(fordGraph, 4, 3, Qt::AlignLeft);
    return box;
}

// Shows three texts in three coefficient fields, index for index.
void showFields(const std::array<QLineEdit*, 3>& fields, const std::array<std::string, 3>& texts)
{
    for (std::size_t i = 0; i < 3; ++i)
        setFieldText(fields[i], texts[i]);
}

// Adds a colon to each label text, so "A" is shown as "A:".
void showLabels(const std::array<QLabel*, 3>& labels, const std::array<std::string, 3>& texts)
{
    for (std::size_t i = 0; i < 3; ++i)
        labels[i]->setText(QString::fromStdString(texts[i] + ":"));
}

} // namespace

TCalDriftPage::TCalDriftPage(TDriftPage& page, QWidget* parent) : QWidget(parent), page_(page)
{
    setObjectName("TabSheetDrift");
    auto* lay = new QVBoxLayout(this);

    auto* top = new QHBoxLayout;
    auto* instLabel = new QLabel("Instrument number:", this);
    top->addWidget(instLabel);
    EditInst4 = new QLineEdit(this);
    EditInst4->setObjectName("EditInst4");
    LabelFor(instLabel, EditInst4);
    EditInst4->setMaximumWidth(110);
    top->addWidget(EditInst4);
    top->addSpacing(16);
    auto* group = new QGroupBox("Temperature", this);
    group->setObjectName("rgDriftTemp");
    auto* groupLay = new QHBoxLayout(group);
    rbLow = new QRadioButton("Low", group);
    rbHigh = new QRadioButton("High", group);
    groupLay->addWidget(rbLow);
    groupLay->addWidget(rbHigh);
    top->addWidget(group);
    top->addStretch(1);
    LoadBtnDrift = makeButton("Load", "LoadBtnDrift", this);
    LoadBtnDrift->setToolTip("Load an instrument drift file");
    top->addWidget(LoadBtnDrift);
    lay->addLayout(top);

    // The five bath temperatures above their value columns.
    auto* headers = new QHBoxLayout;
    // Leading space for the grid's title column, so each header sits above its step.
    headers->addSpacing(56);
    for (std::size_t j = 0; j < StepHeaders.size(); ++j) {
        StepHeaders[j] = new QLabel(this);
        StepHeaders[j]->setAlignment(Qt::AlignCenter);
        headers->addWidget(StepHeaders[j], 1);
    }
    headers->addSpacing(110);
    lay->addLayout(headers);

    // The grid's dimensions come from the model, so its Cell(c, r) calls stay in range.
    sgDrift = new QTableWidget(TDriftPage::RowCount, TDriftPage::ColCount, this);
    sgDrift->setObjectName("sgDrift");
    // No label stands beside the grid: it is named by its page.
    sgDrift->setAccessibleName("Drift table");
    sgDrift->horizontalHeader()->hide();
    sgDrift->verticalHeader()->hide();
    sgDrift->setSelectionMode(QAbstractItemView::SingleSelection);
    sgDrift->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QFont bold = sgDrift->font();
    bold.setBold(true);
    for (int r = 0; r < TDriftPage::RowCount; ++r) {
        for (int c = 0; c < TDriftPage::ColCount; ++c) {
            auto* item = new QTableWidgetItem;
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            item->setFont(bold);
            // Row 0 and column 0 hold titles; they cannot be edited and take the palette's button
            // colour.
            const bool fixed = r == 0 || c == 0;
            // Only odd columns below 10 take input (1, 3, 5, 7 and 9); for example, cell (row 2,
            // column 3) is editable, while column 4 and column 11 are not.
            const bool editable = !fixed && c % 2 == 1 && c < 10;
            if (!editable)
                item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            if (fixed)
                item->setBackground(palette().button());
            sgDrift->setItem(r, c, item);
        }
    }
    sgDrift->setColumnWidth(0, 50);
    for (int c = 1; c < TDriftPage::ColCount; ++c)
        sgDrift->setColumnWidth(c, c % 2 == 1 ? 58 : 44);
    sgDrift->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    sgDrift->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Both frame edges plus every row height: the whole table shows at once, since the vertical
    // scroll bar is off.
    int height = 2 * sgDrift->frameWidth();
    for (int r = 0; r < TDriftPage::RowCount; ++r)
        height += sgDrift->rowHeight(r);
    sgDrift->setFixedHeight(height);
    // Column 0, five wide and six narrow columns: 50 + 290 + 264 = 604 pixels.
    sgDrift->setMinimumWidth(50 + 5 * 58 + 6 * 44);
    // Lets eventFilter see the grid's focus in and focus out.
    sgDrift->installEventFilter(this);
    lay->addWidget(sgDrift);

    auto* boxes = new QHBoxLayout;
    // Graph buttons 0 and 1 land in sbDriftGraph[0] and [1]; the "Level 3" box below fills [2] and
    // [3].
    boxes->addWidget(levelBox(this, "Level 1", rbHighRd, "High reading ", edtDrift1, LabelsDrift1, edtFord1,
                              LabelsFord1, sbDriftGraph[0], sbDriftGraph[1], 1));
    boxes->addWidget(levelBox(this, "Level 3", rbLowRd, "Low reading", edtDrift2, LabelsDrift2, edtFord2,
                              LabelsFord2, sbDriftGraph[2], sbDriftGraph[3], 2));
    // levelBox does not name the reading buttons, so they are named here.
    rbHighRd->setObjectName("rbHighRd");
    rbLowRd->setObjectName("rbLowRd");
    lay->addLayout(boxes);

    auto* bottom = new QHBoxLayout;
    CalcBtn7 = makeButton("Calc", "CalcBtn7", this);
    SaveBtnDrift = makeButton("Save", "SaveBtnDrift", this);
    SaveBtnDrift->setToolTip("Save the table as an instrument drift file");
    Writebtn4 = makeButton("Write", "Writebtn4", this);
    Writebtn4->setToolTip("Write the distribution and maximum drift coefficients of the chosen level into the instrument");
    bottom->addWidget(CalcBtn7);
    bottom->addStretch(1);
    bottom->addWidget(SaveBtnDrift);
    bottom->addWidget(Writebtn4);
    lay->addLayout(bottom);
    lay->addStretch(1);

    // Edits typed by the user go into the model as column, row and text; CommitCell takes the
    // value, and reloadGrid then shows every cell the model has changed. Changes made with
    // loading_ set are reloads and are skipped.
    connect(sgDrift, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (loading_)
            return;
        page_.SetCell(item->column(), item->row(), item->text().toStdString());
        page_.CommitCell(item->column(), item->row());
        reloadGrid();
    });
    // Only the new cell is passed on; the previous row and column are ignored.
    connect(sgDrift, &QTableWidget::currentCellChanged, this,
            [this](int row, int col, int, int) { cellChosen(row, col); });
}

void TCalDriftPage::cellChosen(int row, int col)
{
    // Negative indices mean there is no current cell.
    if (loading_ || row < 0 || col < 0)
        return;
    // The model already has this cell, so nothing moves.
    if (TDriftCell{col, row} == page_.Current)
        return;
    // The model may pick a cell other than the one clicked. The grid is then moved there with
    // loading_ set, so that move does not call cellChosen again.
    const TDriftCell to = page_.SelectCell({col, row});
    reloadGrid();
    if (to.Col != col || to.Row != row) {
        loading_ = true;
        sgDrift->setCurrentCell(to.Row, to.Col);
        loading_ = false;
    }
}

// Tells the model when focus leaves or enters the grid, and puts the grid's current cell where the
// model says it is.
bool TCalDriftPage::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == sgDrift) {
        if (e->type() == QEvent::FocusOut) {
            // During FocusOut, focusWidget is already the widget that takes focus. Focus that
            // moves to a cell editor inside the grid is not a leave.
            QWidget* next = QApplication::focusWidget();
            if (!next || !sgDrift->isAncestorOf(next)) {
                // Leaving lets the model change cells; the grid is reloaded and its current cell
                // reset from page_.Current, with loading_ set so cellChosen is not called.
                page_.LeaveGrid();
                reloadGrid();
                loading_ = true;
                sgDrift->setCurrentCell(page_.Current.Row, page_.Current.Col);
                loading_ = false;
            }
        } else if (e->type() == QEvent::FocusIn && page_.Remembered.Col != 0) {
            page_.EnterGrid();
            loading_ = true;
            sgDrift->setCurrentCell(page_.Current.Row, page_.Current.Col);
            loading_ = false;
        }
    }
    // The events still go on to the grid as usual.
    return QWidget::eventFilter(watched, e);
}

void TCalDriftPage::reloadGrid()
{
    // Every cell is rewritten from the model, with loading_ set so that itemChanged does not send
    // the texts back.
    loading_ = true;
    for (int r = 0; r < TDriftPage::RowCount; ++r)
        for (int c = 0; c < TDriftPage::ColCount; ++c) {
            const QString t = QString::fromStdString(page_.Cell(c, r));
            // Only cells whose text differs are set, so unchanged cells are not touched.
            if (sgDrift->item(r, c)->text() != t)
                sgDrift->item(r, c)->setText(t);
        }
    loading_ = false;
}

void TCalDriftPage::Refresh(bool linkBusy)
{
    reloadGrid();
    {
        // The blockers keep toggled from being emitted while the model's state is shown; they are
        // released at the end of this block.
        const QSignalBlocker a(rbLow), b(rbHigh), c(rbHighRd), d(rbLowRd);
        // Dir below zero checks Low and above zero checks High; at 0 neither is checked.
        rbLow->setChecked(page_.Dir < 0);
        rbHigh->setChecked(page_.Dir > 0);
        rbHighRd->setChecked(page_.HighReading);
        rbLowRd->setChecked(!page_.HighReading);
    }
    for (int j = 0; j < 5; ++j)
        StepHeaders[static_cast<std::size_t>(j)]->setText(QString::fromStdString(page_.StepHeader(j)));
    // Both boxes use the same label texts; only their fields differ by level.
    showLabels(LabelsDrift1, page_.MaxDriftLabels());
    showLabels(LabelsDrift2, page_.MaxDriftLabels());
    showLabels(LabelsFord1, page_.DistributionLabels());
    showLabels(LabelsFord2, page_.DistributionLabels());
    showFields(edtDrift1, page_.FieldTexts(TDriftPage::MaxDriftLevel1));
    showFields(edtFord1, page_.FieldTexts(TDriftPage::DistributionLevel1));
    showFields(edtDrift2, page_.FieldTexts(TDriftPage::MaxDriftLevel3));
    showFields(edtFord2, page_.FieldTexts(TDriftPage::DistributionLevel3));
    // Write is disabled while the link is busy.
    Writebtn4->setEnabled(!linkBusy);
}

} // namespace kvui
