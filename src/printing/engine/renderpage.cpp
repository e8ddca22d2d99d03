/*
 * Draws one page's items onto a painter whose transform already maps twips to the device.
 * renderPage works out how many device pixels a twip spans and hands that, with the surface, to a
 * Drawer, which std::visit applies to each item in page order, so later items paint over earlier
 * ones. Shapes go through fillAndStroke and stroke, which choose between a Qt pen of real width
 * and a one-pixel cosmetic hairline whose dashes dashPolygons cuts in twips. The painter's state
 * is saved before the page and restored after it.
 */
#include "printing/engine/renderpage.h"

#include "printing/engine/printengine.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <span>
#include <vector>

namespace zp::printing {

namespace {

// Dash patterns in units (dash, gap, ...), as Qt's own pen styles.
constexpr double DashPattern[] = {4, 2};
constexpr double DotPattern[] = {1, 2};
constexpr double DashDotPattern[] = {4, 2, 1, 2};
constexpr double DashDotDotPattern[] = {4, 2, 1, 2, 1, 2};

// Solid and any other style give an empty pattern, which stroke takes as "draw one unbroken line".
std::span<const double> patternOf(int style) {
    switch (style) {
    case pen::Dash: return DashPattern;
    case pen::Dot: return DotPattern;
    case pen::DashDot: return DashDotPattern;
    case pen::DashDotDot: return DashDotDotPattern;
    default: return {};
    }
}

// Used only for pens of real width, where Qt scales its dashes with the pen's own width.
Qt::PenStyle qtStyleOf(int style) {
    switch (style) {
    case pen::Dash: return Qt::DashLine;
    case pen::Dot: return Qt::DotLine;
    case pen::DashDot: return Qt::DashDotLine;
    case pen::DashDotDot: return Qt::DashDotDotLine;
    default: return Qt::SolidLine;
    }
}

QBrush toQBrush(const BrushSpec &spec) {
    switch (spec.style) {
    case brush::Solid: return QBrush(spec.colour, Qt::SolidPattern);
    case brush::Horizontal: return QBrush(spec.colour, Qt::HorPattern);
    case brush::Vertical: return QBrush(spec.colour, Qt::VerPattern);
    case brush::DownDiagonal: return QBrush(spec.colour, Qt::FDiagPattern);
    case brush::UpDiagonal: return QBrush(spec.colour, Qt::BDiagPattern);
    case brush::Cross: return QBrush(spec.colour, Qt::CrossPattern);
    case brush::DiagonalCross: return QBrush(spec.colour, Qt::DiagCrossPattern);
    default: return QBrush(Qt::NoBrush);
    }
}

// Calls on(polyline) for each dash of the polygons, the pattern in twips.
template <typename On>
void dashPolygons(const QList<QPolygonF> &polygons, std::span<const double> pattern, double unit, On on) {
    for (const QPolygonF &polygon : polygons) {
        std::size_t index = 0;
        // left is the length still to run in the current pattern entry; the pattern restarts at
        // each subpath but carries on across that subpath's segments.
        double left = pattern[0] * unit; // of the current dash or gap
        QPolygonF dash;
        if (!polygon.isEmpty())
            dash << polygon.first();
        for (int i = 1; i < polygon.size(); ++i) {
            QPointF from = polygon[i - 1];
            const QPointF to = polygon[i];
            double length = std::hypot(to.x() - from.x(), to.y() - from.y());
            // A zero-length segment skips this loop, so repeated points add nothing and never
            // divide by zero.
            while (length > 0) {
                const double step = std::min(left, length);
                const QPointF at = from + (to - from) * (step / length);
                // Even pattern entries are dashes and odd ones gaps; every pattern here has an
                // even count, so the parity keeps alternating as the index wraps.
                if (index % 2 == 0)
                    dash << at;
                from = at;
                length -= step;
                left -= step;
                if (left <= 0) {
                    if (index % 2 == 0 && dash.size() > 1)
                        on(dash);
                    dash.clear();
                    // Example: pattern {4, 2} with unit 15 is a 60-twip dash then a 30-twip gap; a
                    // 100-twip line gives dashes 0-60 and 90-100.
                    index = (index + 1) % pattern.size();
                    left = pattern[index] * unit;
                    if (index % 2 == 0)
                        dash << from;
                }
            }
        }
        // Sends the dash still open when the subpath ends, such as the last 10 twips in that
        // example.
        if (index % 2 == 0 && dash.size() > 1)
            on(dash);
    }
}

struct Drawer {
    QPainter &p;
    Surface surface;
    double pixelsPerTwip; // device pixels a twip

