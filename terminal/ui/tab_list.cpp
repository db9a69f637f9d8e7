#include "terminal/ui/tab_list.h"

#include <QEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionHeaderV2>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "platform/clock.h"
#include "terminal/data/qr_registry.h"

using namespace kvdata;

namespace kvui {
namespace {

QString qs(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }

// Paints a row's fields in the header's columns.
class ColumnDelegate : public QStyledItemDelegate {
public:
    explicit ColumnDelegate(HeaderListBox* box) : QStyledItemDelegate(box), box_(box) {}

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem opt(option);
        initStyleOption(&opt, index);
        const QString text = opt.text;
        opt.text.clear();
        opt.widget->style()->drawControl(QStyle::CE_ItemViewItem, &opt, p, opt.widget);
        const std::string row = text.toStdString();
        auto* header = box_->header();
        p->save();
        p->setPen(opt.palette.color(opt.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
        for (int c = 0; c < box_->sectionCount(); ++c) {
            const int left = header->sectionViewportPosition(c) + 2;
            const QRect cell(left, opt.rect.top(), header->sectionSize(c) - 4, opt.rect.height());
            p->drawText(cell, Qt::AlignLeft | Qt::AlignVCenter, qs(GetColumnText(row, box_->delimiter(), c)));
        }
        p->restore();
    }

private:
    HeaderListBox* box_;
};

} // namespace

void TTabList::SetTab(int index, int position)
{
    if (index < 0 || index > 99)
        return;
    Tabs[static_cast<std::size_t>(index)] = static_cast<int16_t>(position);
}

std::vector<TTabList::Segment> TTabList::Layout(const std::string& text,
                                                const std::function<int(const std::string&)>& width) const
{
    std::vector<Segment> out;
    auto stop = [this](int k) { return k >= 0 && k < 100 ? Tabs[static_cast<std::size_t>(k)] : 0; };
    int k = 0;
    std::string seg;
    for (char c : text) {
        if (c == '\t') {
            out.push_back({stop(k), seg});
            ++k;
            seg.clear();
        } else if (c == '\v') {
            ++k;
            out.push_back({stop(k) - width(seg), seg});
            seg.clear();
        } else {
            seg += c;
        }
    }
    out.push_back({stop(k), seg});
    return out;
}

void TTabList::DrawItem(QPainter& canvas, const QRect& rect, int height, const std::string& text) const
{
    canvas.fillRect(QRect(rect.left(), rect.top(), rect.width(), height), canvas.brush());
    const QFontMetrics fm(canvas.font());
    const auto segments = Layout(text, [&](const std::string& s) { return fm.horizontalAdvance(qs(s)); });
    for (const auto& s : segments) {
        if (s.text.empty())
            continue;
        canvas.drawText(QRect(s.x, rect.top(), fm.horizontalAdvance(qs(s.text)) + 1, height),
                        Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, qs(s.text));
    }
}

namespace {

void fitHeaderHeightNow(QHeaderView* header)
{
    const int h = header->sizeHint().height();
    if (h > 0)
        header->setFixedHeight(h);
}

// Fits a hidden header when it is next shown: measuring every section's
// caption is the costly part, and a header on a page not shown yet would
// otherwise be measured again for each change of its captions.
class FitWhenShown : public QObject {
public:
    explicit FitWhenShown(QHeaderView* header) : QObject(header) { header->installEventFilter(this); }

    void arm() { pending_ = true; }
    void disarm() { pending_ = false; }

    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() == QEvent::Show && pending_) {
            pending_ = false;
            fitHeaderHeightNow(static_cast<QHeaderView*>(watched));
        }
        return false;
    }

private:
    bool pending_ = false;
};

} // namespace

void FitHeaderHeight(QHeaderView* header)
{
    FitWhenShown* later = nullptr;
    for (QObject* child : header->children())
        if ((later = dynamic_cast<FitWhenShown*>(child)))
            break;
    if (!header->isVisible()) {
        if (!later)
            later = new FitWhenShown(header);
        later->arm();
        return;
    }
    if (later)
        later->disarm();
    fitHeaderHeightNow(header);
}

QSize CaptionHeader::sectionSizeFromContents(int logicalIndex) const
{
    ensurePolished();
    const QVariant hint = model() ? model()->headerData(logicalIndex, orientation(), Qt::SizeHintRole) : QVariant();
    if (hint.isValid())
        return hint.toSize();
    QStyleOptionHeaderV2 opt;
    initStyleOption(&opt);
    opt.section = logicalIndex;
    opt.fontMetrics = fontMetrics();
    if (model())
        opt.text = model()->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString();
    return style()->sizeFromContents(QStyle::CT_HeaderSection, &opt, QSize(), this);
}

