#pragma once
// A style's standard icon that is taken from the style the first time it is
// drawn or measured. The style decodes every size of a standard icon's
// picture when it hands the icon out; the tool bar's buttons need them only
// once they are drawn, and its hidden buttons never. Where the built-in
// style draws the icon from pictures of several sizes, drawing one size
// reads only the picture that size is drawn from.
#include <QIcon>
#include <QStyle>

namespace kvui {

QIcon DeferredStandardIcon(QStyle::StandardPixmap which);

} // namespace kvui
