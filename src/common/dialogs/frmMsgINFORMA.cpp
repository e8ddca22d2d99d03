/*
 * Shows a one-button information message, modal. The constructor places the label and the OK
 * button at twip positions. Informacao sets the text, alignment and font, then sizes the label to
 * the text without wrapping. It then sizes the window around the label and button, centres it on
 * the primary screen, and runs it with the arrow pointer.
 */
#include "common/dialogs/frmMsgINFORMA.h"

#include "common/data/mainmod.h"
#include "common/ui/keyboard.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/framing.h"
#include "platform/ui/twips.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

namespace zp {

namespace {
constexpr double kInformaLabelLeft = 120, kInformaLabelTop = 120;
constexpr double kInformaOkWidth = 1335, kInformaOkHeight = 400, kInformaOkTop = 1080;
constexpr double kInformaSideMargins = 240, kInformaOkGap = 300, kInformaBottomMargin = 600;
constexpr double kInformaFontPoints = 9.75;
} // namespace

frmMsgINFORMA::frmMsgINFORMA(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("frmMsgINFORMA"));
    setWindowTitle(QStringLiteral("Informação"));
    setSizeGripEnabled(false);
    if (!MainMod::picIconeAplicacao.isNull())
        setWindowIcon(MainMod::picIconeAplicacao);

    lblMensagem = new QLabel(this);
    lblMensagem->setObjectName(QStringLiteral("lblMensagem"));
    lblMensagem->setTextFormat(Qt::PlainText);
    // Without wrapping, adjustSize makes the label as wide as the longest line, and the window
    // width follows from that.
    lblMensagem->setWordWrap(false);
    lblMensagem->setFrameShape(QFrame::NoFrame);
    lblMensagem->setAutoFillBackground(false);
    lblMensagem->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPointSizeF(kInformaFontPoints);
    lblMensagem->setFont(font);
    lblMensagem->move(ui::twipsToPixelsX(kInformaLabelLeft, this), ui::twipsToPixelsY(kInformaLabelTop, this));

    cmdOk = new QPushButton(QStringLiteral("OK"), this);
    cmdOk->setObjectName(QStringLiteral("cmdOk"));
    cmdOk->setProperty("Tag", QStringLiteral("1"));
    cmdOk->setDefault(true);
    cmdOk->setAutoDefault(true);
    cmdOk->resize(ui::twipsToPixelsX(kInformaOkWidth, this), ui::twipsToPixelsY(kInformaOkHeight, this));
    // Only the vertical position is set here; Informacao centres the button horizontally once the
    // width is known.
    cmdOk->move(cmdOk->x(), ui::twipsToPixelsY(kInformaOkTop, this));
    // OK (click or Enter) and Esc both hide the dialog.
    connect(cmdOk, &QPushButton::clicked, this, &QDialog::accept);

    // Key preview: Enter and Esc belong to the default and cancel button;
    // every other character passes the keyboard convention first.
    ui::installKeyPreview(this, [](int &KeyAscii, QWidget *active) {
        // Left untouched, so QDialog handles them: Enter presses the default OK and Esc rejects.
        if (KeyAscii == 13 || KeyAscii == 27)
            return;
        Tessun::ControlEnter(KeyAscii, ui::controlTag(active));
    });
}

void frmMsgINFORMA::Informacao(const QString &strMensagem, const QString &strAlinhamentoTexto_E_C_D,
                               const QString &strCaptionForm, const QString &strFonte) {
    // A lone CR (or CR LF) breaks the line.
    QString text = strMensagem;
    // CR LF must be replaced first; otherwise it would become two line breaks.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    lblMensagem->setText(text);

    // "E" aligns left, "D" aligns right, and anything else, "C" included, centres.
    Qt::Alignment horizontal = Qt::AlignHCenter;
    if (strAlinhamentoTexto_E_C_D == QLatin1String("E"))
        horizontal = Qt::AlignLeft;
    else if (strAlinhamentoTexto_E_C_D == QLatin1String("D"))
        horizontal = Qt::AlignRight;
    lblMensagem->setAlignment(horizontal | Qt::AlignTop);

    QFont font(strFonte);
    font.setPointSizeF(kInformaFontPoints);
    lblMensagem->setFont(font);
    lblMensagem->move(ui::twipsToPixelsX(kInformaLabelLeft, this), lblMensagem->y());
    // Must come after the text and font are set, since the label's size is measured from them.
    lblMensagem->adjustSize();

    // Outer sizes: the frame counts in the window's width and height, once
    // the window manager has drawn it.
    const int width = lblMensagem->width() + ui::twipsToPixelsX(kInformaSideMargins, this);
    // The button is centred in the window width and placed below the label's real height.
    cmdOk->move(width / 2 - cmdOk->width() / 2,
                lblMensagem->y() + lblMensagem->height() + ui::twipsToPixelsY(kInformaOkGap, this));
    const int height = cmdOk->y() + cmdOk->height() + ui::twipsToPixelsY(kInformaBottomMargin, this);
    QRect area(0, 0, width, height);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        area = screen->geometry();
    const QRect outer(area.x() + area.width() / 2 - width / 2, area.y() + area.height() / 2 - height / 2, width,
                      height);
    // The frame margins are ignored, so the frame is taken out of width and height rather than
    // added to them.
    ui::keepOuterRect(
        this, [outer](const QMargins &) { return outer; }, false);
    // Replaces the constructor's "Informação".
    setWindowTitle(strCaptionForm);

    // Pushed and popped around the modal run only.
    QApplication::setOverrideCursor(Qt::ArrowCursor);
    ui::execDialog(*this);
    QApplication::restoreOverrideCursor();
}

} // namespace zp
