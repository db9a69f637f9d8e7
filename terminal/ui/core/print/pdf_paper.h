#pragma once
// The paper of the PDF files the printouts become where no printer is
// installed, free of widgets: the sheets offered, the one a page size is,
// and what the printer set-up says about it.
#include <string>
#include <vector>

namespace kvui {

// A sheet in portrait, in millimetres.
struct TPaperSheet {
    std::string Name;
    double WidthMm = 0, HeightMm = 0;
};

// The sheets offered for PDF output: the ISO A3, A4, A5 and B5 and the US
// Letter and Legal.
const std::vector<TPaperSheet>& PdfPaperSheets();

// The offered sheet of that size, either way round, within half a
// millimetre; -1 when it is none of them.
int PdfPaperIndex(double WidthMm, double HeightMm);

// Why the printer set-up offers only the paper, shown above its choice.
extern const char kPdfPaperText[];

} // namespace kvui
