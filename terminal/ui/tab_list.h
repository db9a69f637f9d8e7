#pragma once
// Painting delimited rows in columns, and a list box with a column header
// whose dividers fit a column to its widest text on a double click.
#include <QHeaderView>
#include <QStandardItemModel>
#include <QListWidget>
#include <QPointer>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QFontMetrics;
class QLabel;
class QPainter;
class QStyleOptionViewItem;

namespace kvui {

// A row of tab stops. A TAB (9) ends a segment drawn left-aligned at the
// current stop and moves to the next; a vertical tab (11) moves to the next
// stop first and ends a segment drawn right-aligned so that it ends there;
// the text left over is drawn left-aligned at the current stop.
class TTabList {
public:
    std::array<int16_t, 100> Tabs{};

    void SetTab(int index, int position);

    struct Segment {
        int x = 0;           // left edge of the drawn text
        std::string text;    // UTF-8
    };
    // Where each segment goes, given a text-width function.
    std::vector<Segment> Layout(const std::string& text, const std::function<int(const std::string&)>& width) const;

    // Fills Rect from its top over `height` with the painter's brush, then
    // draws the text in columns at y = rect top (x positions absolute).
    void DrawItem(QPainter& canvas, const QRect& rect, int height, const std::string& text) const;
};

// Paints a list row at the stops: the row's background in the highlight
// colour when it is selected (the base colour else), its text in the
// matching colour and the option's font. Shift: how far right of the stops'
// origin the row's left edge lies.
void PaintTabRow(QPainter& painter, const QStyleOptionViewItem& option, const TTabList& stops,
                 const std::string& text, int shift = 0);

// The columns of a series row under its labels "Ser", "First", "Last",
// "Count", "Date" and "Time": each as wide as the widest text a series shows
// there, or its label if wider, two digits apart (date and time four). The
// four numbers end at stops 1 to 4 and the date and the time begin at stops
// 5 and 6, counted from Start (stop 0 is 0); each label is moved over its
// column, LabelShift further right. Returns where the time column ends.
int PlaceSeriesColumns(TTabList& tabs, QLabel* const (&labels)[6], const QFontMetrics& fm, int start,
                       int labelShift);

// A horizontal header of column captions: one section per caption, then an
// empty one that reaches the right edge. It is as high as its captions (a
// header view's own minimum is that of a scrolling area, several lines high)
// and measures them in its own font: a header view measures captions in bold,
// to leave room for a highlighted section; these headers never highlight one,
// and measuring so would load the bold face at start only for that.
class CaptionHeader : public QHeaderView {
public:
    explicit CaptionHeader(QWidget* parent = nullptr);

    // Sets the captions, section i widths[i] wide as far as widths go, and
    // fits the height to them; a hidden header is fitted when it is next
    // shown, as measuring every caption is the costly part. Captions already
    // in place are neither set nor measured again.
    void setCaptions(const std::vector<std::string>& captions, const std::vector<int>& widths);

protected:
    QSize sectionSizeFromContents(int logicalIndex) const override;
    void showEvent(QShowEvent* e) override;

private:
    void fitHeight();

    QStandardItemModel* captions_;
    bool fitWhenShown_ = false;
};

// A list of delimited rows under a column header; each row is painted in the
// header's columns.
class HeaderListBox : public QWidget {
public:
    explicit HeaderListBox(QWidget* parent = nullptr);

    QHeaderView* header() const { return header_; }
    QListWidget* list() const { return list_; }

    char delimiter() const { return delimiter_; }
    void setDelimiter(char d) { delimiter_ = d; }

    // Sections: caption, width, whether a click may fit it, minimum width.
    // An empty section after them fills the header to the right edge.
    void setSections(const std::vector<std::string>& captions, const std::vector<int>& widths);
    int sectionCount() const { return static_cast<int>(allowClick_.size()); }
    bool sectionAllowsClick(int i) const;
    void setSectionAllowsClick(int i, bool allow);
    int sectionMinWidth(int i) const;
    void setSectionMinWidth(int i, int w);
    std::string sectionCaption(int i) const;

    std::vector<std::string> rows() const;
    void setRows(const std::vector<std::string>& rows);

private:
    CaptionHeader* header_;
    QListWidget* list_;
    char delimiter_ = ';';
    std::vector<bool> allowClick_;
    std::vector<int> minWidth_;
};

// Double-click near a column divider of a HeaderListBox's header to fit that
// column to its widest text: a mouse-down within 0.3 s of the previous one
// picks the column, the mouse-up applies the width.
class TTrackDeviderClick : public QObject {
public:
    explicit TTrackDeviderClick(HeaderListBox* listBox);
    ~TTrackDeviderClick() override;

    // Mouse-down at header x (the time comes from the program's clock).
    void HeaderClick(int x);
    // Mouse-up.
    void ApplyWidth();
    // Caption width + 8, or the widest cell text of the column if larger.
    int ColumnTextWidth(int column) const;

    int pendingWidth() const { return pendingWidth_; }
    int pendingColumn() const { return pendingColumn_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<HeaderListBox> box_;
    int64_t lastClick_ = 0;  // ms on the program's clock; 0 after a double click
    int pendingWidth_ = 0;
    int pendingColumn_ = 0;
};

} // namespace kvui
