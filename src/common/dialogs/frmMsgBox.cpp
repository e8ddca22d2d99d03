/*
 * Asks a yes/no/cancel question in a modal dialog that is laid out in twips. The constructor
 * builds the label, three buttons and a key preview, then places the window at its designed size.
 * Mensagem_int creates a fresh dialog for each call. prepare then resets the state, sizes the
 * label and buttons to the question and captions, and recentres the window. showEvent focuses the
 * default button. press records the chosen index and closes the dialog. Any failure is logged and
 * reported through PesquisaTabelas::Erros, and the call then returns 0.
 */
#include "common/dialogs/frmMsgBox.h"

#include "common/data/mainmod.h"
#include "common/dialogs/PesquisaTabelas.h"
#include "common/ui/keyboard.h"
#include "platform/core/events.h"
#include "platform/core/log.h"
#include "platform/error.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/framing.h"
#include "platform/ui/twips.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

namespace zp {

namespace {

// Design, in twips.
constexpr int kClientWidth = 4470, kDesignClientHeight = 1695;
constexpr int kLabelLeft = 120, kLabelTop = 120, kLabelWidth = 4215, kLabelDesignHeight = 855;
constexpr int kButtonWidth = 1335, kButtonHeight = 400, kTallButtonExtra = 280, kButtonDesignTop = 1080;
// These are indexed like cmdOpcao: Cancelar at 3000 (rightmost), Sim at 120, Não at 1560. When
// Cancelar is hidden, Não moves to 3000.
constexpr int kButtonLefts[3] = {3000, 120, 1560};
constexpr int kButtonGap = 50, kBottomMargin = 600;
// A caption longer than this, on either answer button, makes all three buttons 280 twips taller.
constexpr int kLongCaption = 18;
constexpr double kFontPoints = 9.75;

const QString kCaption = QStringLiteral("Confirmação");

// The label row of a question of that many characters.
int labelRowTwips(qsizetype length) {
    // For example, 30 characters give 400, 80 give 700, 150 give 1200, and 300 give 855. prepare
    // raises the result when the wrapped text needs more height.
    if (length < 45)
        return 400;
    if (length <= 100)
        return 700;
    if (length <= 200)
        return 1200;
    return kLabelDesignHeight;
}

// Shows the arrow pointer while alive.
class ArrowPointer {
public:
    // Override cursors stack, so the destructor removes exactly the one pushed here, even when an
    // exception leaves the scope.
    ArrowPointer() { QApplication::setOverrideCursor(Qt::ArrowCursor); }
    ~ArrowPointer() { QApplication::restoreOverrideCursor(); }
    ArrowPointer(const ArrowPointer &) = delete;
    ArrowPointer &operator=(const ArrowPointer &) = delete;
};

} // namespace

frmMsgBox::frmMsgBox(QWidget *parent) : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("frmMsgBox"));
    setWindowTitle(kCaption);
    ui::offerNoMinimiseOrMaximise(this);
    setSizeGripEnabled(false);
    if (!MainMod::picIconeAplicacao.isNull())
        setWindowIcon(MainMod::picIconeAplicacao);

    lblMensagem = new QLabel(this);
    lblMensagem->setObjectName(QStringLiteral("lblMensagem"));
    lblMensagem->setTextFormat(Qt::PlainText); // an ampersand shows as typed
    lblMensagem->setWordWrap(true);
    lblMensagem->setFrameShape(QFrame::NoFrame);
    lblMensagem->setAutoFillBackground(false);
    lblMensagem->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    lblMensagem->setFocusPolicy(Qt::NoFocus);
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPointSizeF(kFontPoints);
    lblMensagem->setFont(font);
    lblMensagem->setGeometry(ui::twipsToPixelsX(kLabelLeft, this), ui::twipsToPixelsY(kLabelTop, this),
                             ui::twipsToPixelsX(kLabelWidth, this), ui::twipsToPixelsY(kLabelDesignHeight, this));

    // Array order equals the returned answer: 0 Cancelar, 1 Sim, 2 Não.
    const char *captions[3] = {"&Cancelar", "&Sim", "&Não"};
    for (int i = 0; i < 3; ++i) {
        auto *button = new QPushButton(QString::fromUtf8(captions[i]), this);
        button->setObjectName(QStringLiteral("cmdOpcao_%1").arg(i));
        // The Tag is what ui::controlTag hands to Tessun::ControlEnter for the focused button.
        button->setProperty("Tag", QStringLiteral("1"));
        // No button is the default of its own: the one with the focus shows as
        // the default, as Enter presses it.
        button->setAutoDefault(true);
        button->setDefault(false);
        button->setGeometry(ui::twipsToPixelsX(kButtonLefts[i], this), ui::twipsToPixelsY(kButtonDesignTop, this),
                            ui::twipsToPixelsX(kButtonWidth, this), ui::twipsToPixelsY(kButtonHeight, this));
        // i is captured by value, so each button reports its own index.
        connect(button, &QPushButton::clicked, this, [this, i] { press(i); });
        cmdOpcao[size_t(i)] = button;
    }
    // Tab goes Sim → Não → Cancelar.
    setTabOrder(cmdOpcao[1], cmdOpcao[2]);
    setTabOrder(cmdOpcao[2], cmdOpcao[0]);

    // Enter presses the focused button; Esc presses Cancelar when it is
    // offered and does nothing without it; other characters pass the
    // keyboard convention.
    ui::installKeyPreview(this, [this](int &KeyAscii, QWidget *active) {
        if (KeyAscii == 13) {
            if (const int index = pressedIndexOf(active); index >= 0)
                press(index);
            // Cleared whether or not the focus was on a button, so Enter on anything else does
            // nothing.
            KeyAscii = 0;
        } else if (KeyAscii == 27) {
            if (!cmdOpcao[0]->isHidden())
                press(0);
            KeyAscii = 0;
        } else {
            Tessun::ControlEnter(KeyAscii, ui::controlTag(active));
        }
    });

    // true: the design height counts as client height while no frame is known.
    placeOuter(kDesignClientHeight, true);
}

