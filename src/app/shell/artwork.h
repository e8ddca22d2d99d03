#pragma once
// The program's pictures, drawn in code: the logo of the background window
// and the application icon.

#include <QIcon>
#include <QPixmap>

namespace zp::shell {

// The logo shown by the background window: 364 x 381 pixels.
QPixmap logoPicture();

// The application icon that the login window carries.
QIcon programIcon();

} // namespace zp::shell
