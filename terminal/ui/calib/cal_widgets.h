#pragma once
// Small pieces the pages of the calibration dialog share.
#include <string>

class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class QWidget;

namespace kvui {

QPushButton* makeButton(const char* caption, const char* name, QWidget* parent);
// The up-down of a point table: "More" adds a row, "Less" takes the last away.
QVBoxLayout* makeRowButtons(QWidget* parent, QToolButton*& more, QToolButton*& less);
// A labelled read-only coefficient field in row `row` of `grid`.
QLineEdit* addCoefficientField(QGridLayout* grid, int row, const char* label, const char* name, QWidget* parent,
                               QLabel** labelOut = nullptr);
// Sets the text when it differs (the cursor of a field being read stays).
void setFieldText(QLineEdit* field, const std::string& text);
// The minimiser's warning: `field` red with the hint when there is one,
// otherwise in the colour of `plain` with no hint.
void markExitCode(QLineEdit* field, QLineEdit* plain, const std::string& hint);

} // namespace kvui
