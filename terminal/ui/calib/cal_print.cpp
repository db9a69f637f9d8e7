/*
 * Draws text lines from top to bottom on a painter over the printer. A new page starts when the
 * next line's descent would pass the bottom of the paint rectangle. If the printer cannot be
 * opened, the function returns false and, when asked, gives the reason; otherwise it returns the
 * result of ending the painter.
 */
#include "terminal/ui/calib/cal_print.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPrinter>

namespace kvui {

bool PrintTextLines(QPrinter& printer, const QFont& font, const std::vector<std::string>& lines, std::string* why)
{
    QPainter p;
    if (!p.begin(&printer)) {
        if (why)
            *why = "The printer could not be opened.";
        return false;
    }
    // The font keeps its size on paper whatever the printer's resolution.
    QFont f(font, &printer);
    p.setFont(f);
    const QFontMetrics fm(f, &printer);
    const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
    const int lineHeight = fm.lineSpacing();
    int y = fm.ascent();
    for (const auto& line : lines) {
        // The check comes before each line is drawn, so a page always gets at least one line.
        if (y + fm.descent() > page.height()) {
            printer.newPage();
            y = fm.ascent();
        }
        p.drawText(0, y, QString::fromStdString(line));
        y += lineHeight;
    }
    return p.end();
}

} // namespace kvui
