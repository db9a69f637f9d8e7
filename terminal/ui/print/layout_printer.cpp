// The printer that lays printouts out without putting them on paper.
#include "terminal/ui/print/layout_printer.h"

#include <QPaintEngine>
#include <QPrintEngine>

namespace kvui {

// Painting goes nowhere; the sheet's settings and metrics are those of a PDF
// printer set up as the real one was.
class TLayoutPrinter::Engine : public QPaintEngine, public QPrintEngine {
public:
    explicit Engine(QPrinter& paper) : QPaintEngine(QPaintEngine::AllFeatures), paper_(paper) {}

    bool begin(QPaintDevice*) override
    {
        state_ = QPrinter::Active;
        return true;
    }
    bool end() override
    {
        state_ = QPrinter::Idle;
        return true;
    }
    void updateState(const QPaintEngineState&) override {}
    void drawTextItem(const QPointF&, const QTextItem&) override {}
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {}
    void drawTiledPixmap(const QRectF&, const QPixmap&, const QPointF&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawPolygon(const QPoint*, int, PolygonDrawMode) override {}
    void drawPath(const QPainterPath&) override {}
    void drawLines(const QLineF*, int) override {}
    void drawLines(const QLine*, int) override {}
    void drawRects(const QRectF*, int) override {}
    void drawRects(const QRect*, int) override {}
    void drawEllipse(const QRectF&) override {}
    void drawPoints(const QPointF*, int) override {}
    Type type() const override { return QPaintEngine::User; }

    void setProperty(PrintEnginePropertyKey key, const QVariant& value) override
    {
        paper_.printEngine()->setProperty(key, value);
    }
    QVariant property(PrintEnginePropertyKey key) const override { return paper_.printEngine()->property(key); }
    bool newPage() override { return true; }
    bool abort() override { return true; }
    int metric(QPaintDevice::PaintDeviceMetric id) const override { return paper_.printEngine()->metric(id); }
    QPrinter::PrinterState printerState() const override { return state_; }

private:
    QPrinter& paper_;
    QPrinter::PrinterState state_ = QPrinter::Idle;
};

TLayoutPrinter::TLayoutPrinter(const QPrinter& real) : QPrinter(QPrinter::HighResolution)
{
    paper_.setOutputFormat(QPrinter::PdfFormat);
    paper_.setResolution(real.resolution());
    paper_.setFullPage(real.fullPage());
    paper_.setPageLayout(real.pageLayout());
    paper_.setDocName(real.docName());
    engine_ = std::make_unique<Engine>(paper_);
    setEngines(engine_.get(), engine_.get());
}

TLayoutPrinter::~TLayoutPrinter() = default;

} // namespace kvui
