// The tool bar's icons give the pixels of the style's own standard icons, in
// every mode and at every size they can be asked for, whether a size is the
// first one asked or comes after others.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QStyle>

#include <cstring>

#include <vector>

#include "terminal/ui/standard_icon.h"

using namespace kvui;

namespace {

QImage imageOf(const QPixmap& p) { return p.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied); }

// Same size and the same bytes in every row.
bool samePixels(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return false;
    for (int y = 0; y < a.height(); ++y)
        if (std::memcmp(a.constScanLine(y), b.constScanLine(y), static_cast<std::size_t>(a.width()) * 4) != 0)
            return false;
    return true;
}

const std::vector<QStyle::StandardPixmap> kToolBarIcons{
    QStyle::SP_DialogOpenButton,      QStyle::SP_DialogApplyButton,     QStyle::SP_FileDialogDetailedView,
    QStyle::SP_FileDialogInfoView,    QStyle::SP_MediaPlay,             QStyle::SP_FileDialogListView,
    QStyle::SP_FileDialogContentsView, QStyle::SP_ArrowRight,           QStyle::SP_ArrowDown,
    QStyle::SP_BrowserReload,         QStyle::SP_MediaVolume,           QStyle::SP_DirLinkIcon,
    QStyle::SP_DialogCloseButton,     QStyle::SP_MessageBoxInformation, QStyle::SP_DialogSaveButton,
};

// Sizes below, between, at and above the pictures' own sizes; 22 is the tool bar's.
const std::vector<int> kSizes{22, 8, 16, 20, 24, 31, 32, 33, 48, 128, 200};

const std::vector<QIcon::Mode> kModes{QIcon::Normal, QIcon::Disabled, QIcon::Active, QIcon::Selected};

} // namespace

TEST(StandardIcon, GivesTheStylesPixelsInEveryModeAndSize)
{
    for (QStyle::StandardPixmap which : kToolBarIcons) {
        const QIcon style = QApplication::style()->standardIcon(which);
        // One icon asked in turn for every size beside the style's icon
        // asked the same, and a fresh one for each size, so that a size
        // asked first and a size asked later both count.
        const QIcon shared = DeferredStandardIcon(which);
        for (int s : kSizes) {
            for (QIcon::Mode mode : kModes) {
                const QSize size(s, s);
                const QImage want = imageOf(style.pixmap(size, 1.0, mode));
                EXPECT_TRUE(samePixels(imageOf(shared.pixmap(size, 1.0, mode)), want))
                    << "icon " << which << " size " << s << " mode " << mode << " after other sizes";
                // The style's icon of a picture not of its stated size draws
                // by what it has read so far: a fresh one beside a fresh one.
                const QImage fresh = imageOf(QApplication::style()->standardIcon(which).pixmap(size, 1.0, mode));
                EXPECT_TRUE(samePixels(imageOf(DeferredStandardIcon(which).pixmap(size, 1.0, mode)), fresh))
                    << "icon " << which << " size " << s << " mode " << mode << " first asked";
                EXPECT_EQ(DeferredStandardIcon(which).actualSize(size, mode),
                          QApplication::style()->standardIcon(which).actualSize(size, mode))
                    << "icon " << which << " size " << s;
            }
        }
        EXPECT_EQ(DeferredStandardIcon(which).availableSizes(),
                  QApplication::style()->standardIcon(which).availableSizes())
            << "icon " << which;
    }
}

TEST(StandardIcon, ACopyDrawsAsTheIconItWasCopiedFrom)
{
    for (QStyle::StandardPixmap which : {QStyle::SP_DialogOpenButton, QStyle::SP_BrowserReload}) {
        const QIcon style = QApplication::style()->standardIcon(which);
        QIcon first = DeferredStandardIcon(which);
        (void)first.pixmap(QSize(22, 22));
        QIcon copy = first;
        copy.detach();
        for (int s : {22, 128, 16})
            EXPECT_TRUE(samePixels(imageOf(copy.pixmap(QSize(s, s))), imageOf(style.pixmap(QSize(s, s)))))
                << "icon " << which << " size " << s;
    }
}
