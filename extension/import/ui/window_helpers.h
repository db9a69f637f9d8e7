#pragma once
// Building blocks of the library's windows: child controls made by class
// name at fixed positions with the default GUI font, the two preset shapes of
// the conversion wizard, reading a control's text, and the shared error box.
#include <cstdint>
#include <string>
#include <vector>

#include <QPoint>
#include <QWidget>

class QScrollArea;

namespace vyt {

// Extra styles of `control`, by the kind of control they apply to.
enum ControlStyle : uint32_t {
    wsTabStop = 0x0001,
    wsBorder = 0x0002,
    wsVScroll = 0x0004,
    bsAutoCheckBox = 0x0010,    // "BUTTON": a check box
    bsAutoRadioButton = 0x0020, // "BUTTON": a radio button
    bsGroupBox = 0x0040,        // "BUTTON": a framed group
    bsDefPushButton = 0x0080,   // "BUTTON": the default button
    cbsDropDownList = 0x0100,   // "COMBOBOX": pick from the list only
    esMultiLine = 0x0200,       // "EDIT": several lines
    esReadOnly = 0x0400,        // "EDIT": not editable
};

// A visible child of `parent` of the class ("BUTTON", "STATIC", "EDIT",
// "COMBOBOX", "LISTBOX") with the text, the extra style, the position and size
// and the control id (the widget's property "controlId", object name
// "vyt<id>"), in the default GUI font. An unknown class gives a plain widget.
// Tab reaches it only with `wsTabStop`; a click gives it the focus where it
// takes the focus at all.
QWidget* control(QWidget* parent, const std::u16string& className, const std::u16string& text, uint32_t style,
                 int x, int y, int width, int height, int id);

// The label beside `control` names it: Alt with the label's letter reaches
// it, and a screen reader says the label's text for it (a list or table,
// which a reader asks for its own name only, and a control that is no
// sibling of the label take the text as their name).
void labelFor(QWidget* label, QWidget* control);

// A check box at x 18, 650 wide and 24 high, with its check state.
QWidget* checkBox(QWidget* parent, const std::u16string& text, int y, int id, bool checked);

// A drop-down list at x 18, 650 wide, showing up to 240 pixels of items when
// open, with the items in order and `selected` chosen.
QWidget* modelCombo(QWidget* parent, int id, int y, const std::vector<std::u16string>& items, int selected);

// Moves the top-level `window` to `offset` from the owner's top-left corner,
// shrinking it (not below its minimum size) and moving it as far as needed to
// keep it on the owner's screen, with room for a title bar while the window
// manager has not framed it yet.
void placeBeside(QWidget* window, const QWidget* owner, int offset);

// Widens the buttons and labels of a row of controls placed left to right
// where the font in use needs more room for their texts (never narrower than
// placed), moving what follows them by as much; returns the row's right edge.
int widenRow(const std::vector<QWidget*>& row);

// A window of controls at fixed positions that still fits a small screen:
// `body` sits in a scroll area over `strip`, which stays along the window's
// bottom edge. The window takes the size of body and strip together where the
// screen has that room, and less where it has not, the body then scrolling;
// the user may make it smaller still, never larger. Returns the scroll area.
// Tab goes through the body's controls as they are read, row by row from
// the top, and then through the strip's buttons from the left; the area is no
// stop of its own, and a control that takes the focus is scrolled to view
// with the label that names it.
QScrollArea* scrolledBody(QWidget* window, QWidget* body, QWidget* strip);

// Tab order of a window laid out by `scrolledBody` whose body or strip was
// made anew: the body's controls as they are read, then the strip's.
void orderTabs(QWidget* body, QWidget* strip);

// Sizes `window` (laid out by `scrolledBody`) to its contents and places it
// `offset` from the owner's top-left corner (without an owner, where it is),
// on the owner's screen (the primary screen) whole, with room for a title bar
// while the window manager has not framed it yet.
void fitScrolledBody(QWidget* window, const QWidget* owner, QPoint offset);

// A strip of buttons along a window's bottom edge, its buttons placed for a
// window `designWidth` wide: the buttons on its left half keep their distance
// from the left edge, those on its right half theirs from the right edge, so a
// narrower window still shows them all.
class ButtonStrip : public QWidget {
public:
    ButtonStrip(QWidget* parent, int designWidth, int height);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    static int designX(const QWidget* w);
    bool onLeft(int x, int width) const;

    int designWidth_;
};

// The whole text of a window or control.
std::u16string caption(const QWidget* window);

// The shared error box: the message, the caption "MEVO OV - Import" and the
// error icon; returns when the user closed it.
void error(QWidget* owner, const std::string& message);

inline constexpr const char* kErrorCaption = "MEVO OV - Import";

} // namespace vyt
