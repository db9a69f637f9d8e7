#pragma once
// The start-up hint option of the communication dialog, shown and saved.
//
// The start-up hint option in the communication dialog: its check box named
// "cbStartupText", found among the dialog's objects (nullptr when the dialog
// has none, or more than 4096 objects), shown when the dialog opens and saved
// (Comm/ShowStartupText, 1 or 0) when it is confirmed.

class QCheckBox;
class QWidget;

namespace kvui {

QCheckBox* FindStartupTextCheckBox(QWidget* form);
void ShowStartupTextOption(QWidget* commDialog);
void SaveStartupTextOption(QWidget* commDialog);

} // namespace kvui
