/*
 * Implements the stand-alone up/down buttons and the integer field that pairs them with a Valor
 * field. Inteiro uses the buttons' Min and Max as its limits and their click signals as steps, but
 * keeps the number in Valor1, where stepUp and stepDown read and rewrite it. Arrow keys in Valor1
 * step the same way, and losing focus clamps the number. Valor1 fills the left and the buttons
 * keep their hinted width at the right.
 */
#include "common/controls/Inteiro.h"

#include "common/controls/Valor.h"
#include "platform/core/log.h"
#include "platform/error.h"
#include "platform/ui/twips.h"

#include <QFocusEvent>
#include <QLineEdit>
#include <QResizeEvent>
#include <QToolButton>
#include <algorithm>

namespace zp {

namespace {

constexpr int MinHeightTwips = 315;
constexpr int ButtonsWidthTwips = 240;

// The limits must fit a signed 16-bit integer; the setters call this first, so an out-of-range
// limit throws and the old one stays.
void check16Bit(int value) {
    if (value < -32768 || value > 32767)
        throw Error(errors::Overflow);
}

} // namespace

// ---- up and down buttons -----------------------------------------------------

UpDownButtons::UpDownButtons(QWidget *parent)
    : QWidget(parent), m_up(new QToolButton(this)), m_down(new QToolButton(this)) {
    m_up->setObjectName(QStringLiteral("Up"));
    m_down->setObjectName(QStringLiteral("Down"));
    m_up->setArrowType(Qt::UpArrow);
    m_down->setArrowType(Qt::DownArrow);
    for (QToolButton *b : {m_up, m_down}) {
        b->setFocusPolicy(Qt::NoFocus); // clicking leaves the focus in the field
        b->setAutoRaise(false);
        b->setAutoRepeat(true); // held down, a button keeps stepping
    }
    // A click moves the buttons' own position first, then emits UpClick, which Inteiro turns into
    // a step of its number.
    connect(m_up, &QToolButton::clicked, this, [this] {
        step(+1);
        emit UpClick();
    });
    connect(m_down, &QToolButton::clicked, this, [this] {
        step(-1);
        emit DownClick();
    });
}

void UpDownButtons::setMin(int min) {
    m_min = min;
    // std::clamp needs its lower bound not above the upper, so the smaller and larger limit are
    // used even while Min exceeds Max: Min 20 with Max 10 clamps into 10..20.
    m_value = std::clamp(m_value, std::min(m_min, m_max), std::max(m_min, m_max));
}

void UpDownButtons::setMax(int max) {
    m_max = max;
    m_value = std::clamp(m_value, std::min(m_min, m_max), std::max(m_min, m_max));
}

void UpDownButtons::step(int delta) {
    const int before = m_value;
    // Change fires only when the position moved; a click at a limit still emits UpClick or
    // DownClick.
    m_value = std::clamp(m_value + delta, std::min(m_min, m_max), std::max(m_min, m_max));
    if (m_value != before)
        emit Change();
}

QSize UpDownButtons::sizeHint() const {
    return {ui::twipsToPixelsX(ButtonsWidthTwips, this), ui::twipsToPixelsY(MinHeightTwips, this)};
}

void UpDownButtons::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // The up button gets half the height rounded down, the down button the rest: height 21 gives
    // 10 and 11.
    const int half = height() / 2;
    m_up->setGeometry(0, 0, width(), half);
    m_down->setGeometry(0, half, width(), height() - half);
}

// ---- integer field -------------------------------------------------------------

