/*
 * Adds a button box with OK (accept role, the default button) and Cancel (reject role) to the
 * dialog's layout. Only Cancel is connected here.
 */
#include "terminal/ui/dialog_buttons.h"

#include <QBoxLayout>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>

namespace kvui {

OkCancelButtons AddOkCancel(QDialog& dialog, QBoxLayout& layout, const QString& ok, const QString& cancel)
{
    auto* buttons = new QDialogButtonBox(&dialog);
    OkCancelButtons b;
    b.ok = buttons->addButton(ok, QDialogButtonBox::AcceptRole);
    b.ok->setObjectName("OKBtn");
    b.cancel = buttons->addButton(cancel, QDialogButtonBox::RejectRole);
    b.cancel->setObjectName("CancelBtn");
    b.ok->setDefault(true);
    layout.addWidget(buttons);
    // The box's accepted and rejected signals stay unconnected, so OK has no effect until the
    // caller connects it.
    QObject::connect(b.cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    return b;
}

} // namespace kvui
