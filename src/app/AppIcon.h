#pragma once

#include <QIcon>
#include <QImage>
#include <QString>

namespace quill {

// The program's icon: three stacked picture layers with a quill across them. One drawing gives
// the pixel sizes, the SVG text of the installed scalable icon and the window's icon.
QImage paintAppIcon(int size);
QString appIconSvg();
QIcon appIcon();

} // namespace quill
