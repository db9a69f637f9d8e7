#pragma once
// The plot under a data window's list (class VYTImportPlot): the chosen field
// against the row times, with its range in the header and the first and last
// times in the footer; a plain white area when the field has no value.
#include <QFrame>

#include "extension/import/data_view.h"

class QCustomPlot;
class QCPItemText;

namespace vyt {

class VYTImportPlot : public QFrame {
public:
    VYTImportPlot(const View& view, QWidget* parent);

    // Takes the view's plot field and draws again.
    void refresh();

    QCustomPlot* chart() const { return chart_; }
    // What is drawn now.
    const Plot& current() const { return plot_; }

private:
    void placeTexts();

    const View& view_;
    Plot plot_;
    QCustomPlot* chart_;
    QCPItemText* header_;
    QCPItemText* first_;
    QCPItemText* last_;
};

} // namespace vyt
