/*
 * Draws the program's pictures with QPainter instead of loading image files. The logo and the icon
 * share the same kBright-to-kDeep diagonal gradient on a rounded square, and the same two-arrow
 * figure from drawExchange on top of it. The logo also adds two centred lines of text below the
 * arrows.
 */
#include "app/shell/artwork.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace zp::shell {

namespace {

const QColor kDeep(0x12, 0x3a, 0x5c);
const QColor kBright(0x2e, 0x8b, 0xc9);
const QColor kAccent(0xf2, 0xa9, 0x00);

// Two arrows passing each other: the exchange of orders.
void drawExchange(QPainter &p, const QRectF &box) {
    // Every measure scales with the box. For the logo's 236 x 150 box, the shaft is 18 px thick,
    // each head is about 52 px long, and each head spans 2.8 shafts (about 50 px) from tip to tip.
    const qreal w = box.width(), h = box.height();
    const qreal shaft = h * 0.12;
    auto arrow = [&](qreal y, bool right, const QColor &colour) {
        QPainterPath path;
        // Both arrows keep an 8% margin at each end of the box, so they span the same width.
        const qreal x0 = box.left() + w * 0.08, x1 = box.right() - w * 0.08;
        const qreal head = w * 0.22;
        if (right) {
            path.moveTo(x0, y - shaft / 2);
            path.lineTo(x1 - head, y - shaft / 2);
            path.lineTo(x1 - head, y - shaft * 1.4);
            path.lineTo(x1, y);
            path.lineTo(x1 - head, y + shaft * 1.4);
            path.lineTo(x1 - head, y + shaft / 2);
            path.lineTo(x0, y + shaft / 2);
        } else {
            path.moveTo(x1, y - shaft / 2);
            path.lineTo(x0 + head, y - shaft / 2);
            path.lineTo(x0 + head, y - shaft * 1.4);
            path.lineTo(x0, y);
            path.lineTo(x0 + head, y + shaft * 1.4);
            path.lineTo(x0 + head, y + shaft / 2);
            path.lineTo(x1, y + shaft / 2);
        }
        path.closeSubpath();
        p.fillPath(path, colour);
    };
    // The arrows sit at 32% and 68% of the height, so the white one points right above the kAccent
    // one pointing left.
    arrow(box.top() + h * 0.32, true, Qt::white);
    arrow(box.top() + h * 0.68, false, kAccent);
}

} // namespace

QPixmap logoPicture() {
    QPixmap picture(364, 381);
    // The rounded card does not cover the corners, so they stay black, not transparent. The card's
    // 24 px inset leaves equal margins: 364 - 316 = 48 and 381 - 333 = 48.
    picture.fill(Qt::black);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);

    const QRectF card(24, 24, 316, 333);
    QLinearGradient fill(card.topLeft(), card.bottomRight());
    fill.setColorAt(0, kBright);
    fill.setColorAt(1, kDeep);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(card, 28, 28);

    // The arrows get the card's top 150 px, inset 40 px at each side. The title (+200) and
    // subtitle (+266) bands lie below them.
    drawExchange(p, QRectF(card.left() + 40, card.top() + 36, card.width() - 80, 150));

    QFont title(QStringLiteral("Sans Serif"));
    title.setPixelSize(50);
    title.setBold(true);
    p.setFont(title);
    p.setPen(Qt::white);
    p.drawText(QRectF(card.left(), card.top() + 200, card.width(), 64), Qt::AlignCenter, QStringLiteral("ZPontivo"));

    QFont subtitle(QStringLiteral("Sans Serif"));
    subtitle.setPixelSize(17);
    p.setFont(subtitle);
    p.setPen(QColor(0xd8, 0xe8, 0xf4));
    p.drawText(QRectF(card.left(), card.top() + 266, card.width(), 40), Qt::AlignCenter,
               QStringLiteral("Envio e Recepção de Encomendas"));
    return picture;
}

QIcon programIcon() {
    QIcon icon;
    for (int size : {16, 32, 48, 64}) {
        QPixmap pixmap(size, size);
        // The icon starts transparent, unlike the logo, so its rounded corners show what lies
        // behind it.
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient fill(0, 0, size, size);
        fill.setColorAt(0, kBright);
        fill.setColorAt(1, kDeep);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(0, 0, size, size), size * 0.18, size * 0.18);
        drawExchange(p, QRectF(size * 0.08, size * 0.12, size * 0.84, size * 0.76));
        // Painting is ended before the pixmap is copied into the icon. QIcon then chooses among
        // the 16 to 64 px copies by the size asked for.
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace zp::shell
