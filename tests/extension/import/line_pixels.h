#pragma once
// How much of the data window's plot line a widget shows: pixels of the
// line's colour in a picture of it.
#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QWidget>

namespace plottest {

inline int linePixels(QWidget* w)
{
    const QImage image = w->grab().toImage();
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += image.pixelColor(x, y) == QColor(0, 95, 150);
    return n;
}

} // namespace plottest
