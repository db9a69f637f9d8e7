#include "extension/import/ui/data_window.h"

#include <QAbstractTableModel>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTableView>

#include <algorithm>
#include <exception>
#include <new>
#include <stdexcept>
#include <vector>

#include "extension/import/native.h"
#include "extension/import/ui/plot_window.h"
#include "extension/import/ui/window_helpers.h"

namespace vyt {

namespace {

enum : int { idExport = 201, idGraphLabel = 202, idPlotChoice = 203, idImport = 205, idList = 210, idPlot = 211 };

// The rows whose cells a column is fitted to (with the last), the room beside
// a cell's text, and the widest a column is made for its texts.
constexpr int kSampleRows = 50;
constexpr int kCellPadding = 12;
constexpr int kWidestColumn = 640;

// The list's cells, asked for one at a time: only the cells on screen are
// ever turned into text for the list.
class CellModel : public QAbstractTableModel {
public:
    explicit CellModel(const Data& table, QObject* parent) : QAbstractTableModel(parent), table_(table) {}

    int rowCount(const QModelIndex& parent) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(table_.rowCount());
    }
    int columnCount(const QModelIndex& parent) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(table_.columns.size());
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole || !index.isValid())
            return {};
        CellText buffer;
        const std::string_view cell =
            table_.columns[static_cast<std::size_t>(index.column())].text(static_cast<std::size_t>(index.row()), buffer);
        return QString::fromUtf8(cell.data(), static_cast<qsizetype>(cell.size()));
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 ||
            static_cast<std::size_t>(section) >= table_.fields.size())
            return {};
        return QString::fromStdU16String(fieldLabel(table_.fields[static_cast<std::size_t>(section)]));
    }

private:
    const Data& table_;
};

QWidget* widgetOf(intptr_t handle)
{
    return qobject_cast<QWidget*>(reinterpret_cast<QObject*>(handle));
}

} // namespace

VYTImportData::VYTImportData(View view, QWidget* owner, intptr_t mainWindow)
    : QWidget(owner, Qt::Window), view_(std::move(view)), mainWindow_(mainWindow)
{
    setObjectName(QStringLiteral("VYTImportData"));
    setAttribute(Qt::WA_DeleteOnClose);
    setMinimumSize(760, 480);

    const int shift = view_.offerImport ? 145 : 0;
    export_ = static_cast<QPushButton*>(control(this, u"BUTTON", u"Export all fields...", wsTabStop, 12, 10, 135, 28,
                                                idExport));
    QObject::connect(export_, &QPushButton::clicked, this, [this] { exportAll(); });
    if (view_.offerImport) {
        import_ = static_cast<QPushButton*>(
            control(this, u"BUTTON", u"Import to KV5...", wsTabStop, 157, 10, 135, 28, idImport));
        QObject::connect(import_, &QPushButton::clicked, this, [this] { importToKv5(); });
    }
    QWidget* graphLabel = control(this, u"STATIC", u"Graph:", 0, 165 + shift, 15, 48, 22, idGraphLabel);
    plotChoice_ = static_cast<QComboBox*>(control(this, u"COMBOBOX", u"", cbsDropDownList | wsVScroll | wsTabStop,
                                                  216 + shift, 10, 265, 28, idPlotChoice));
    plotChoice_->setMaxVisibleItems(12);
    labelFor(graphLabel, plotChoice_);
    status_ = static_cast<QLabel*>(control(this, u"STATIC", statusText(view_), 0, 500 + shift, 15,
                                           view_.offerImport ? 295 : 440, 22, 0));
    // A larger font widens the buttons and labels of the row where their
    // texts need it.
    std::vector<QWidget*> row = {export_};
    if (import_)
        row.push_back(import_);
    row.insert(row.end(), {graphLabel, plotChoice_, status_});
    widenRow(row);

    list_ = new QTableView(this);
    list_->setObjectName(QStringLiteral("vyt%1").arg(idList));
    list_->setProperty("controlId", static_cast<int>(idList));
    list_->setModel(new CellModel(view_.table, list_));
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setShowGrid(true);
    list_->setWordWrap(false);
    list_->setTabKeyNavigation(false);
    list_->verticalHeader()->hide();
    // Rows of one height: the view never measures a row it does not show.
    list_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    list_->verticalHeader()->setDefaultSectionSize(list_->fontMetrics().height() + 6);
    list_->horizontalHeader()->setHighlightSections(false);
    list_->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    fitColumns();
    list_->setGeometry(12, 48, 920, 310);
    // The list is named by the count of its measurements above it.
    labelFor(status_, list_);

    for (int field : plotChoices(view_.table))
        plotChoice_->addItem(QString::fromStdU16String(fieldLabel(view_.table.fields[static_cast<std::size_t>(field)])),
                             field);
    plotChoice_->setCurrentIndex(std::max(0, plotChoice_->findData(view_.plotField)));

    plot_ = new VYTImportPlot(view_, this);
    plot_->setProperty("controlId", static_cast<int>(idPlot));
    plot_->setGeometry(12, 374, 920, 170);
    QObject::connect(plotChoice_, &QComboBox::currentIndexChanged, this, [this](int at) {
        view_.plotField = at < 0 ? -1 : plotChoice_->itemData(at).toInt();
        plot_->refresh();
    });
    layoutChildren();
}

