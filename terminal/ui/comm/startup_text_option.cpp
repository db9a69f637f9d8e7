// The start-up hint option of the communication dialog: found among the
// dialog's objects, shown when it opens and saved when it is confirmed.
#include "terminal/ui/comm/startup_text_option.h"

#include <QCheckBox>

#include "terminal/ui/main_window.h"

namespace kvui {

QCheckBox* FindStartupTextCheckBox(QWidget* form)
{
    if (!form)
        return nullptr;
    const QObjectList all = form->findChildren<QObject*>();
    if (all.isEmpty() || all.size() > 4096)
        return nullptr;
    for (QObject* o : all) {
        if (o->objectName() == QLatin1String("cbStartupText"))
            return qobject_cast<QCheckBox*>(o);
    }
    return nullptr;
}

void ShowStartupTextOption(QWidget* commDialog)
{
    if (QCheckBox* box = FindStartupTextCheckBox(commDialog); box && Form1)
        box->setChecked(Form1->startup.showStartupText);
}

void SaveStartupTextOption(QWidget* commDialog)
{
    QCheckBox* box = FindStartupTextCheckBox(commDialog);
    if (!box || !Form1)
        return;
    Form1->startup.showStartupText = box->isChecked();
    if (Form1->core.SettingsStore) {
        Write(*Form1->core.SettingsStore, kvdata::settings::CommShowStartupText, box->isChecked());
        Form1->core.SettingsStore->flush();
    }
}

} // namespace kvui
