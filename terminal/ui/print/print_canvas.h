#pragma once
// The printer canvas of one print job: texts placed by their top and kept
// inside a right limit, and the printout's pages, of which only those in the
// range chosen in the print dialog go on paper. A long printout shows how
// far it has come on the progress form.
#include <QPageRanges>
#include <QString>

#include <climits>
#include <memory>

class QPainter;
class QPrinter;

namespace kvdata {
class TComputingScope;
}

namespace kvui {

// A printout of this many pages or more runs under the progress form.
constexpr int LongPrintoutPages = 20;

class TPrintCanvas {
public:
    // Begins with page 1 of the printout. With a page range chosen in the
    // print dialog only its pages are printed, each under its own number
    // and laid out as in the whole printout. Counting: no page is printed,
    // the printout is only laid out, and Page() ends as its number of pages.
    TPrintCanvas(QPrinter& Printer, QPainter& Painter, bool Counting = false);
    ~TPrintCanvas();
    TPrintCanvas(const TPrintCanvas&) = delete;
    TPrintCanvas& operator=(const TPrintCanvas&) = delete;

    // A long printout (Pages pages, at least LongPrintoutPages) runs under
    // the progress form "Wait" with the busy cursor: the form shows the page
    // reached, renewed every few pages, and the window paints meanwhile.
    // Cancellable: its Cancel button (or closing the window) stops the
    // printout, Cancelled() then being true; the printout's loops stop at
    // their next line. The form goes with the canvas.
    void ShowProgress(int Pages, bool Cancellable);
    bool Cancelled() const { return cancelled_; }

    QPainter& Painter() const { return painter_; }
    int Width(const QString& Text) const;
    // The height of a text line: the font's ascent and descent, so that the
    // lines of a block never reach into one another.
    int LineHeight() const;

    // The page of the printout being laid out (from 1), and whether it is
    // printed.
    int Page() const { return page_; }
    bool Shown() const { return shown_; }
    // The printout's next page; a new sheet when it is printed and one was
    // printed before it.
    void NewPage();

    // Text with its top at Y, starting at X. Where it would pass Limit it is
    // shortened by an ellipsis in its middle, so it ends there.
    void Text(int X, int Y, const QString& Text, int Limit = INT_MAX);
    // Text with its top at Y, ending at Right.
    void RightText(int Right, int Y, const QString& Text);

    // Text shortened by an ellipsis in its middle to at most Width pixels.
    QString Fitted(const QString& Text, int Width) const;

private:
    bool wanted(int page) const;

    QPrinter& printer_;
    QPainter& painter_;
    QPageRanges ranges_;  // empty: every page
    int page_ = 1;
    bool shown_ = true;
    bool sheet_ = false;  // a sheet has been printed on
    bool counting_ = false;
    std::unique_ptr<kvdata::TComputingScope> progress_;
    int pages_ = 0;  // of the printout, for the progress form
    bool cancelled_ = false;
};

// Whether the page range chosen on Printer (none chosen: every page) names
// a page of a printout of Pages pages.
bool RangeNamesAPage(const QPrinter& Printer, int Pages);

} // namespace kvui
