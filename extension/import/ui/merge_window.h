#pragma once
// The merge window (class VYTMerge): a master file, a folder of further
// CSV/TXT files and a time tolerance; a scan of the folder on a thread of its
// own lists every file with rows in tolerance of the master's, and one or two
// checked files are merged into a new file. Its logic is
// extension/import/merge_window.h; the scan and the merge themselves are
// extension/import/merge_scan.h.
#include <QDialog>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "extension/import/merge_window.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;

namespace vyt {

class VYTMerge : public QDialog {
public:
    explicit VYTMerge(QWidget* owner);
    ~VYTMerge() override;

    // The control with this id, or nullptr.
    QWidget* item(int id) const;
    const vytmerge::MergeWindow& logic() const { return logic_; }

    // The commands of the buttons (also what the tests press).
    void browseMaster();
    void browseFolder();
    void scan();
    void merge();

protected:
    void reject() override;  // Close (id 2) and Esc
    void closeEvent(QCloseEvent* event) override;

private:
    void busy(bool on);
    void fitColumns();
    void status(const std::string& text);
    int checkedCount() const;
    std::vector<int> checkedRows() const;
    void refreshMerge();
    void itemChanged(QTableWidgetItem* item);
    void scanEnded();
    void failed(const std::string& message);

    vytmerge::MergeWindow logic_;
    std::thread scanThread_;
    bool filling_ = false;

    QLineEdit* master_;
    QLineEdit* folder_;
    QLineEdit* tolerance_;
    QPushButton* scan_;
    QTableWidget* list_;
    QLabel* status_;
    QPlainTextEdit* details_;
    QPushButton* merge_;
    QPushButton* close_;
};

// The merge command: the merge window, modal over `owner`, until it closes.
void mergeCommand(intptr_t owner);

} // namespace vyt
