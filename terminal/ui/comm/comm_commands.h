#pragma once
// The main window's communication set-up: its Setup button shows the
// communication parameters dialog, its Detect button runs detection without
// showing it; both reopen the links as the dialog set them up.
namespace kvui {

class TForm1;

// Connects the set-up and detect commands and the detection's wake
// follow-up to the main window. Called once, after the start-up forms exist.
void InstallCommCommands(TForm1& form);

} // namespace kvui