Inteiro::Inteiro(QWidget *parent) : QWidget(parent), m_valor1(new zp::Valor(this)), m_upDown1(new UpDownButtons(this)) {
    m_valor1->setObjectName(QStringLiteral("Valor1"));
    // Valor1 shows whole numbers with no decimal or thousands separator.
    m_valor1->setComprimento(0);
    m_valor1->setDecimais(0);
    m_valor1->setSeparador(QString());
    m_valor1->setSepMilhares(QString());
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPointSizeF(8.25);
    m_valor1->setFonte(font);
    m_upDown1->setObjectName(QStringLiteral("UpDown1"));
    // Sized once here; resizeEvent keeps this width and only follows the field's height.
    m_upDown1->resize(m_upDown1->sizeHint());
    setFocusProxy(m_valor1);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    connect(m_upDown1, &UpDownButtons::UpClick, this, [this] { stepUp(); });
    connect(m_upDown1, &UpDownButtons::DownClick, this, [this] { stepDown(); });
    connect(m_valor1, &zp::Valor::Enter, this, [this] {
        int copy = 13;
        emit KeyPress(copy);
    });
    // Code 40 steps down and 38 up; KeyUp with either code then calls SelCtrl on Valor1.
    connect(m_valor1, &zp::Valor::KeyDown, this, [this](int &KeyCode, int &) {
        if (KeyCode == 40)
            stepDown();
        else if (KeyCode == 38)
            stepUp();
    });
    connect(m_valor1, &zp::Valor::KeyUp, this, [this](int &KeyCode, int &) {
        if (KeyCode == 40 || KeyCode == 38)
            m_valor1->SelCtrl();
    });
    // The filter on Valor1's inner text widget is what sees the focus leave the field.
    m_valor1->text1()->installEventFilter(this);
    resize(sizeHint());
}

// Read errors are logged as warnings and become a zero Currency, so callers such as leaveField and
// the limit tests never see them.
Currency Inteiro::Valor() const {
    try {
        return m_valor1->getValor();
    } catch (const Error &e) {
        log::warning(zpCommon, QStringLiteral("Inteiro %1: %2").arg(objectName(), e.description()));
    } catch (const std::exception &e) {
        log::warning(zpCommon, QStringLiteral("Inteiro %1: %2").arg(objectName(), QString::fromLocal8Bit(e.what())));
    }
    return Currency();
}

void Inteiro::setValor(Currency valor) { m_valor1->setValor(valor); }

// Colours and font belong to Valor1; the control keeps none of its own.
qint32 Inteiro::BackCor() const { return m_valor1->BackCor(); }
void Inteiro::setBackCor(qint32 colour) { m_valor1->setBackCor(colour); }
qint32 Inteiro::ForeCor() const { return m_valor1->ForeCor(); }
void Inteiro::setForeCor(qint32 colour) { m_valor1->setForeCor(colour); }
QFont Inteiro::Fonte() const { return m_valor1->Fonte(); }
void Inteiro::setFonte(const QFont &font) { m_valor1->setFonte(font); }
int Inteiro::Maximo() const { return m_upDown1->Max(); }

void Inteiro::setMaximo(int maximo) {
    check16Bit(maximo);
    m_upDown1->setMax(maximo);
}

int Inteiro::Minimo() const { return m_upDown1->Min(); }

void Inteiro::setMinimo(int minimo) {
    check16Bit(minimo);
    m_upDown1->setMin(minimo);
}

void Inteiro::Refresh() { update(); }

// A number that cannot be read or stepped (at the ends of the currency
// range) stays as it is.
void Inteiro::stepDown() {
    try {
        // The test reads through Valor(), which gives 0 on failure, but the step uses getValor(),
        // so a failure there throws into the catch and leaves the number as it was.
        if (Valor() > Currency(m_upDown1->Min())) {
            m_valor1->setValor(m_valor1->getValor() - Currency(1));
            setValor(Valor());
        }
    } catch (const Error &e) {
        log::ignored(zpCommon, QStringLiteral("Inteiro %1, step down").arg(objectName()), e);
    }
    // Change goes out even after a logged failure.
    emit Change();
}

void Inteiro::stepUp() {
    try {
        if (Valor() < Currency(m_upDown1->Max())) {
            m_valor1->setValor(m_valor1->getValor() + Currency(1));
            setValor(Valor());
        }
    } catch (const Error &e) {
        log::ignored(zpCommon, QStringLiteral("Inteiro %1, step up").arg(objectName()), e);
    }
    emit Change();
}

