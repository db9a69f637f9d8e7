#pragma once
// A printer that keeps what is printed on it instead of putting it on paper:
// every text drawn, with its rectangle on the sheet (device pixels, from the
// printable area's corner) and the sheet it is on. Its sheet, resolution,
// orientation and settings are those of a real PDF printer behind it, so a
// printout is laid out on it exactly as on that printer.
#include <QPaintEngine>
#include <QPrintEngine>
#include <QPrinter>
#include <QRectF>
#include <QString>
#include <QTextItem>

#include <vector>

namespace printtest {

class RecordingPrinter : public QPrinter {
public:
    struct Text {
        int sheet;  // from 1
        QString text;
        QRectF rect;
    };

    RecordingPrinter() : QPrinter(QPrinter::HighResolution)
    {
        paper_.setOutputFormat(QPrinter::PdfFormat);
        setEngines(&engine_, &engine_);
    }

    // The printer behind: its sheet and printable area are this printer's.
    QPrinter& paper() { return paper_; }
    const std::vector<Text>& texts() const { return engine_.texts; }
    int sheets() const { return engine_.sheets; }
    void clear()
    {
        engine_.texts.clear();
        engine_.sheets = 0;
    }

private:
    class Engine : public QPaintEngine, public QPrintEngine {
    public:
        explicit Engine(QPrinter& paper) : QPaintEngine(QPaintEngine::AllFeatures), paper_(paper) {}

        std::vector<Text> texts;
        int sheets = 0;

        // Painting: the texts are kept, everything else goes nowhere.
        bool begin(QPaintDevice*) override
        {
            state_ = QPrinter::Active;
            sheets = 1;
            return true;
        }
        bool end() override
        {
            state_ = QPrinter::Idle;
            return true;
        }
        void updateState(const QPaintEngineState&) override {}
        void drawTextItem(const QPointF& p, const QTextItem& item) override
        {
            const QRectF box(p.x(), p.y() - item.ascent(), item.width(), item.ascent() + item.descent());
            texts.push_back({sheets, item.text(), state->transform().mapRect(box)});
        }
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

        // Printing: the sheet's settings and metrics are the paper's.
        void setProperty(PrintEnginePropertyKey key, const QVariant& value) override
        {
            paper_.printEngine()->setProperty(key, value);
        }
        QVariant property(PrintEnginePropertyKey key) const override { return paper_.printEngine()->property(key); }
        bool newPage() override
        {
            ++sheets;
            return true;
        }
        bool abort() override { return false; }
        int metric(QPaintDevice::PaintDeviceMetric id) const override { return paper_.printEngine()->metric(id); }
        QPrinter::PrinterState printerState() const override { return state_; }

    private:
        QPrinter& paper_;
        QPrinter::PrinterState state_ = QPrinter::Idle;
    };

    QPrinter paper_{QPrinter::HighResolution};
    Engine engine_{paper_};
};

} // namespace printtest