void VYTImportData::fitColumns()
{
    // Each column's own width, widened where the font in use needs more for
    // its heading or its cells. A column holds one kind of text, so its first
    // rows and its last stand for all of them (the list never reads the rest).
    const QFontMetrics fm = list_->fontMetrics();
    QAbstractItemModel* const model = list_->model();
    const int rows = model->rowCount();
    std::vector<int> sample;
    for (int r = 0; r < std::min(rows, kSampleRows); ++r)
        sample.push_back(r);
    if (rows > kSampleRows)
        sample.push_back(rows - 1);
    for (int c = 0; c < model->columnCount(); ++c) {
        int width = std::max(columnWidth(view_.table.fields[static_cast<std::size_t>(c)]),
                             list_->horizontalHeader()->sectionSizeHint(c));
        for (int r : sample)
            width = std::max(width, fm.horizontalAdvance(model->data(model->index(r, c)).toString()) + kCellPadding);
        list_->setColumnWidth(c, std::min(width, kWidestColumn));
    }
}

void VYTImportData::layoutChildren()
{
    const int w = width(), h = height();
    const int plotHeight = std::max(120, (h - 90) / 3);
    list_->setGeometry(12, 48, w - 24, h - plotHeight - 72);
    plot_->setGeometry(12, h - plotHeight - 12, w - 24, plotHeight);
}

void VYTImportData::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutChildren();
}

void VYTImportData::exportAll()
{
    try {
        exportAllFields(view_);
    } catch (const std::exception& e) {
        error(this, e.what());
    }
}

void VYTImportData::importToKv5()
{
    try {
        const std::string payload = output(view_.table);
        if (vytnative::importNativeData(reinterpret_cast<intptr_t>(this), mainWindow_, view_.table, payload,
                                        view_.table.source))
            close();
    } catch (const std::exception& e) {
        error(this, e.what());
    }
}

namespace {

// The imported-fields windows that are open; each shows the dataset that was
// active when it opened.
std::vector<QPointer<VYTImportData>>& importedFieldsWindows()
{
    static std::vector<QPointer<VYTImportData>> windows;
    return windows;
}

} // namespace

void showImportedFields(intptr_t mainWindow)
{
    try {
        const vytnative::State& s = vytnative::state();
        auto* window = new VYTImportData(makeView(s.data, s.path, false), widgetOf(mainWindow), mainWindow);
        window->setWindowTitle(QStringLiteral("MEVO OV - Imported fields"));
        window->resize(1050, 650);
        auto& open = importedFieldsWindows();
        std::erase_if(open, [](const QPointer<VYTImportData>& w) { return w.isNull(); });
        open.emplace_back(window);
        window->show();
        // In front of the main window, also when that one fills the screen.
        window->raise();
        window->activateWindow();
    } catch (const std::bad_alloc&) {
        throw std::runtime_error("Cannot show imported data");
    }
}

void closeImportedFields()
{
    // Closing deletes a window, so the list is taken first.
    std::vector<QPointer<VYTImportData>> open;
    open.swap(importedFieldsWindows());
    for (const QPointer<VYTImportData>& w : open)
        if (w)
            w->close();
}

} // namespace vyt
