/*
 * Lays out and paints delimited text in columns. TTabList turns tab-separated text into x
 * positions at its stops; PaintTabRow and PlaceSeriesColumns use it for rows under labels.
 * HeaderListBox pairs a CaptionHeader with a list whose ColumnDelegate draws each row's fields
 * inside the header's sections. TTrackDeviderClick watches the header's viewport: a second
 * mouse-down within 300 ms picks a column, and the release resizes it. sectionCount is the size of
 * allowClick_, so columns exist only after setSections.
 */
#include "terminal/ui/tab_list.h"

#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionHeaderV2>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>

#include "platform/clock.h"
#include "terminal/data/qr_registry.h"
#include "terminal/ui/reader_names.h"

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
        // The text is taken out so the style paints only the background, selection and focus; the
        // fields are drawn per column after that.
        const QString text = opt.text;
        opt.text.clear();
        opt.widget->style()->drawControl(QStyle::CE_ItemViewItem, &opt, p, opt.widget);
        const std::string row = text.toStdString();
        auto* header = box_->header();
        p->save();
        p->setPen(opt.palette.color(opt.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
        // Only the caption sections get text, never the filler section. Each cell is inset 2
        // pixels on both sides.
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
    // Indices outside 0..99 are ignored. Positions are stored as int16_t.
    if (index < 0 || index > 99)
        return;
    Tabs[static_cast<std::size_t>(index)] = static_cast<int16_t>(position);
}

std::vector<TTabList::Segment> TTabList::Layout(const std::string& text,
                                                const std::function<int(const std::string&)>& width) const
{
    std::vector<Segment> out;
    // Stops past 99 count as 0.
    auto stop = [this](int k) { return k >= 0 && k < 100 ? Tabs[static_cast<std::size_t>(k)] : 0; };
    int k = 0;
    std::string seg;
    // For example, with stops 0, 50 and 120, and "b" 10 wide, "a\tb\vc" yields "a" at 0, "b" at
    // 110 so that it ends at 120, and "c" at 120. Consecutive separators yield empty segments.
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
    // The fill covers `height` from the top, not the rect's own height.
    canvas.fillRect(QRect(rect.left(), rect.top(), rect.width(), height), canvas.brush());
    const QFontMetrics fm(canvas.font());
    const auto segments = Layout(text, [&](const std::string& s) { return fm.horizontalAdvance(qs(s)); });
    for (const auto& s : segments) {
        // Empty segments from consecutive separators are skipped, not drawn.
        if (s.text.empty())
            continue;
        // TextDontClip and the extra pixel keep glyphs that overhang their advance from being cut.
        canvas.drawText(QRect(s.x, rect.top(), fm.horizontalAdvance(qs(s.text)) + 1, height),
                        Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, qs(s.text));
    }
}

void PaintTabRow(QPainter& painter, const QStyleOptionViewItem& option, const TTabList& stops,
                 const std::string& text, int shift)
{
    painter.save();
    const bool selected = option.state & QStyle::State_Selected;
    painter.setBrush(option.palette.brush(selected ? QPalette::Highlight : QPalette::Base));
    painter.setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    painter.setFont(option.font);
    // The painter moves right by shift and the rect moves back by the same amount, so stop 0 lands
    // at shift while the fill still covers the row. For example, with shift 20, a row spanning
    // 0..200 is filled over -20..180 in the shifted coordinates.
    painter.translate(shift, 0);
    stops.DrawItem(painter, option.rect.translated(-shift, 0), option.rect.height(), text);
    painter.restore();
}

int PlaceSeriesColumns(TTabList& tabs, QLabel* const (&labels)[6], const QFontMetrics& fm, int start,
                       int labelShift)
{
    const int gap = fm.horizontalAdvance(QStringLiteral("00"));
    const QString widest[6] = {QStringLiteral("0000"),     QStringLiteral("0000000"), QStringLiteral("0000000"),
                               QStringLiteral("000000"),   QStringLiteral("00.00.00"), QStringLiteral("00:00:00")};
    // A column is as wide as its widest sample text or its label, whichever is wider.
    const auto width = [&](int i) { return std::max(fm.horizontalAdvance(widest[i]), labels[i]->width()); };
    int x = start;
    tabs.SetTab(0, 0);
    // The four numbers end at their stops, and their labels are right-aligned to them. For
    // example, with start 0, widths 30, 50, 50, 45 and a gap of 14, stops 1 to 4 are 30, 94, 158
    // and 217.
    for (int i = 0; i < 4; ++i) {
        x += width(i) + (i ? gap : 0);
        tabs.SetTab(i + 1, x);
        labels[i]->move(x - labels[i]->width() + labelShift, 0);
    }
    // The date and time start at their stops, each 2 gaps after the previous column, and x then
    // moves past them. In the example, the date begins at 245.
    for (int i = 4; i < 6; ++i) {
        x += 2 * gap;
        tabs.SetTab(i + 1, x);
        labels[i]->move(x + labelShift, 0);
        x += width(i);
    }
    return x;
}

CaptionHeader::CaptionHeader(QWidget* parent)
    : QHeaderView(Qt::Horizontal, parent), captions_(new QStandardItemModel(this))
{
    setModel(captions_);
    // The header keeps its own height and the rows under it take the rest.
    setStretchLastSection(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void CaptionHeader::setCaptions(const std::vector<std::string>& captions, const std::vector<int>& widths)
{
    QStringList labels;
    for (const std::string& c : captions)
        labels << qs(c);
    // This filler section is stretched to the right edge, because the last section stretches.
    labels << QString();  // the filler up to the right edge
    // The captions are compared, including the filler, so an unchanged set is neither set nor
    // measured again.
    bool same = captions_->columnCount() == labels.size();
    for (int i = 0; same && i < labels.size(); ++i)
        same = captions_->headerData(i, Qt::Horizontal).toString() == labels[i];
    if (!same) {
        if (captions_->columnCount() != labels.size())
            captions_->setColumnCount(static_cast<int>(labels.size()));
        captions_->setHorizontalHeaderLabels(labels);
    }
    // Widths are applied on every call, even when the captions are unchanged. Widths past the
    // captions are ignored, and the filler is never sized here.
    for (std::size_t i = 0; i < widths.size() && i < captions.size(); ++i)
        resizeSection(static_cast<int>(i), widths[i]);
    if (same)
        return;
    // A hidden header postpones measuring until showEvent.
    fitWhenShown_ = !isVisible();
    if (!fitWhenShown_)
        fitHeight();
}

QSize CaptionHeader::sectionSizeFromContents(int logicalIndex) const
{
    ensurePolished();
    const QVariant hint = model()->headerData(logicalIndex, orientation(), Qt::SizeHintRole);
    if (hint.isValid())
        return hint.toSize();
    QStyleOptionHeaderV2 opt;
    initStyleOption(&opt);
    opt.section = logicalIndex;
    // The metrics come from the header's own font, so sections are measured in the regular face
    // rather than bold.
    opt.fontMetrics = fontMetrics();
    opt.text = model()->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString();
    return style()->sizeFromContents(QStyle::CT_HeaderSection, &opt, QSize(), this);
}

void CaptionHeader::fitHeight()
{
    const int h = sizeHint().height();
    // A zero or negative hint leaves the height as it was.
    if (h > 0)
        setFixedHeight(h);
}

void CaptionHeader::showEvent(QShowEvent* e)
{
    QHeaderView::showEvent(e);
    // The flag is cleared first, so only the first show after new captions measures.
    if (fitWhenShown_) {
        fitWhenShown_ = false;
        fitHeight();
    }
}

HeaderListBox::HeaderListBox(QWidget* parent)
    : QWidget(parent),
      header_(new CaptionHeader(this)),
      list_(new QListWidget(this))
{
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    header_->setSectionsClickable(true);
    header_->setSectionResizeMode(QHeaderView::Interactive);
    lay->addWidget(header_);
    lay->addWidget(list_, 1);
    // The delegate is parented to the box, and it reads the box's header and delimiter whenever it
    // paints.
    list_->setItemDelegate(new ColumnDelegate(this));
    list_->setUniformItemSizes(true);
    // Rows are painted at the header's section positions, so any resize must repaint the list.
    connect(header_, &QHeaderView::sectionResized, list_->viewport(),
            [this] { list_->viewport()->update(); });
}

void HeaderListBox::setSections(const std::vector<std::string>& captions, const std::vector<int>& widths)
{
    header_->setCaptions(captions, widths);
    // A screen reader names the list by the captions of the columns shown.
    QStringList shown;
    // Columns with zero width are left out of the accessible name. A column with no given width
    // counts as shown.
    for (std::size_t i = 0; i < captions.size(); ++i)
        if (i >= widths.size() || widths[i] > 0)
            shown.push_back(QString::fromStdString(captions[i]));
    NameByColumns(list_, shown);
    // Each call resets every column to clickable and to the header's minimum section size.
    // Per-column settings must therefore be made after setSections.
    allowClick_.assign(captions.size(), true);
    minWidth_.assign(captions.size(), header_->minimumSectionSize());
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
    return header_->model()->headerData(i, Qt::Horizontal).toString().toStdString();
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
    // The filter goes on the viewport, because the header's mouse events arrive there.
    box_->header()->viewport()->installEventFilter(this);
}

// Qt drops an event filter by itself when the filter object goes.
TTrackDeviderClick::~TTrackDeviderClick() = default;

bool TTrackDeviderClick::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
        // Both the press and the system's double-click event count as mouse-downs, so the second
        // press of a double click goes through HeaderClick.
        HeaderClick(static_cast<QMouseEvent*>(event)->position().toPoint().x());
    } else if (event->type() == QEvent::MouseButtonRelease) {
        ApplyWidth();
    }
    // The events are passed on, so the header still resizes and clicks normally.
    return QObject::eventFilter(watched, event);
}

void TTrackDeviderClick::HeaderClick(int x)
{
    const int64_t now = platform::waiter().nowMs();
    // A first press, or one at least 300 ms after the last, only arms the timer. Because a match
    // resets lastClick_ to 0, a third quick press starts over.
    if (lastClick_ == 0 || now - lastClick_ >= 300) {
        lastClick_ = now;
        return;
    }
    lastClick_ = 0;
    auto* header = box_->header();
    const int n = box_->sectionCount();
    for (int i = 0; i < n; ++i) {
        const int right = header->sectionViewportPosition(i) + header->sectionSize(i);
        // Each column's zone ends 10 pixels past its divider, but not past the next column's
        // divider. Any x below that end picks the column. For example, with dividers at 80 and
        // 150, x = 85 picks column 0, because min(90, 150) = 90 > 85.
        int zoneEnd = right + 10;
        if (i + 1 < n) {
            const int nextRight = header->sectionViewportPosition(i + 1) + header->sectionSize(i + 1);
            zoneEnd = std::min(zoneEnd, nextRight);
        }
        if (zoneEnd > x) {
            // A column that does not allow the fit snaps to its minimum width instead.
            pendingWidth_ = box_->sectionAllowsClick(i) ? ColumnTextWidth(i) : box_->sectionMinWidth(i);
            pendingColumn_ = i;
            return;
        }
    }
}

void TTrackDeviderClick::ApplyWidth()
{
    // A pendingWidth_ of 0 means nothing is pending. Every release clears it, so a release without
    // a preceding double click does nothing.
    if (pendingWidth_ != 0)
        box_->header()->resizeSection(pendingColumn_, pendingWidth_ + 11);
    pendingWidth_ = 0;
}

int TTrackDeviderClick::ColumnTextWidth(int column) const
{
    const QFontMetrics headerFm(box_->header()->font());
    const QFontMetrics listFm(box_->list()->font());
    // The caption is measured in the header's font and the cells in the list's font.
    int widest = headerFm.horizontalAdvance(qs(box_->sectionCaption(column))) + 8;
    for (const auto& row : box_->rows())
        widest = std::max(widest, listFm.horizontalAdvance(qs(GetColumnText(row, box_->delimiter(), column))));
    return widest;
}

} // namespace kvui
