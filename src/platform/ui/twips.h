#pragma once
// Twips (1/1440 inch) to and from pixels, with the screen's logical DPI
// (15 twips per pixel at 96 DPI). Without a widget the primary screen counts.

class QWidget;

namespace zp::ui {

constexpr int TwipsPerInch = 1440;

double twipsPerPixelX(const QWidget *widget = nullptr);
double twipsPerPixelY(const QWidget *widget = nullptr);

// Rounded to the nearest pixel / twip.
int twipsToPixelsX(double twips, const QWidget *widget = nullptr);
int twipsToPixelsY(double twips, const QWidget *widget = nullptr);
int pixelsToTwipsX(double pixels, const QWidget *widget = nullptr);
int pixelsToTwipsY(double pixels, const QWidget *widget = nullptr);

} // namespace zp::ui
