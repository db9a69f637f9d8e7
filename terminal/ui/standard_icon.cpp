#include "terminal/ui/standard_icon.h"

#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QIconEngine>

#include <array>
#include <initializer_list>

namespace kvui {

namespace {

// The pictures the built-in style draws its standard icons from: one file
// per size, named by the stem and the size. Handing such an icon out
// decodes every size; the tool bar draws one. Only icons the tool bar shows
// at start whose pictures are all of their stated size are listed (the
// style's icon of a picture of another size draws differently once that
// picture has been read); the others come from the style as they are.
struct BuiltInPictures {
    QStyle::StandardPixmap which;
    const char* stem;
    std::initializer_list<int> sizes;
};

const std::array<BuiltInPictures, 11> kBuiltIn{{
    {QStyle::SP_DialogOpenButton, "standardbutton-open", {16, 32, 128}},
    {QStyle::SP_DialogCloseButton, "standardbutton-close", {16, 32, 128}},
    {QStyle::SP_FileDialogDetailedView, "viewdetailed", {16, 32, 128}},
    {QStyle::SP_FileDialogInfoView, "fileinfo", {16, 32, 128}},
    {QStyle::SP_FileDialogListView, "viewlist", {16, 32, 128}},
    {QStyle::SP_FileDialogContentsView, "filecontents", {16, 32, 128}},
    {QStyle::SP_ArrowRight, "right", {16, 32, 128}},
    {QStyle::SP_ArrowDown, "down", {16, 32, 128}},
    {QStyle::SP_MediaPlay, "media-play", {16, 32}},
    {QStyle::SP_BrowserReload, "refresh", {24, 32}},
    {QStyle::SP_DirLinkIcon, "dirlink", {16}},
}};

QString pictureFile(const char* stem, int size)
{
    return QStringLiteral(":/qt-project.org/styles/commonstyle/images/%1-%2.png").arg(QLatin1String(stem)).arg(size);
}

// The listed pictures stand for the style's icon only where the style takes
// them: the built-in style, no icon theme to ask first, left to right (the
// arrows turn round otherwise) and the files there.
const BuiltInPictures* builtInPicturesOf(QStyle::StandardPixmap which)
{
    const BuiltInPictures* found = nullptr;
    for (const BuiltInPictures& p : kBuiltIn)
        if (p.which == which)
            found = &p;
    if (!found)
        return nullptr;
    const QStyle* style = QApplication::style();
    if (!style || style->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) != 0)
        return nullptr;
    if (QGuiApplication::desktopSettingsAware() && !QIcon::themeName().isEmpty())
        return nullptr;
    if (QGuiApplication::layoutDirection() != Qt::LeftToRight)
        return nullptr;
    for (int size : found->sizes)
        if (!QFile::exists(pictureFile(found->stem, size)))
            return nullptr;
    return found;
}

// Every question goes to the style's icon, made at the first one. The
// sizes the icon is asked for are in device pixels already, so the icon
// answers at a device pixel ratio of 1. Where the style's icon is made of
// the listed pictures, a question for one size reads only the picture the
// icon would draw that size from: the smallest at least as large, else the
// largest.
class DeferredStandardIconEngine : public QIconEngine {
public:
    explicit DeferredStandardIconEngine(QStyle::StandardPixmap which) : which_(which) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        whole().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return forSize(size).pixmap(size, 1.0, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        return whole().pixmap(size, scale, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return forSize(size).actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return whole().availableSizes(mode, state);
    }
    bool isNull() override { return false; }
    QString key() const override { return QStringLiteral("kvui.deferredStandardIcon"); }
    QIconEngine* clone() const override
    {
        auto* e = new DeferredStandardIconEngine(which_);
        e->icon_ = icon_;
        e->looked_ = looked_;
        e->pictures_ = pictures_;
        e->added_ = added_;
        return e;
    }

private:
    void look()
    {
        if (looked_)
            return;
        looked_ = true;
        pictures_ = builtInPicturesOf(which_);
        if (!pictures_)
            icon_ = QApplication::style()->standardIcon(which_);
    }

    // The picture for `size` added, where the icon is made of pictures.
    const QIcon& forSize(const QSize& size)
    {
        look();
        if (!pictures_)
            return icon_;
        const long want = static_cast<long>(size.width()) * size.height();
        int best = -1;
        for (int s : pictures_->sizes) {
            const long area = static_cast<long>(s) * s;
            const long bestArea = static_cast<long>(best) * best;
            if (best < 0 || (bestArea < want ? area > bestArea : (area >= want && area < bestArea)))
                best = s;
        }
        add(best);
        return icon_;
    }

    // Every picture added: the style's icon as it is.
    const QIcon& whole()
    {
        look();
        if (pictures_)
            for (int s : pictures_->sizes)
                add(s);
        return icon_;
    }

    void add(int size)
    {
        int bit = 0;
        for (int s : pictures_->sizes) {
            if (s == size)
                break;
            ++bit;
        }
        if (added_ & (1u << bit))
            return;
        added_ |= 1u << bit;
        icon_.addFile(pictureFile(pictures_->stem, size), QSize(size, size));
    }

    QStyle::StandardPixmap which_;
    QIcon icon_;
    bool looked_ = false;
    const BuiltInPictures* pictures_ = nullptr;
    unsigned added_ = 0;
};

} // namespace

QIcon DeferredStandardIcon(QStyle::StandardPixmap which) { return QIcon(new DeferredStandardIconEngine(which)); }

} // namespace kvui
