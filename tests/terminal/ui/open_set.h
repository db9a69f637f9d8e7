#pragma once
// Opening a measurement set in a window test as the user does: the open
// dialog answered with the set's .KV5, the selection dialog confirmed.
#include <QTimer>

#include <functional>
#include <string>

#include "terminal/data/file_set_fixture.h"
#include "terminal/ui/views/select_dlg.h"

namespace guitest {

// Runs `open` (File/Open's action, the Open button, an import) with `kv5` as
// the open dialog's answer and every selection dialog shown meanwhile
// confirmed with the series it offers.
inline void openConfirmed(const std::string& kv5, const std::function<void()>& open)
{
    fstest::scripted().push(kv5);
    QTimer ok;
    QObject::connect(&ok, &QTimer::timeout, [] {
        if (kvui::SelectDlg && kvui::SelectDlg->isVisible())
            kvui::SelectDlg->OKBtn->click();
    });
    ok.start(5);
    open();
}

} // namespace guitest
