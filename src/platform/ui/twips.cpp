/*
 * Converts between twips and pixels on each axis using the logical DPI of the widget's screen.
 * When the widget has no screen, the primary screen is used instead. It falls back to 96 DPI when
 * there is no GUI application or the screen reports a value of zero or less. The rectangle,
 * placing and window-size helpers all go through twipsToPixelsX/Y, so each edge is rounded on its
 * own with lround.
 */
#include "platform/ui/twips.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <cmath>

namespace zp::ui {

namespace {

QScreen *screenOf(const QWidget *widget) {
    if (widget && widget->screen())
        return widget->screen();
    // The qobject_cast returns null when there is no application or it is not a GUI one, and then
    // primaryScreen is not asked; a null screen makes the DPI helpers use 96.
    return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) ? QGuiApplication::primaryScreen() : nullptr;
}

double dpiX(const QWidget *widget) {
    const QScreen *s = screenOf(widget);
    const double dpi = s ? s->logicalDotsPerInchX() : 96.0;
    return dpi > 0 ? dpi : 96.0;
}

double dpiY(const QWidget *widget) {
    const QScreen *s = screenOf(widget);
    const double dpi = s ? s->logicalDotsPerInchY() : 96.0;
    return dpi > 0 ? dpi : 96.0;
}

} // namespace

double twipsPerPixelX(const QWidget *widget) { return TwipsPerInch / dpiX(widget); }
double twipsPerPixelY(const QWidget *widget) { return TwipsPerInch / dpiY(widget); }

// At 96 DPI there are 15 twips per pixel, so 8790 twips gives 586 pixels and 6105 twips gives 407.
int twipsToPixelsX(double twips, const QWidget *widget) { return int(std::lround(twips / twipsPerPixelX(widget))); }
int twipsToPixelsY(double twips, const QWidget *widget) { return int(std::lround(twips / twipsPerPixelY(widget))); }
int pixelsToTwipsX(double pixels, const QWidget *widget) { return int(std::lround(pixels * twipsPerPixelX(widget))); }
int pixelsToTwipsY(double pixels, const QWidget *widget) { return int(std::lround(pixels * twipsPerPixelY(widget))); }

QRect twipsRect(const QWidget *widget, double left, double top, double width, double height) {
    return QRect(twipsToPixelsX(left, widget), twipsToPixelsY(top, widget), twipsToPixelsX(width, widget),
                 twipsToPixelsY(height, widget));
}

void placeTwips(QWidget *control, double left, double top, double width, double height) {
    control->setGeometry(twipsRect(control, left, top, width, height));
}

void fixClientTwips(QWidget *window, double width, double height) {
    window->setFixedSize(twipsToPixelsX(width, window), twipsToPixelsY(height, window));
}

} // namespace zp::ui
