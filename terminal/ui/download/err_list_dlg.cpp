/*
 * Shows the shared error list, ErrList, in a modal list box, and empties it when OK is pressed.
 * Each showing reloads the box from ErrList.Lines, so lines added since the last showing appear.
 * Closing the window any way other than OK leaves ErrList as it was, so the same lines come back
 * on the next showing.
 */
#include "terminal/ui/download/err_list_dlg.h"

#include <QFrame>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "terminal/comm/download_repair.h"
#include "terminal/ui/reader_names.h"

using namespace kvcomm;

namespace kvui {

FormVar<TErrListDlg> ErrListDlg;

TErrListDlg::TErrListDlg(QWidget* owner) : TStartupForm(owner)
{
    setObjectName("TErrListDlg");
    setWindowTitle("Error list");
}

void TErrListDlg::BuildContents()
{
    auto* lay = new QVBoxLayout(this);
    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName("ListBox1");
    ListBox1->setMinimumSize(420, 220);
    // No label stands beside the list: it is named by the window's title.
    ListBox1->setAccessibleName(windowTitle());
    lay->addWidget(ListBox1);
    auto* bevel = new QFrame(this);
    bevel->setObjectName("Bevel1");
    bevel->setFrameShape(QFrame::HLine);
    bevel->setFrameShadow(QFrame::Sunken);
    lay->addWidget(bevel);
    OKBtn = new QPushButton("OK", this);
    OKBtn->setObjectName("OKBtn");
    OKBtn->setDefault(true);
    lay->addWidget(OKBtn, 0, Qt::AlignRight);
    connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
}

void TErrListDlg::showEvent(QShowEvent* e)
{
    // The box is cleared before it is refilled, so lines already shown are not listed twice on a
    // second showing.
    ListBox1->clear();
    for (const auto& l : ErrList.Lines)
        ListBox1->addItem(QString::fromUtf8(l.c_str()));
    QDialog::showEvent(e);
}

void TErrListDlg::Execute() { exec(); }

void TErrListDlg::OKBtnClick()
{
    // Only OK empties ErrList; the box is cleared too, so it does not show stale lines before the
    // next showEvent refills it.
    ErrList.Clear();
    ListBox1->clear();
    accept();
}

} // namespace kvui
