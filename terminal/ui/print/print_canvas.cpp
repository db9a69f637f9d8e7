// The printer canvas of one print job: fitted texts and the pages of the
// print dialog's range.
#include "terminal/ui/print/print_canvas.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPrinter>

#include <algorithm>
#include <string>

#include "terminal/data/computing.h"

namespace kvui {

namespace {

// The progress form is renewed at every this many pages: often enough to
// follow, seldom enough to cost little of a printout of many short pages.
constexpr int kProgressPages = 5;

std::string pageText(int page, int pages)
{
    return "Printing page " + std::to_string(page) + " of " + std::to_string(pages);
}

} // namespace

TPrintCanvas::TPrintCanvas(QPrinter& printer, QPainter& painter, bool counting)
    : printer_(printer), painter_(painter), counting_(counting)
{
    if (printer.printRange() == QPrinter::PageRange)
        ranges_ = printer.pageRanges();
    shown_ = wanted(page_);
    sheet_ = shown_;
}

TPrintCanvas::~TPrintCanvas() = default;

void TPrintCanvas::ShowProgress(int pages, bool cancellable)
{
    if (counting_ || progress_ || pages < LongPrintoutPages)
        return;
    pages_ = pages;
    progress_ = std::make_unique<kvdata::TComputingScope>(pageText(page_, pages_), cancellable);
    cancelled_ = progress_->Step(page_ - 1, pages_);
}

bool TPrintCanvas::wanted(int page) const { return !counting_ && (ranges_.isEmpty() || ranges_.contains(page)); }

bool RangeNamesAPage(const QPrinter& printer, int pages)
{
    if (printer.printRange() != QPrinter::PageRange || printer.pageRanges().isEmpty())
        return pages > 0;
    for (const QPageRanges::Range& r : printer.pageRanges().toRangeList())
        if (r.from <= pages && r.to >= 1)
            return true;
    return false;
}

int TPrintCanvas::Width(const QString& text) const { return painter_.fontMetrics().horizontalAdvance(text); }

int TPrintCanvas::LineHeight() const
{
    const QFontMetrics fm = painter_.fontMetrics();
    return std::max(fm.ascent() + fm.descent(), fm.boundingRect("Hy").height());
}

void TPrintCanvas::NewPage()
{
    ++page_;
    if (progress_ && page_ % kProgressPages == 0) {
        progress_->SetLabel(pageText(page_, std::max(page_, pages_)));
        cancelled_ = progress_->Step(page_ - 1, std::max(page_, pages_));
    }
    shown_ = wanted(page_);
    if (!shown_)
        return;
    // The painter began the first sheet; every later printed page needs one.
    if (sheet_)
        printer_.newPage();
    sheet_ = true;
}

QString TPrintCanvas::Fitted(const QString& text, int width) const
{
    const QFontMetrics fm = painter_.fontMetrics();
    if (fm.horizontalAdvance(text) <= width)
        return text;
    return fm.elidedText(text, Qt::ElideMiddle, std::max(0, width));
}

void TPrintCanvas::Text(int x, int y, const QString& text, int limit)
{
    if (!shown_ || text.isEmpty())
        return;
    const QString t = limit == INT_MAX ? text : Fitted(text, limit - x);
    painter_.drawText(x, y + painter_.fontMetrics().ascent(), t);
}

void TPrintCanvas::RightText(int right, int y, const QString& text)
{
    if (!shown_ || text.isEmpty())
        return;
    painter_.drawText(right - Width(text), y + painter_.fontMetrics().ascent(), text);
}

} // namespace kvui