void frmMsgBox::placeOuter(int heightTwips, bool clientHeight) {
    // Centred with the designed size; the width is the client's, the height
    // the outer one (the client's while loading).
    const int clientWidth = ui::twipsToPixelsX(kClientWidth, this);
    const int designHeight = ui::twipsToPixelsY(kDesignClientHeight, this);
    const int height = ui::twipsToPixelsY(heightTwips, this);
    // This fallback only matters when there is no primary screen.
    QRect area(0, 0, clientWidth, designHeight);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        area = screen->geometry();
    ui::keepOuterRect(
        this,
        [=](const QMargins &frame) {
            const int width = clientWidth + frame.left() + frame.right();
            const int designOuter = designHeight + frame.top() + frame.bottom();
            // The top comes from the design outer height, not the actual height, so every height
            // keeps the same top edge and a taller dialog grows downward only.
            return QRect(area.x() + area.width() / 2 - width / 2, area.y() + area.height() / 2 - designOuter / 2, width,
                         clientHeight ? height + frame.top() + frame.bottom() : height);
        },
        true);
}

int frmMsgBox::pressedIndexOf(const QWidget *w) const {
    for (int i = 0; i < 3; ++i)
        if (cmdOpcao[size_t(i)] == w)
            return i;
    // -1 means the focus is not on one of the buttons.
    return -1;
}

void frmMsgBox::press(int index) {
    m_chosen = index;
    // m_pressed tells a button press apart from closing the window, which Mensagem_int counts as
    // Cancelar.
    m_pressed = true;
    hide();
    done(QDialog::Accepted);
}

