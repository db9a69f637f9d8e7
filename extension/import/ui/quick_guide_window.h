#pragma once
// The quick guide (class VYTQuickGuide): the topics on the left, the chosen
// topic's text on the right, read-only but selectable so that formulas and
// links can be copied. Modal towards the window that opened it.
#include <QDialog>

#include <string_view>

class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

namespace vyt {

class VYTQuickGuide : public QDialog {
public:
    // At the topic titled `topic` ("Start here" when it names none).
    VYTQuickGuide(QWidget* owner, std::u16string_view topic);

    QListWidget* list() const { return list_; }
    QLabel* title() const { return title_; }
    QPlainTextEdit* text() const { return text_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void select();
    void layout();

    QLabel* topics_;
    QListWidget* list_;
    QLabel* title_;
    QPlainTextEdit* text_;
    QLabel* hint_;
    QPushButton* close_;
};

// Opens the guide over `owner` at `topic` and returns when it is closed.
void guideShow(QWidget* owner, std::u16string_view topic = {});

} // namespace vyt
