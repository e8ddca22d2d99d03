#pragma once
// Fonts the windows were designed with, mapped to fonts of the same metrics.

namespace zp::ui {

// "MS Sans Serif" and the other design fonts are drawn with Liberation Sans
// (Arial's metrics), so texts fit the controls they were sized for.
void installFontSubstitutes();

} // namespace zp::ui
