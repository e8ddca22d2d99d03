#pragma once
// Colour numbers: 32-bit values with red in the lowest byte, green in the
// next and blue in the third; negative values name system colours.

#include <QColor>
#include <QtGlobal>

namespace zp::ui {

constexpr qint32 SystemWindowText = -2147483640;       // window text
constexpr qint32 SystemWindowBackground = -2147483643; // window background

// A colour number as a QColor (system colours from the application palette).
QColor toQColor(qint32 colour);

} // namespace zp::ui
