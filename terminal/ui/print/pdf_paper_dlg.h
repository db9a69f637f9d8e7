#pragma once
// "Printer setup" where no printer is installed: the paper of the PDF files
// the printouts become, opened by Page setup's Printer button in place of the
// set-up of an installed printer.
#include <QDialog>

class QComboBox;
class QLabel;
class QPrinter;

namespace kvui {

class TPdfPaperDlg : public QDialog {
public:
    TPdfPaperDlg(QPrinter& Printer, QWidget* parent);

    QLabel* lblText = nullptr;
    QComboBox* cbPaper = nullptr;  // the sheets of PdfPaperSheets, in order

    // The chosen sheet becomes the printer's page size; the dialog closes.
    void OKBtnClick();

private:
    QPrinter& printer_;
};

} // namespace kvui
