#pragma once
// Fonts the windows were designed with, mapped to fonts of the same metrics.

namespace zp::ui {

// "MS Sans Serif" and the other design fonts are drawn with Liberation Sans
// (Arial's metrics), so texts fit the controls they were sized for; the
// printed document fonts "Times New Roman" and "Courier New" draw with
// Liberation Serif and Liberation Mono. With an application running, its
// windows' default font becomes the design font, "MS Sans Serif" 8.25 points,
// and every window's captions are fitted when it is shown (captionfit.h).
void installFontSubstitutes();

} // namespace zp::ui
