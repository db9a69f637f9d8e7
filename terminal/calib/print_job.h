#pragma once
// The running calibration print job: opened by the first "Calc+Print" of a
// page with the page's heading block, one line added by every press, printed
// as one document when it is closed (a page change or the dialog's close).
#include <functional>
#include <string>
#include <vector>

// The first lines of a page's printout: its title, the instrument number.
std::vector<std::string> PrintoutHeadingStart(const std::string& title, const std::string& instrument);
// A printout line of one point: xLabel, x with 1 decimal right-aligned in 6
// characters, yLabel, y with yDecimals decimals right-aligned in yWidth
// ("R1 = 2109.4  T1=  4.99").
std::string PrintoutPair(const std::string& xLabel, double x, const std::string& yLabel, double y, int yDecimals,
                         int yWidth);

class TCalPrintJob {
public:
    bool Open() const { return open_; }
    // Adds a test-pad line, opening the job with `heading` first when needed.
    void Add(const std::vector<std::string>& heading, const std::string& line);
    // Closes an open job: its lines go to Print (errors there are ignored).
    void Close();

    // Prints the lines of a closed job.
    std::function<void(const std::vector<std::string>& lines)> Print;

private:
    bool open_ = false;
    std::vector<std::string> lines_;
};
