#pragma once
// A printer that keeps what is printed on it instead of putting it on paper:
// every text drawn, with its rectangle on the sheet (device pixels, from the
// printable area's corner) and the sheet it is on. Its sheet, resolution,
// orientation and settings are those of a real PDF printer behind it, so a
// printout is laid out on it exactly as on that printer.
#include <QPrinter>
#include <QRectF>
#include <QString>

#include <vector>

#include "terminal/ui/print/layout_printer.h"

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
    class Engine : public kvui::TPaperlessEngine {
    public:
        using TPaperlessEngine::TPaperlessEngine;

        std::vector<Text> texts;
        int sheets = 0;

        bool begin(QPaintDevice* device) override
        {
            sheets = 1;
            return TPaperlessEngine::begin(device);
        }
        bool newPage() override
        {
            ++sheets;
            return true;
        }
        bool abort() override { return false; }

    protected:
        // Painting: the texts are kept, everything else goes nowhere.
        void TextDrawn(const QString& text, const QRectF& box) override { texts.push_back({sheets, text, box}); }
    };

    QPrinter paper_{QPrinter::HighResolution};
    Engine engine_{paper_};
};

} // namespace printtest
