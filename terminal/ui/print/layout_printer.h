#pragma once
// A printer that puts nothing on paper but lays a printout out exactly as a
// real printer would (its sheet, printable area and resolution), so that the
// pages of a printout can be counted before anything is printed.
#include <QPaintEngine>
#include <QPrintEngine>
#include <QPrinter>
#include <QRectF>
#include <QString>

#include <memory>

namespace kvui {

// Painting that goes nowhere, on a sheet whose settings and metrics are those
// of the printer `paper` (a PDF printer set up as the real one): the engine of
// TLayoutPrinter, and what a printer that keeps what is drawn builds on.
class TPaperlessEngine : public QPaintEngine, public QPrintEngine {
public:
    explicit TPaperlessEngine(QPrinter& paper) : QPaintEngine(QPaintEngine::AllFeatures), paper_(paper) {}

    bool begin(QPaintDevice*) override;
    bool end() override;
    void updateState(const QPaintEngineState&) override {}
    void drawTextItem(const QPointF& p, const QTextItem& item) override;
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

    void setProperty(PrintEnginePropertyKey key, const QVariant& value) override;
    QVariant property(PrintEnginePropertyKey key) const override;
    bool newPage() override { return true; }
    bool abort() override { return true; }
    int metric(QPaintDevice::PaintDeviceMetric id) const override;
    QPrinter::PrinterState printerState() const override { return state_; }

protected:
    // A text drawn, with its box on the sheet in device pixels.
    virtual void TextDrawn(const QString&, const QRectF&) {}

private:
    QPrinter& paper_;
    QPrinter::PrinterState state_ = QPrinter::Idle;
};

class TLayoutPrinter : public QPrinter {
public:
    // The sheet, orientation, printable area and resolution of Real, as they
    // are now; what is done to this printer later leaves Real alone.
    explicit TLayoutPrinter(const QPrinter& Real);
    ~TLayoutPrinter() override;

private:
    QPrinter paper_{QPrinter::HighResolution};
    std::unique_ptr<TPaperlessEngine> engine_;
};

} // namespace kvui
