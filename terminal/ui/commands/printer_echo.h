#pragma once
// Echo to printer: while on, the text received on the instrument link goes
// to the printer line by line, in the terminal's font at 10 points, a page
// at a time; stopping ends the print job.
#include <QFont>
#include <QPainter>

#include <memory>
#include <string>

class QPrinter;

namespace kvui {

class TPrinterEcho {
public:
    // `printer` stays the caller's and must outlive the echo.
    explicit TPrinterEcho(QPrinter& printer) : printer_(printer) {}
    ~TPrinterEcho() { stop(); }
    TPrinterEcho(const TPrinterEcho&) = delete;
    TPrinterEcho& operator=(const TPrinterEcho&) = delete;

    // Starts the job (portrait), five empty lines and ten blanks first;
    // false with the reason when the printer cannot take it.
    bool start(const QFont& terminalFont, std::string* why = nullptr);
    // One received character (Windows-1252): CR ends the line, LF is
    // ignored, backspace takes back the last character of the open line.
    void put(unsigned char c);
    // Ends the job; the open line is printed first.
    void stop();
    bool active() const { return painter_ != nullptr; }

private:
    void newLine();
    QPrinter& printer_;
    std::unique_ptr<QPainter> painter_;
    std::string line_;
    int y_ = 0;
    int lineHeight_ = 0;
    int ascent_ = 0;
};

} // namespace kvui