// If Minimo exceeds Maximo, the second test overrides the first: with Minimo 20 and Maximo 10, 5
// becomes 20 and then 10.
void Inteiro::leaveField() {
    if (Valor() < Currency(Minimo()))
        m_valor1->setValor(Currency(Minimo()));
    if (Valor() > Currency(Maximo()))
        m_valor1->setValor(Currency(Maximo()));
}

bool Inteiro::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_valor1->text1() && event->type() == QEvent::FocusOut) {
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        // Focus lost to another window or to a popup leaves the number as it is; any other reason
        // clamps it.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            leaveField();
    }
    // The event is never consumed, so the text widget still handles its own focus change.
    return QWidget::eventFilter(watched, event);
}

void Inteiro::mousePressEvent(QMouseEvent *event) {
    QWidget::mousePressEvent(event);
    update();
}

void Inteiro::ReadProperties(const PropertyBag &bag) {
    // valor is parsed as Currency text first; if that fails, the QVariant's double is used.
    const QVariant valor = bag.ReadProperty(QStringLiteral("valor"), QStringLiteral("0"));
    bool ok = false;
    const Currency c = Currency::fromText(valor.toString(), &ok);
    setValor(ok ? c : Currency::fromDouble(valor.toDouble()));
    setAcesso(bag.ReadProperty(QStringLiteral("Acesso"), true).toBool());
    setEnabled(bag.ReadProperty(QStringLiteral("Enabled"), true).toBool());
    setBackCor(bag.ReadProperty(QStringLiteral("backcor"), 16777215).toInt());
    setForeCor(bag.ReadProperty(QStringLiteral("forecor"), 0).toInt());
    // Both limits pass check16Bit, so an out-of-range stored limit throws here and the properties
    // after it are not read.
    setMaximo(bag.ReadProperty(QStringLiteral("Maximo"), 10).toInt());
    setMinimo(bag.ReadProperty(QStringLiteral("Minimo"), 0).toInt());
    setFonte(PropertyBag::fontOf(bag.ReadProperty(QStringLiteral("fonte")), Fonte()));
}

void Inteiro::WriteProperties(PropertyBag &bag) const {
    // Qt sets WA_ForceDisabled only when this widget itself was disabled, not a parent, so Acesso
    // and Enabled are both written from that one flag.
    const bool enabled = !testAttribute(Qt::WA_ForceDisabled);
    bag.WriteProperty(QStringLiteral("valor"), Valor().toText(), QStringLiteral("0"));
    bag.WriteProperty(QStringLiteral("Acesso"), enabled, true);
    bag.WriteProperty(QStringLiteral("Enabled"), enabled, true);
    bag.WriteProperty(QStringLiteral("backcor"), BackCor(), 16777215);
    bag.WriteProperty(QStringLiteral("forecor"), ForeCor(), 0);
    bag.WriteProperty(QStringLiteral("fonte"), Fonte());
    bag.WriteProperty(QStringLiteral("Maximo"), Maximo());
    bag.WriteProperty(QStringLiteral("Minimo"), Minimo());
}

// Width is the field's hint plus the buttons' current width; height follows the field alone.
QSize Inteiro::sizeHint() const {
    const QSize field = m_valor1->sizeHint();
    return {field.width() + m_upDown1->width(), field.height()};
}

QSize Inteiro::minimumSizeHint() const { return {m_upDown1->width(), ui::twipsToPixelsY(MinHeightTwips, this)}; }

void Inteiro::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // The resize below re-enters this handler; the flag skips the nested layout.
    if (m_inLayout)
        return;
    m_inLayout = true;
    const int minHeight = ui::twipsToPixelsY(MinHeightTwips, this);
    if (height() < minHeight)
        resize(width(), minHeight);
    // Valor1 takes what the buttons leave, never below 0 wide, and the buttons take Valor1's
    // height.
    m_valor1->setGeometry(0, 0, std::max(0, width() - m_upDown1->width()), height());
    m_upDown1->setGeometry(m_valor1->width(), 0, m_upDown1->width(), m_valor1->height());
    m_inLayout = false;
}

} // namespace zp
