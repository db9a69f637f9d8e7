// The printer that lays printouts out without putting them on paper.
#include "terminal/ui/print/layout_printer.h"

#include <QTextItem>

namespace kvui {

// Nothing is opened here. begin and end only set the state that printerState reports.
bool TPaperlessEngine::begin(QPaintDevice*)
{
    state_ = QPrinter::Active;
    return true;
}

bool TPaperlessEngine::end()
{
    state_ = QPrinter::Idle;
    return true;
}

void TPaperlessEngine::drawTextItem(const QPointF& p, const QTextItem& item)
{
    // The box runs from the ascent above the baseline point to the descent below it. For example,
    // at (100, 50) with ascent 12, descent 4 and width 60, the box is (100, 38, 60×16). The
    // painter's transform then maps it to device pixels.
    const QRectF box(p.x(), p.y() - item.ascent(), item.width(), item.ascent() + item.descent());
    TextDrawn(item.text(), state->transform().mapRect(box));
}

// Properties and metrics are answered by the PDF printer paper_, so the layout sees the real
// printer's sheet and resolution.
void TPaperlessEngine::setProperty(PrintEnginePropertyKey key, const QVariant& value)
{
    paper_.printEngine()->setProperty(key, value);
}

QVariant TPaperlessEngine::property(PrintEnginePropertyKey key) const { return paper_.printEngine()->property(key); }

int TPaperlessEngine::metric(QPaintDevice::PaintDeviceMetric id) const { return paper_.printEngine()->metric(id); }

// paper_ is declared before engine_, so it exists before the engine that references it is made.
// setEngines then routes all painting to that engine.
TLayoutPrinter::TLayoutPrinter(const QPrinter& real) : QPrinter(QPrinter::HighResolution)
{
    paper_.setOutputFormat(QPrinter::PdfFormat);
    paper_.setResolution(real.resolution());
    paper_.setFullPage(real.fullPage());
    paper_.setPageLayout(real.pageLayout());
    paper_.setDocName(real.docName());
    engine_ = std::make_unique<TPaperlessEngine>(paper_);
    setEngines(engine_.get(), engine_.get());
}

TLayoutPrinter::~TLayoutPrinter() = default;

} // namespace kvui
