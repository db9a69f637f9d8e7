// The paper of the PDF output: the sheets offered and the one a size is.
#include "terminal/ui/core/print/pdf_paper.h"

#include <cmath>

namespace kvui {

// Shown above the paper choice in the printer set-up.
const char kPdfPaperText[] =
    "No printer is installed, so printouts are saved as PDF files. Choose the paper of their pages here; the "
    "margins and the orientation of printed graphs are set in Page setup.";

const std::vector<TPaperSheet>& PdfPaperSheets()
{
    // Built once, on the first call. Letter and Legal are 8.5 by 11 and 8.5 by 14 inches, given
    // here in millimetres.
    static const std::vector<TPaperSheet> sheets = {
        {"A3", 297, 420},        {"A4", 210, 297},          {"A5", 148, 210},
        {"B5", 176, 250},        {"Letter", 215.9, 279.4}, {"Legal", 215.9, 355.6},
    };
    return sheets;
}

int PdfPaperIndex(double WidthMm, double HeightMm)
{
    const auto near = [](double a, double b) { return std::abs(a - b) <= 0.5; };
    const std::vector<TPaperSheet>& sheets = PdfPaperSheets();
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        const TPaperSheet& s = sheets[i];
        // Matches either orientation, and the first sheet in list order wins. For example, 297 x
        // 210 is index 1 (A4 turned).
        if ((near(WidthMm, s.WidthMm) && near(HeightMm, s.HeightMm)) ||
            (near(WidthMm, s.HeightMm) && near(HeightMm, s.WidthMm)))
            return static_cast<int>(i);
    }
    // No offered sheet lies within half a millimetre of that size.
    return -1;
}

} // namespace kvui
