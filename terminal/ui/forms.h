#pragma once
// The dialogs the program creates at start-up, after the main window, one
// instance each, reached through their global form variables. A dialog joins
// the list with one line in forms.cpp when the part that builds it lands.
#include <functional>
#include <string>
#include <vector>

#include "terminal/ui/startup_form.h"

class QWidget;

namespace kvui {

class TForm1;

struct FormEntry {
    const char* name;
    std::function<void(QWidget* owner)> create;
};

// Creates `T` owned by the main window into its global form variable.
template <class T>
FormEntry form(const char* name, FormVar<T>& global)
{
    return {name, [&global](QWidget* owner) { global = new T(owner); }};
}

// The start-up list, in creation order.
std::vector<FormEntry> startupForms();

// Creates every form of the list (their controls are built when first
// needed, each then at least as wide as its title needs); returns the names
// created, in order.
std::vector<std::string> CreateForms(QWidget* mainWindow);

// Connects every part of the program to the main window once the start-up
// forms exist: their menu items, buttons and hooks, in the menus' order.
void InstallProgramCommands(TForm1& main);

// The program: the main window first, then the start-up forms, then the
// message loop until the main window closes. `argc`/`argv` as given to main.
int RunProgram(int argc, char** argv);

} // namespace kvui
