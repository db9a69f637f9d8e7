/*
 * Builds the printout's heading lines and point lines, and collects them in a print job. The job
 * opens on its first Add with that call's heading and hands every line to Print on Close.
 */
#include "terminal/calib/print_job.h"

#include "terminal/data/helpers.h"

using namespace kvdata;

std::vector<std::string> PrintoutHeadingStart(const std::string& title, const std::string& instrument)
{
    return {title, "", "Instrument number:" + instrument, ""};
}

std::string PrintoutPair(const std::string& xLabel, double x, const std::string& yLabel, double y, int yDecimals,
                         int yWidth)
{
    return xLabel + PadLeft(FormatFixed(x, 1), 6) + yLabel + PadLeft(FormatFixed(y, yDecimals), yWidth);
}

void TCalPrintJob::Add(const std::vector<std::string>& heading, const std::string& line)
{
    if (!open_) {
        open_ = true;
        // The heading is copied only when the job opens; later Adds ignore their heading argument.
        lines_ = heading;
    }
    lines_.push_back(line);
}

void TCalPrintJob::Close()
{
    if (!open_)
        return;
    open_ = false;
    std::vector<std::string> lines;
    // The job is marked closed and lines_ emptied before Print runs. A Print that throws leaves a
    // closed, empty job, and a job without Print drops its lines.
    lines.swap(lines_);
    try {
        if (Print)
            Print(lines);
    } catch (...) {
        // What the printer does with the job is its own affair.
    }
}
