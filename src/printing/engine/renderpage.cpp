#include "printing/engine/renderpage.h"

#include "printing/engine/printengine.h"

#include <QPainter>

namespace zp::printing {

namespace {

QPen toQPen(const PenSpec &spec) {
    if (spec.style == pen::None)
        return QPen(Qt::NoPen);
    QPen out(spec.colour);
    out.setWidthF(spec.width); // 0: a cosmetic hairline
    switch (spec.style) {
    case pen::Dash: out.setStyle(Qt::DashLine); break;
    case pen::Dot: out.setStyle(Qt::DotLine); break;
    case pen::DashDot: out.setStyle(Qt::DashDotLine); break;
    case pen::DashDotDot: out.setStyle(Qt::DashDotDotLine); break;
    default: out.setStyle(Qt::SolidLine); break;
    }
    return out;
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

struct Drawer {
    QPainter &p;

    void operator()(const TextItem &item) const {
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
        p.setPen(toQPen(item.pen));
        p.drawLine(item.from, item.to);
    }
    void operator()(const RectItem &item) const {
        p.setPen(item.outline ? toQPen(item.pen) : QPen(Qt::NoPen));
        p.setBrush(toQBrush(item.brush));
        if (item.radiusX > 0 && item.radiusY > 0)
            p.drawRoundedRect(item.rect, item.radiusX, item.radiusY, Qt::AbsoluteSize);
        else
            p.drawRect(item.rect);
    }
    void operator()(const CircleItem &item) const {
        p.setPen(toQPen(item.pen));
        p.setBrush(toQBrush(item.brush));
        p.drawEllipse(item.centre, item.radius, item.radius);
    }
    void operator()(const PictureItem &item) const {
        const qreal opacity = p.opacity();
        p.setOpacity(opacity * item.opacity);
        p.drawImage(item.target, item.image);
        p.setOpacity(opacity);
    }
};

} // namespace

void renderPage(QPainter &painter, const Page &page) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    const Drawer drawer{painter};
    for (const PageItem &item : page.items)
        std::visit(drawer, item);
    painter.restore();
}

} // namespace zp::printing
