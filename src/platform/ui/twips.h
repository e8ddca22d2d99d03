#pragma once
// Twips (1/1440 inch) to and from pixels, with the screen's logical DPI
// (15 twips per pixel at 96 DPI). Without a widget the primary screen counts.

#include <QRect>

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

// A rectangle given in twips (left, top, width, height), in pixels.
QRect twipsRect(const QWidget *widget, double left, double top, double width, double height);

// Places the control at left, top with width and height, all in twips.
void placeTwips(QWidget *control, double left, double top, double width, double height);

// Fixes the window's client area at width x height twips.
void fixClientTwips(QWidget *window, double width, double height);

} // namespace zp::ui
