/*
 * Prints received text line by line through a QPainter on the caller's printer. start opens the
 * job and sets the font and metrics; put builds the open line; newLine draws it and breaks pages;
 * stop flushes and ends the job.
 */
#include "terminal/ui/commands/printer_echo.h"

#include <QFontMetrics>
#include <QPrinter>

#include "platform/codepage.h"

namespace kvui {

bool TPrinterEcho::start(const QFont& terminalFont, std::string* why)
{
    if (active())
        return true;
    printer_.setPageOrientation(QPageLayout::Portrait);
    auto painter = std::make_unique<QPainter>();
    if (!painter->begin(&printer_)) {
        if (why)
            *why = "The printer cannot be opened.";
        return false;
    }
    QFont font = terminalFont;
    font.setBold(false);
    font.setItalic(false);
    font.setUnderline(false);
    font.setPointSize(10);
    painter->setFont(QFont(font, painter->device()));
    const QFontMetrics fm(painter->font(), painter->device());
    lineHeight_ = fm.lineSpacing();
    ascent_ = fm.ascent();
    painter_ = std::move(painter);
    y_ = 0;
    line_.clear();
    // Five empty lines advance the pen without drawing, and only the first printed line gets the
    // ten blanks.
    for (int i = 0; i < 5; ++i)
        newLine();
    line_ = std::string(10, ' ');
    return true;
}

void TPrinterEcho::put(unsigned char c)
{
    if (!active())
        return;
    if (c == '\r')
        newLine();
    else if (c == 8) {
        if (!line_.empty())
            line_.pop_back();
    } else if (c >= 32 || c == '\t')
        line_.push_back(static_cast<char>(c));
}

void TPrinterEcho::newLine()
{
    const QRect page = painter_->viewport();
    // A new page starts when the next line would pass the bottom of the viewport.
    if (y_ + lineHeight_ > page.height()) {
        printer_.newPage();
        y_ = 0;
    }
    if (!line_.empty())
        painter_->drawText(0, y_ + ascent_, QString::fromStdString(platform::cp1252ToUtf8(line_)));
    y_ += lineHeight_;
    line_.clear();
}

void TPrinterEcho::stop()
{
    if (!active())
        return;
    // A last line of blanks alone is not printed.
    if (!line_.empty() && line_.find_first_not_of(' ') != std::string::npos)
        newLine();
    painter_->end();
    painter_.reset();
    line_.clear();
}

} // namespace kvui