HeaderListBox::HeaderListBox(QWidget* parent)
    : QWidget(parent),
      header_(new CaptionHeader(this)),
      list_(new QListWidget(this)),
      captions_(new QStandardItemModel(this))
{
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    header_->setModel(captions_);
    header_->setSectionsClickable(true);
    // The header keeps its own height and the rows take the rest; an empty
    // section after the last column reaches to the right edge.
    header_->setStretchLastSection(true);
    header_->setSectionResizeMode(QHeaderView::Interactive);
    header_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    lay->addWidget(header_);
    lay->addWidget(list_, 1);
    list_->setItemDelegate(new ColumnDelegate(this));
    list_->setUniformItemSizes(true);
    connect(header_, &QHeaderView::sectionResized, list_->viewport(),
            [this] { list_->viewport()->update(); });
}

void HeaderListBox::setSections(const std::vector<std::string>& captions, const std::vector<int>& widths)
{
    QStringList labels;
    for (const auto& c : captions)
        labels << qs(c);
    labels << QString();  // the filler up to the right edge
    captions_->clear();
    captions_->setColumnCount(labels.size());
    captions_->setHorizontalHeaderLabels(labels);
    allowClick_.assign(captions.size(), true);
    minWidth_.assign(captions.size(), header_->minimumSectionSize());
    for (std::size_t i = 0; i < widths.size() && i < captions.size(); ++i)
        header_->resizeSection(static_cast<int>(i), widths[i]);
    FitHeaderHeight(header_);
}

bool HeaderListBox::sectionAllowsClick(int i) const
{
    return i >= 0 && i < static_cast<int>(allowClick_.size()) && allowClick_[static_cast<std::size_t>(i)];
}

void HeaderListBox::setSectionAllowsClick(int i, bool allow)
{
    if (i >= 0 && i < static_cast<int>(allowClick_.size()))
        allowClick_[static_cast<std::size_t>(i)] = allow;
}

int HeaderListBox::sectionMinWidth(int i) const
{
    return i >= 0 && i < static_cast<int>(minWidth_.size()) ? minWidth_[static_cast<std::size_t>(i)] : 0;
}

void HeaderListBox::setSectionMinWidth(int i, int w)
{
    if (i >= 0 && i < static_cast<int>(minWidth_.size()))
        minWidth_[static_cast<std::size_t>(i)] = w;
}

std::string HeaderListBox::sectionCaption(int i) const
{
    return captions_->headerData(i, Qt::Horizontal).toString().toStdString();
}

std::vector<std::string> HeaderListBox::rows() const
{
    std::vector<std::string> out;
    out.reserve(static_cast<std::size_t>(list_->count()));
    for (int i = 0; i < list_->count(); ++i)
        out.push_back(list_->item(i)->text().toStdString());
    return out;
}

void HeaderListBox::setRows(const std::vector<std::string>& rows)
{
    list_->clear();
    for (const auto& r : rows)
        list_->addItem(qs(r));
}

TTrackDeviderClick::TTrackDeviderClick(HeaderListBox* listBox) : QObject(listBox), box_(listBox)
{
    box_->header()->viewport()->installEventFilter(this);
}

// Qt drops an event filter by itself when the filter object goes.
TTrackDeviderClick::~TTrackDeviderClick() = default;

bool TTrackDeviderClick::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
        HeaderClick(static_cast<QMouseEvent*>(event)->position().toPoint().x());
    } else if (event->type() == QEvent::MouseButtonRelease) {
        ApplyWidth();
    }
    return QObject::eventFilter(watched, event);
}

void TTrackDeviderClick::HeaderClick(int x)
{
    const int64_t now = platform::waiter().nowMs();
    if (lastClick_ == 0 || now - lastClick_ >= 300) {
        lastClick_ = now;
        return;
    }
    lastClick_ = 0;
    auto* header = box_->header();
    const int n = box_->sectionCount();
    for (int i = 0; i < n; ++i) {
        const int right = header->sectionViewportPosition(i) + header->sectionSize(i);
        int zoneEnd = right + 10;
        if (i + 1 < n) {
            const int nextRight = header->sectionViewportPosition(i + 1) + header->sectionSize(i + 1);
            zoneEnd = std::min(zoneEnd, nextRight);
        }
        if (zoneEnd > x) {
            pendingWidth_ = box_->sectionAllowsClick(i) ? ColumnTextWidth(i) : box_->sectionMinWidth(i);
            pendingColumn_ = i;
            return;
        }
    }
}

void TTrackDeviderClick::ApplyWidth()
{
    if (pendingWidth_ != 0)
        box_->header()->resizeSection(pendingColumn_, pendingWidth_ + 11);
    pendingWidth_ = 0;
}

int TTrackDeviderClick::ColumnTextWidth(int column) const
{
    const QFontMetrics headerFm(box_->header()->font());
    const QFontMetrics listFm(box_->list()->font());
    int widest = headerFm.horizontalAdvance(qs(box_->sectionCaption(column))) + 8;
    for (const auto& row : box_->rows())
        widest = std::max(widest, listFm.horizontalAdvance(qs(GetColumnText(row, box_->delimiter(), column))));
    return widest;
}

} // namespace kvui
