#pragma once
// The mouse cursors of the graphs: slot 4 the hand that scrolls a chart,
// slot 5 the magnifier that zooms in and slot 6 the one that zooms out.
// Made once, when a graph first asks for one.
#include <QCursor>

namespace kvui {

enum TGraphCursor { crHandMove = 4, crZoomIn = 5, crZoomOut = 6 };

QCursor GraphCursor(TGraphCursor Slot);

} // namespace kvui
