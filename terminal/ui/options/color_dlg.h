#pragma once
// "Set graphics parameters": the thirteen graph colours, each with a sample
// and a button that open the colour picker, and the default colours.

#include <array>
#include <cstdint>
#include <functional>

#include "terminal/ui/startup_form.h"

class QLabel;
class QPushButton;

namespace kvui {

class TForm1;

inline constexpr int GraphColorCount = 13;

class TdlgColor : public TStartupForm {
public:
    explicit TdlgColor(QWidget* owner);
    // The colours as stored (0x00BBGGRR, or the button-face system colour).
    std::array<uint32_t, GraphColorCount> Colors{};
    std::array<QPushButton*, GraphColorCount> Sample{}, Button{};
    std::array<QLabel*, GraphColorCount> Caption{};

    void FormShow();
    // The sample or button of row Row: the picker preset with its colour.
    void PickColor(int Row);
    void DefaultClick();
    void ShowSamples();

protected:
    void BuildContents() override;
    void showEvent(QShowEvent* e) override;
};

extern FormVar<TdlgColor> dlgColor;

// The colour picker; tests replace it. False: cancelled.
extern std::function<bool(QColor& Colour)> ColorPickHook;

// The stored defaults of the "&Default" button.
std::array<uint32_t, GraphColorCount> DefaultGraphColors();

// Applies the settings' colours: the charts' background and line colour, the
// legend panel's colour on the graph pages.
void ApplyGraphColors(TForm1& Form);

// The colour command: the dialog with the settings' colours; OK applies them
// to the main window and an open multigraph and stores all thirteen.
void GraphColorsCommand(TForm1& Form);

} // namespace kvui
