#pragma once
// The dialogs the program creates at start-up exist from the start, one
// instance each, with their names, titles and logic; their controls are built
// the first time they are needed: when the dialog is first shown, or when the
// program first reaches it through its global form variable (FormVar), whose
// every use sees a dialog with its controls. So the start creates 47 small
// windows instead of some 1,500 controls that most runs never show.
#include <QDialog>

#include <functional>
#include <vector>

namespace kvui {

// A window is at least as wide as its title needs beside the title bar's
// icon and buttons (the title in bold plus this room), so the title reads whole.
inline constexpr int kTitleBarRoom = 110;
void FitWidthToTitle(QWidget& window);

class TStartupForm : public QDialog {
public:
    explicit TStartupForm(QWidget* owner, Qt::WindowFlags flags = {});

    // Builds the controls when they are not there yet (at most once; a call
    // while they are being built returns at once). The dialog is then at
    // least as wide as its title needs.
    void EnsureBuilt();
    bool Built() const { return built_; }

    // Runs `fn` once the controls exist: at once when they do, else right
    // after they are built (for the parts of the program that connect to a
    // dialog's controls).
    void WhenBuilt(std::function<void()> fn);

    // Showing builds the controls first.
    void setVisible(bool visible) override;

protected:
    // The dialog's controls, their connections and what fills them from the
    // logic: everything of its creation that only its window shows.
    virtual void BuildContents() = 0;

private:
    bool built_ = false;
    bool building_ = false;
    std::vector<std::function<void()>> whenBuilt_;
};

// A global form variable: the one instance of a start-up dialog. Every use
// through it (->, *, or the dialog as a pointer) sees the dialog with its
// controls built; Form() is the dialog as it is, for its logic and identity.
template <class T>
class FormVar {
public:
    constexpr FormVar() = default;
    FormVar(const FormVar&) = delete;
    FormVar& operator=(const FormVar&) = delete;
    FormVar& operator=(T* form)
    {
        form_ = form;
        return *this;
    }

    T* operator->() const { return built(); }
    T& operator*() const { return *built(); }
    operator T*() const { return built(); }
    explicit operator bool() const { return form_ != nullptr; }

    // The dialog without building its controls.
    T* Form() const { return form_; }
    // On screen now (a dialog never shown is not, and is not built to say so).
    bool Visible() const { return form_ && form_->isVisible(); }

    friend bool operator==(const FormVar& v, const T* form) { return v.form_ == form; }
    friend bool operator==(const FormVar& v, T* form) { return v.form_ == form; }
    friend bool operator==(const FormVar& v, std::nullptr_t) { return v.form_ == nullptr; }

private:
    T* built() const
    {
        if (form_)
            form_->EnsureBuilt();
        return form_;
    }
    T* form_ = nullptr;
};

} // namespace kvui