void frmMsgBox::prepare(const QString &strMensagem, int intBotao_Default, const QString &strCaption_Botao1,
                        const QString &strCaption_Botao2, bool blnApareceBotCancelar) {
    m_chosen = 0;
    m_pressed = false;
    cmdOpcao[1]->setText(strCaption_Botao1);
    cmdOpcao[2]->setText(strCaption_Botao2);
    lblMensagem->setText(strMensagem);

    // The row the length gives, or more when the wrapped text needs it.
    const int labelWidth = ui::twipsToPixelsX(kLabelWidth, this);
    // With word wrap, heightForWidth gives the wrapped text's height; it is converted to twips to
    // compare with the length rule.
    const int needed = ui::pixelsToTwipsY(lblMensagem->heightForWidth(labelWidth), this);
    const int labelHeight = std::max(labelRowTwips(strMensagem.size()), needed);
    lblMensagem->setGeometry(ui::twipsToPixelsX(kLabelLeft, this), ui::twipsToPixelsY(kLabelTop, this), labelWidth,
                             ui::twipsToPixelsY(labelHeight, this));

    const bool longCaption = strCaption_Botao1.size() > kLongCaption || strCaption_Botao2.size() > kLongCaption;
    const int buttonHeight = kButtonHeight + (longCaption ? kTallButtonExtra : 0);
    // For example, a 700 label gives a top of 120 + 700 + 50 = 870 twips, and an outer height of
    // 400 + 870 + 600 = 1870.
    const int buttonTop = kLabelTop + labelHeight + kButtonGap;
    for (int i = 0; i < 3; ++i)
        cmdOpcao[size_t(i)]->setGeometry(ui::twipsToPixelsX(kButtonLefts[i], this), ui::twipsToPixelsY(buttonTop, this),
                                         ui::twipsToPixelsX(kButtonWidth, this),
                                         ui::twipsToPixelsY(buttonHeight, this));

    // Outer height, frame included; the top edge stays where centring put it.
    placeOuter(buttonHeight + buttonTop + kBottomMargin, false);

    // Stored after the geometry work so that showEvent can focus this button; press later
    // overwrites it with the answer.
    m_chosen = intBotao_Default;
    if (!blnApareceBotCancelar) {
        // The second answer takes the place of the hidden Cancelar.
        cmdOpcao[0]->hide();
        cmdOpcao[2]->move(ui::twipsToPixelsX(kButtonLefts[0], this), cmdOpcao[2]->y());
    }
}

void frmMsgBox::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    // The focus frame shows from the start, not only once Tab was pressed.
    setAttribute(Qt::WA_KeyboardFocusChange);
    // A default outside 0..2, or a hidden Cancelar, leaves the focus where Qt puts it.
    if (m_chosen >= 0 && m_chosen <= 2) {
        QPushButton *first = cmdOpcao[size_t(m_chosen)];
        if (!first->isHidden())
            first->setFocus(Qt::OtherFocusReason);
    }
}

// Pending events run before the dialog shows, and the arrow pointer covers only the modal run.
int frmMsgBox::Mensagem_int(const QString &strMensagem, int intBotao_Default, const QString &strCaption_Botao1,
                            const QString &strCaption_Botao2, bool blnApareceBotCancelar) {
    int number = 0;
    QString description;
    try {
        frmMsgBox dialog;
        dialog.prepare(strMensagem, intBotao_Default, strCaption_Botao1, strCaption_Botao2, blnApareceBotCancelar);
        ui::letEventsRun();
        const ArrowPointer arrow;
        dialog.raise();
        ui::execDialog(dialog);
        // A dialog closed without a button press counts as Cancelar.
        return dialog.m_pressed ? dialog.m_chosen : 0;
    } catch (const Error &e) {
        number = e.number();
        description = e.description();
    } catch (const std::exception &e) {
        // Number stays 0 here, so Erros uses its zero shape with the text of what().
        description = QString::fromLocal8Bit(e.what());
    }
    log::warning(zpCommon(), QStringLiteral("Mensagem Int: ") + description);
    PesquisaTabelas::Erros(number, description, kCaption, QStringLiteral("Mensagem Int"));
    return 0;
}

} // namespace zp
