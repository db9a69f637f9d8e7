#include "terminal/calib/raw_data/print_job.h"

void TCalPrintJob::Add(const std::vector<std::string>& heading, const std::string& line)
{
    if (!open_) {
        open_ = true;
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
    lines.swap(lines_);
    try {
        if (Print)
            Print(lines);
    } catch (...) {
        // What the printer does with the job is its own affair.
    }
}