    // A pen drawn one device pixel wide: width 0, and on a screen any thinner one.
    bool cosmetic(const PenSpec &spec) const {
        // Example at 96 dpi and 100% zoom (1/15 pixel a twip): a 10-twip pen spans about 0.67
        // pixel, so on screen it is cosmetic; on paper it keeps its 10 twips.
        return spec.width <= 0 || (surface == Surface::Screen && spec.width * pixelsPerTwip < 1);
    }

    // Strokes the path with the pen; the brush is the caller's business.
    void stroke(const PenSpec &spec, const QPainterPath &path) const {
        if (spec.style == pen::None)
            return;
        if (!cosmetic(spec)) {
            QPen qpen(spec.colour);
            qpen.setWidthF(spec.width);
            qpen.setStyle(qtStyleOf(spec.style));
            outline(path, qpen);
            return;
        }
        QPen hairline(spec.colour, 0);
        hairline.setCosmetic(true);
        const std::span<const double> pattern = patternOf(spec.style);
        // A thin pen of real width lays its pattern out in its own width, as Qt would; only width
        // 0 uses the fixed hairline unit.
        const double unit = spec.width > 0 ? spec.width : HairlineDashUnit;
        // Example: a Dot hairline has period (1 + 2) × 15 = 45 twips, 3 pixels at 96 dpi, so it is
        // dashed; at 10% zoom it is 0.3 pixel and draws as one line.
        double period = 0;
        for (double part : pattern)
            period += part * unit;
        // Dashes too fine for the device to show draw as one line.
        if (pattern.empty() || period * pixelsPerTwip < 2) {
            outline(path, hairline);
            return;
        }
        // Each dash its own short line, ends cut square at the dash's length.
        hairline.setCapStyle(Qt::FlatCap);
        p.setPen(hairline);
        p.setBrush(Qt::NoBrush);
        // The pen is set once here, since each dash is drawn as its own polyline.
        dashPolygons(path.toSubpathPolygons(), pattern, unit, [this](const QPolygonF &dash) { p.drawPolyline(dash); });
    }

    void outline(const QPainterPath &path, const QPen &qpen) const {
        p.setPen(qpen);
        // Clears any brush left from a fill, so stroking never fills the path.
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
    }

    void operator()(const TextItem &item) const {
        // The font is copied only when word spacing is set, so the item's own font is left
        // unchanged.
        if (item.wordSpacing != 0) {
            QFont font = item.font;
            font.setWordSpacing(item.wordSpacing);
            p.setFont(font);
        } else {
            p.setFont(item.font);
        }
        p.setPen(item.colour);
        p.drawText(QPointF(item.left, item.baseline), item.text);
    }
    void operator()(const LineItem &item) const {
        QPainterPath path(item.from);
        path.lineTo(item.to);
        stroke(item.pen, path);
    }
    void operator()(const RectItem &item) const {
        QPainterPath path;
        if (item.radiusX > 0 && item.radiusY > 0)
            path.addRoundedRect(item.rect, item.radiusX, item.radiusY, Qt::AbsoluteSize);
        else
            path.addRect(item.rect);
        fillAndStroke(path, item.brush, item.outline ? &item.pen : nullptr);
    }
    void operator()(const CircleItem &item) const {
        QPainterPath path;
        path.addEllipse(item.centre, item.radius, item.radius);
        fillAndStroke(path, item.brush, &item.pen);
    }
    void operator()(const PictureItem &item) const {
        const qreal opacity = p.opacity();
        // Multiplies into the painter's opacity rather than replacing it, then puts it back for
        // the next item.
        p.setOpacity(opacity * item.opacity);
        p.drawImage(item.target, item.image);
        p.setOpacity(opacity);
    }

    void fillAndStroke(const QPainterPath &path, const BrushSpec &brush, const PenSpec *outline) const {
        const QBrush fill = toQBrush(brush);
        // The fill goes first with no pen, so the outline drawn after it stays on top.
        if (fill.style() != Qt::NoBrush) {
            p.setPen(Qt::NoPen);
            p.setBrush(fill);
            p.drawPath(path);
        }
        if (outline)
            stroke(*outline, path);
    }
};

} // namespace

void renderPage(QPainter &painter, const Page &page, Surface surface) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    const QTransform &t = painter.worldTransform();
    // The length of each transformed axis, the larger taken, so a scale or a rotation still gives
    // the pixels a twip covers along its longer axis.
    const double pixelsPerTwip = std::max(std::hypot(t.m11(), t.m12()), std::hypot(t.m21(), t.m22()));
    const Drawer drawer{painter, surface, pixelsPerTwip};
    for (const PageItem &item : page.items)
        std::visit(drawer, item);
    painter.restore();
}

} // namespace zp::printing
