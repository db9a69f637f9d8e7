// The printer of the printouts, its page metrics and margins, and the page
// set-up for the main window's current page.
#include "terminal/ui/print/page_setup.h"

#include <QPrinter>
#include <QStackedWidget>

#include "terminal/ui/main_window.h"

namespace kvui {

// A function-local static, so the printer is made on the first call and every caller then shares
// it. Its orientation and page size stay set from one print job to the next.
QPrinter& MainPrinter()
{
    static QPrinter printer(QPrinter::HighResolution);
    return printer;
}

TPageMetrics PageMetrics(QPrinter& printer)
{
    // The orientation is saved and forced to portrait, so the metrics are always portrait figures
    // whatever the job's orientation. It is put back before returning.
    const QPageLayout::Orientation was = printer.pageLayout().orientation();
    printer.setPageOrientation(QPageLayout::Portrait);
    TPageMetrics m;
    const double dpiX = printer.logicalDpiX(), dpiY = printer.logicalDpiY();
    // The figures are millimetres per device pixel from the logical DPI. For example, at 600 dpi
    // this gives 600 / 25.4 ≈ 23.62 px per mm.
    m.PxPerMmX = dpiX / 25.4;
    m.PxPerMmY = dpiY / 25.4;
    const QRectF paper = printer.paperRect(QPrinter::DevicePixel);
    const QRectF page = printer.pageRect(QPrinter::DevicePixel);
    m.PageWidth = static_cast<int>(page.width());
    m.PageHeight = static_cast<int>(page.height());
    m.PaperWidthMm = paper.width() / m.PxPerMmX;
    m.PaperHeightMm = paper.height() / m.PxPerMmY;
    m.UnprintLeft = (page.left() - paper.left()) / m.PxPerMmX;
    m.UnprintTop = (page.top() - paper.top()) / m.PxPerMmY;
    // The right border is what the paper width leaves after the left offset and the page width.
    // For example, paper 4960 px wide with the page at 118 px and 4724 px wide leaves 118 px,
    // about 5 mm at 600 dpi.
    m.UnprintRight = (paper.width() - (page.left() - paper.left()) - page.width()) / m.PxPerMmX;
    m.UnprintBottom = (paper.height() - (page.top() - paper.top()) - page.height()) / m.PxPerMmY;
    printer.setPageOrientation(was);
    return m;
}

TPageMetrics MeasurePage(QPrinter& printer, TMargins& margins)
{
    const TPageMetrics m = PageMetrics(printer);
    // The margins are taken by reference and changed in place against the fresh metrics.
    BoundMargins(margins, m);
    return m;
}

bool ApplyPageSetup(TForm1& f, QPrinter& printer)
{
    bool selection = false;
    // Page 3 alone makes the result true. For graphs, the orientation comes from the GraphPortrait
    // setting.
    if (f.Page() == 3) {
        selection = true;
        printer.setPageOrientation(QPageLayout::Portrait);
    } else if (f.Notebook2->currentIndex() == 0) {
        printer.setPageOrientation(QPageLayout::Portrait);
    } else {
        printer.setPageOrientation(f.core.Settings.GraphPortrait ? QPageLayout::Portrait : QPageLayout::Landscape);
    }
    // The returned metrics are dropped; the call is made for its change to the saved margins.
    MeasurePage(printer, f.core.Settings.Margins);
    return selection;
}

} // namespace kvui
