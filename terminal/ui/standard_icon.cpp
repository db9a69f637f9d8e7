#include "terminal/ui/standard_icon.h"

#include <QApplication>
#include <QIconEngine>

namespace kvui {

namespace {

// Every question goes to the style's icon, made at the first one. The
// sizes the icon is asked for are in device pixels already, so the icon
// answers at a device pixel ratio of 1.
class DeferredStandardIconEngine : public QIconEngine {
public:
    explicit DeferredStandardIconEngine(QStyle::StandardPixmap which) : which_(which) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().pixmap(size, 1.0, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        return icon().pixmap(size, scale, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        const QPixmap p = pixmap(size, mode, state);
        return p.isNull() ? QSize() : p.size();
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return icon().availableSizes(mode, state);
    }
    bool isNull() override { return false; }
    QString key() const override { return QStringLiteral("kvui.deferredStandardIcon"); }
    QIconEngine* clone() const override
    {
        auto* e = new DeferredStandardIconEngine(which_);
        e->icon_ = icon_;
        return e;
    }

private:
    const QIcon& icon()
    {
        if (icon_.isNull())
            icon_ = QApplication::style()->standardIcon(which_);
        return icon_;
    }

    QStyle::StandardPixmap which_;
    QIcon icon_;
};

} // namespace

QIcon DeferredStandardIcon(QStyle::StandardPixmap which) { return QIcon(new DeferredStandardIconEngine(which)); }

} // namespace kvui
