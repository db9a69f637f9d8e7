#pragma once
// A data window (class VYTImportData): one field table as a list with one
// column per field, the plot of one chosen field under it, Export all fields
// and, after a conversion, Import to KV5. The list asks for the cells it shows
// one at a time, so a table at the row limit opens and scrolls at once.
#include <QWidget>

#include <cstdint>

#include "extension/import/data_view.h"

class QComboBox;
class QLabel;
class QPushButton;
class QTableView;

namespace vyt {

class VYTImportPlot;

class VYTImportData : public QWidget {
public:
    // A top-level window owned by `owner`; `mainWindow` is the terminal
    // program's main window (Import to KV5 opens the set there).
    VYTImportData(View view, QWidget* owner, intptr_t mainWindow);

    const View& view() const { return view_; }
    QTableView* list() const { return list_; }
    QComboBox* plotChoice() const { return plotChoice_; }
    VYTImportPlot* plotWindow() const { return plot_; }
    QPushButton* exportButton() const { return export_; }
    QPushButton* importButton() const { return import_; }  // nullptr without Import to KV5

    // The buttons' commands; errors are shown in the error box and the
    // window stays as it was.
    void exportAll();
    void importToKv5();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitColumns();
    void layoutChildren();

    View view_;
    intptr_t mainWindow_;
    QPushButton* export_ = nullptr;
    QPushButton* import_ = nullptr;
    QComboBox* plotChoice_ = nullptr;
    QLabel* status_ = nullptr;
    QTableView* list_ = nullptr;
    VYTImportPlot* plot_ = nullptr;
};

// The imported-fields window of the active native dataset (modeless, owned by
// the main window, opened in front of it); "Cannot show imported data" when it
// cannot be shown.
void showImportedFields(intptr_t mainWindow);

// Closes every imported-fields window: their dataset has ended.
void closeImportedFields();

} // namespace vyt
