#pragma once
// "Debug": the log lines of the instrument link while the window is shown.
#include "terminal/ui/startup_form.h"

class QPlainTextEdit;

namespace kvui {

class TForm1;

class TdlgDebug : public TStartupForm {
public:
    explicit TdlgDebug(QWidget* owner);
    QPlainTextEdit* Memo1 = nullptr;
    void Add(const std::string& text);
    // OK: the memo is cleared and the window closed.
    void OKBtnClick();

protected:
    void BuildContents() override;
};

extern FormVar<TdlgDebug> dlgDebug;

// The "DB" tool button: the debug window (not modal), fed with the
// instrument link's log lines.
void ShowDebugWindow(TForm1& Form);

} // namespace kvui
