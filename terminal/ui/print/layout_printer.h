#pragma once
// A printer that puts nothing on paper but lays a printout out exactly as a
// real printer would (its sheet, printable area and resolution), so that the
// pages of a printout can be counted before anything is printed.
#include <QPrinter>

#include <memory>

namespace kvui {

class TLayoutPrinter : public QPrinter {
public:
    // The sheet, orientation, printable area and resolution of Real, as they
    // are now; what is done to this printer later leaves Real alone.
    explicit TLayoutPrinter(const QPrinter& Real);
    ~TLayoutPrinter() override;

private:
    class Engine;
    QPrinter paper_{QPrinter::HighResolution};
    std::unique_ptr<Engine> engine_;
};

} // namespace kvui
