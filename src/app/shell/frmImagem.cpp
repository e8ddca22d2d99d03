/*
 * Builds the fixed-size background window: a black surface with the logo picture in a label at the
 * picture's natural size, shifted up and left so the window clips its edges.
 */
#include "app/shell/frmImagem.h"

#include "app/shell/artwork.h"
#include "platform/ui/twips.h"

#include <QLabel>

namespace zp {

frmImagem::frmImagem(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("frmImagem"));
    // Without auto-fill the palette's black Window colour would not be painted.
    setAutoFillBackground(true);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    setFixedSize(ui::twipsToPixelsX(kWidthTwips, this), ui::twipsToPixelsY(kHeightTwips, this));

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    const QPixmap logo = shell::logoPicture();
    Image1->setPixmap(logo);
    // The logo's natural size, its top left corner 120 twips outside the window.
    Image1->setGeometry(-ui::twipsToPixelsX(120, this), -ui::twipsToPixelsY(120, this), logo.width(), logo.height());
}

} // namespace zp
