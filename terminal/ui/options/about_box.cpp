/*
 * Builds the About dialog: the product name in a larger bold font, the version fixed by the build,
 * a support note, and buttons for the e-mail component's licence notice, the disclaimer and OK.
 * BuildContents lays out the widgets and wires the buttons. The licence button runs
 * TdlgIndyLicense modally, the disclaimer goes through the platform's information box, and OK
 * accepts the dialog. TdlgIndyLicense is a plain QDialog that builds its read-only text in its own
 * constructor.
 */
#include "terminal/ui/options/about_box.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/prompt.h"
#include "terminal/ui/main_window.h"

// The program's version, set by the build.
#ifndef KV_VERSION_TEXT
#define KV_VERSION_TEXT "0"
#endif

namespace kvui {

// The About command in option_commands.cpp tests this instance first, then resets ProductName to
// the current program title before running it modally.
FormVar<TAboutBoxOrl> AboutBoxOrl;

// Paragraphs are split by CR LF pairs, so the text keeps a blank line between them.
// DisclaimerClick shows this same text.
const char* const kDisclaimerText =
    "Keep backup copies of your data files, and verify the results of this program before you rely on "
    "them.\r\n\r\nThe supplier accepts no liability for lost data, lost profits or any indirect or "
    "consequential damage arising from the use of this program.";

// Only the name and title are set here; the widgets come from BuildContents.
TAboutBoxOrl::TAboutBoxOrl(QWidget* owner) : TStartupForm(owner)
{
    setObjectName("AboutBoxOrl");
    setWindowTitle("About");
}

void TAboutBoxOrl::BuildContents()
{
    auto* lay = new QVBoxLayout(this);
    ProductName = new QLabel(this);
    ProductName->setObjectName("ProductName");
    // The label's own font is enlarged by 4 points and made bold, so a 9-point default becomes
    // 13-point bold.
    QFont big = ProductName->font();
    big.setPointSize(big.pointSize() + 4);
    big.setBold(true);
    ProductName->setFont(big);
    // When the parent is not a TForm1, or there is no parent, the cast gives null and the fixed
    // application title is shown.
    auto* kv = dynamic_cast<TForm1*>(parentWidget());
    ProductName->setText(QString::fromStdString(kv ? kv->ProgramTitle : std::string(TForm1::kAppTitle)));
    lay->addWidget(ProductName);
    // The literal is joined with KV_VERSION_TEXT at compile time, so a build that leaves the macro
    // undefined shows "Version 0".
    Version = new QLabel(QStringLiteral("Version " KV_VERSION_TEXT), this);
    Version->setObjectName("Version");
    lay->addWidget(Version);
    auto* contact = new QLabel("Software for the KV500 family of profiling instruments.\n"
                               "For support, contact your instrument supplier.",
                               this);
    lay->addWidget(contact);
    auto* row = new QHBoxLayout;
    // The caption holds the © sign, which is not ASCII, so it is decoded from UTF-8.
    auto* smtp = new QPushButton(QString::fromUtf8("SMTP © notice"), this);
    smtp->setObjectName("btnSmtpNotice");
    auto* disc = new QPushButton("Disclaimer", this);
    disc->setObjectName("btnDisclaimer");
    auto* ok = new QPushButton("OK", this);
    ok->setObjectName("OKButton");
    // As the default button, OK also takes the Enter key.
    ok->setDefault(true);
    row->addWidget(smtp);
    row->addWidget(disc);
    row->addStretch(1);
    row->addWidget(ok);
    lay->addLayout(row);
    connect(smtp, &QPushButton::clicked, this, [this] { LicenseClick(); });
    connect(disc, &QPushButton::clicked, this, [this] { DisclaimerClick(); });
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

void TAboutBoxOrl::LicenseClick()
{
    // The dialog lives on the stack: exec blocks until it is closed, and the dialog is destroyed
    // when the method returns.
    TdlgIndyLicense dlg(this);
    dlg.exec();
}

void TAboutBoxOrl::DisclaimerClick() { platform::inform(kDisclaimerText, "Disclaimer"); }

TdlgIndyLicense::TdlgIndyLicense(QWidget* owner) : QDialog(owner)
{
    setObjectName("dlgIndyLicense");
    setWindowTitle("SMTP license");
    auto* lay = new QVBoxLayout(this);
    auto* text = new QPlainTextEdit(this);
    text->setReadOnly(true);
    // No label stands beside the notice: it is named by the window's title.
    text->setAccessibleName(windowTitle());
    text->setPlainText(
        "E-mail is sent with libcurl.\n\n"
        "COPYRIGHT AND PERMISSION NOTICE\n\n"
        "Copyright (c) Daniel Stenberg, <daniel@haxx.se>, and many contributors.\n\n"
        "All rights reserved.\n\n"
        "Permission to use, copy, modify, and distribute this software for any purpose with or without fee "
        "is hereby granted, provided that the above copyright notice and this permission notice appear in "
        "all copies.\n\n"
        "THE SOFTWARE IS PROVIDED \"AS IS\", WITHOUT WARRANTY OF ANY KIND, EXPRESS OR IMPLIED, INCLUDING BUT "
        "NOT LIMITED TO THE WARRANTIES OF MERCHANTABILITY, FITNESS FOR A PARTICULAR PURPOSE AND "
        "NONINFRINGEMENT OF THIRD PARTY RIGHTS. IN NO EVENT SHALL THE AUTHORS OR COPYRIGHT HOLDERS BE LIABLE "
        "FOR ANY CLAIM, DAMAGES OR OTHER LIABILITY, WHETHER IN AN ACTION OF CONTRACT, TORT OR OTHERWISE, "
        "ARISING FROM, OUT OF OR IN CONNECTION WITH THE SOFTWARE OR THE USE OR OTHER DEALINGS IN THE "
        "SOFTWARE.\n\n"
        "Except as contained in this notice, the name of a copyright holder shall not be used in advertising "
        "or otherwise to promote the sale, use or other dealings in this Software without prior written "
        "authorization of the copyright holder.");
    lay->addWidget(text);
    auto* ok = new QPushButton("OK", this);
    lay->addWidget(ok, 0, Qt::AlignRight);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    // Sets the starting size only; the layout still lets the user resize the dialog.
    resize(460, 360);
}

} // namespace kvui
