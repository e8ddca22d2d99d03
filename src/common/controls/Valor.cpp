/*
 * Edits a currency amount in one line edit that Valor watches through an event filter. Leaving the
 * box (formatText) shows the value with its separators and marks the text as formatted. Entering
 * it (enterField) strips the separators back to a plain number with "." as the decimal point. Each
 * key press is screened by filterKey, and each final key release reparses the text into m_valor.
 * m_formattedShown is the state these share: it tells enterField and keyRelease whether the box
 * shows text made from the value or text the user typed.
 */
#include "common/controls/Valor.h"

#include "common/controls/FuncCtrl.h"
#include "common/text/numbers.h"
#include "common/ui/keyboard.h"
#include "platform/core/events.h"
#include "platform/core/log.h"
#include "platform/error.h"
#include "platform/ui/color.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/twips.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QResizeEvent>
#include <cmath>

namespace zp {

namespace {

constexpr int ValorMinHeightTwips = 315;
// keyRelease refuses a typed number above this, warns the user and resets the text to 0.
constexpr double LargestNumber = 922337203685477.0;

// A currency value kept in the design data as its exact decimal text.
QVariant currencyValue(Currency c) { return c.toText(); }

Currency currencyOf(const QVariant &v) {
    // A stored text is parsed exactly first, and text not in that exact form falls back to the
    // lenient reader. Any other type goes through double, so a stored number 12.5 becomes 12.5.
    if (v.typeId() == QMetaType::QString) {
        bool ok = false;
        const Currency c = Currency::fromText(v.toString(), &ok);
        if (ok)
            return c;
        return text::readCurrency(v.toString());
    }
    return Currency::fromDouble(v.toDouble());
}

} // namespace

Valor::Valor(QWidget *parent)
    : QWidget(parent),
      m_text1(new QLineEdit(this)),
      m_foreCor(ui::SystemWindowText),
      m_backCor(ui::SystemWindowBackground) {
    m_text1->setObjectName(QStringLiteral("Text1"));
    m_text1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // A ceiling for the box itself; the Comprimento limit is enforced per key in filterKey.
    m_text1->setMaxLength(32767);
    m_text1->setText(m_texto);
    m_text1->installEventFilter(this);
    m_text1->move(0, 0);
    // textEdited fires for user edits only, not for setText, so the programmatic texts set
    // elsewhere leave the formatted flag as they set it.
    connect(m_text1, &QLineEdit::textEdited, this, [this] { m_formattedShown = false; });
    // Focus given to Valor passes to the box, where the event filter sees the FocusIn.
    setFocusProxy(m_text1);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    resize(m_text1->sizeHint());
}

int Valor::Comprimento() const { return m_comprimento; }

void Valor::setComprimento(int comprimento) { m_comprimento = comprimento; }

void Valor::setDecimais(int decimais) {
    // Checked before storing, so a rejected count leaves Decimais and the text unchanged.
    if (decimais < -32768 || decimais > 32767)
        throw Error(errors::Overflow);
    m_decimais = decimais;
    formatText();
}

void Valor::setDecimais(const QVariant &decimais) {
    bool ok = false;
    double d = decimais.toDouble(&ok);
    // Text that is not a number, an invalid variant or an infinite value all count as 0 decimals.
    if (!ok || !std::isfinite(d))
        d = 0;
    d = std::nearbyint(d); // a half to the even neighbour
    // Example: 2.5 gives 2 and 3.5 gives 4, while 40000 throws Overflow without changing anything.
    if (d < -32768 || d > 32767)
        throw Error(errors::Overflow);
    setDecimais(int(d));
}

Currency Valor::getValor() const { return Tessun::Arredonda(m_valor, m_decimais, 1); }

void Valor::setValor(Currency valor) {
    m_valor = valor;
    formatText();
}

void Valor::setSeparador(const QString &separador) {
    m_separador = separador;
    formatText();
}

void Valor::setForeCor(qint32 colour) {
    m_foreCor = colour;
    QPalette p = m_text1->palette();
    p.setColor(QPalette::Text, ui::toQColor(colour));
    m_text1->setPalette(p);
}

void Valor::setBackCor(qint32 colour) {
    m_backCor = colour;
    QPalette p = m_text1->palette();
    p.setColor(QPalette::Base, ui::toQColor(colour));
    m_text1->setPalette(p);
}

QFont Valor::Fonte() const { return m_text1->font(); }

void Valor::setFonte(const QFont &font) {
    m_text1->setFont(font);
    updateGeometry();
}

bool Valor::Locked() const { return m_text1->isReadOnly(); }

void Valor::setLocked(bool locked) { m_text1->setReadOnly(locked); }

void Valor::Refresh() {
    m_text1->update();
    update();
}

void Valor::SelCtrl() { m_text1->setSelection(0, int(m_text1->text().size())); }

void Valor::formatText() {
    // Spaces at either end of the formatter's result are trimmed, and characters inside it stay.
    QString s = FuncCtrl::Formata_Valor_Alinhado_str(m_valor, 1, m_decimais, m_separador, m_sepMilhares);
    qsizetype start = 0, end = s.size();
    while (start < end && s.at(start) == QLatin1Char(' '))
        ++start;
    while (end > start && s.at(end - 1) == QLatin1Char(' '))
        --end;
    m_text1->setText(s.mid(start, end - start));
    // Texto is taken back from the box, so it matches exactly what is shown.
    m_texto = m_text1->text();
    // Marks the text as made from the value; enterField and keyRelease both check this flag.
    m_formattedShown = true;
}

void Valor::enterField() {
    // Only the formatted text is turned into the plain number: the number
    // being typed already is one, and dropping a thousands separator "."
    // from it would drop its decimal point.
    if (m_formattedShown) {
        const QString text = m_text1->text();
        // Example with separador "," and SepMilhares ".": "1.234,50" becomes "1234.50". With the
        // defaults "." and ",", "1,234.50" becomes "1234.50". Separators longer than one character
        // stay in the text. When both separators are the same character, it is read as the decimal
        // point.
        const bool oneDecimal = m_separador.size() == 1;
        const bool oneThousands = m_sepMilhares.size() == 1;
        QString plain;
        for (const QChar ch : text) {
            if (oneDecimal && ch == m_separador.at(0))
                plain += QLatin1Char('.');
            else if (oneThousands && ch == m_sepMilhares.at(0))
                continue;
            else
                plain += ch;
        }
        m_text1->setText(plain);
        m_formattedShown = false;
    }
    // Selecting all lets the first key typed replace the whole number.
    m_text1->selectAll();
}

void Valor::keyRelease(int keyCode, int shift) {
    // The value is taken from what the user typed: a formatted text (shown
    // after Enter while the field keeps the focus) was made from the value,
    // and reading it back would stop at its first separator.
    if (m_formattedShown) {
        emit KeyUp(keyCode, shift);
        return;
    }
    // The guard ends the method, without KeyUp, if the widget was deleted while the message box
    // was shown.
    const QPointer<Valor> self(this);
    try {
        if (text::readNumber(m_text1->text()) > LargestNumber) {
            ui::messageBox(QStringLiteral("Número demasiado Grande !\ro Máximo é 922,337,203,685,477.00"),
                           ui::mb::OKOnly);
            if (!self)
                return;
            // The reset text reads as 0, so the value becomes 0 just below.
            m_text1->setText(QStringLiteral("0"));
        }
        bool inRange = true;
        const Currency value = text::readCurrency(m_text1->text(), &inRange);
        if (inRange)
            m_valor = value; // a number outside the range leaves the value
    } catch (const Error &e) {
        // Parse failures are only logged and do not stop KeyUp from being raised.
        log::warning(zpCommon, QStringLiteral("Valor %1: %2").arg(objectName(), e.description()));
    } catch (const std::exception &e) {
        log::warning(zpCommon, QStringLiteral("Valor %1: %2").arg(objectName(), QString::fromLocal8Bit(e.what())));
    }
    // Raised after the value is updated, so handlers read the new amount.
    emit KeyUp(keyCode, shift);
}

// The key filter; true when the key is consumed.
bool Valor::filterKey(QKeyEvent *event) {
    const int key = event->key();
    if (key == Qt::Key_Up || key == Qt::Key_Down) {
        int keyCode = ui::virtualKeyCode(key);
        int shift = ui::shiftState(event->modifiers());
        const QPointer<Valor> self(this);
        // Handlers receive the codes by reference and may run events. After pending events run,
        // the text is selected only if the widget still exists.
        emit KeyDown(keyCode, shift);
        ui::letEventsRun();
        if (self)
            SelCtrl();
        // Consumed, so the arrows never move the caret in the box.
        return true;
    }
    if (key == Qt::Key_Tab || key == Qt::Key_Backtab)
        return false; // focus navigation, not a character of the field
    int code = ui::keyAsciiOf(event);
    if (code == 0)
        return false; // no character: movement and editing keys
    const QString text = m_text1->text();
    const int comprimento = Comprimento();
    // Example with Comprimento 10: an 11-character text without "." refuses every character key
    // but ".", Enter and backspace included, with the beep below. Once a "." is present this check
    // is skipped.
    if (!text.contains(QLatin1Char('.')) && comprimento > 0 && text.size() > comprimento && code != 46)
        code = 0;
    if (code == 13) {
        formatText();
        emit Enter();
        // KeyPress gets a copy, so a handler that changes KeyAscii does not change what the box
        // receives.
        int copy = 13;
        emit KeyPress(copy);
        return false; // the box gets its Enter
    }
    // Digits, ".", "-" and backspace are the only characters let through.
    const bool accepted = (code >= '0' && code <= '9') || code == 46 || code == 45 || code == 8;
    // Example with Comprimento 10 and a 10-character text: with nothing selected a digit is
    // dropped silently. With 3 characters selected only 7 remain, so the digit is let through and
    // replaces the selection.
    if (accepted) {
        // The box's own length limit (typing only, as a text box does).
        if (code != 8 && comprimento > 0 && text.size() - m_text1->selectedText().size() >= comprimento)
            return true;
        return false;
    }
    // Any other character is refused: the box takes the focus, the caret goes to the end and a
    // beep sounds.
    m_text1->setFocus();
    Tessun::MandaTeclas(35); // the caret to the end of the text
    QApplication::beep();
    return true;
}

bool Valor::eventFilter(QObject *watched, QEvent *event) {
    // Only the box's own events are screened; events of other watched objects go to QWidget.
    if (watched != m_text1)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::KeyPress: return filterKey(static_cast<QKeyEvent *>(event));
    case QEvent::KeyRelease: {
        auto *key = static_cast<QKeyEvent *>(event);
        // Auto-repeat releases are skipped, so a held key updates the value once, when it is
        // finally released.
        if (!key->isAutoRepeat())
            keyRelease(ui::virtualKeyCode(key->key()), ui::shiftState(key->modifiers()));
        return false;
    }
    case QEvent::FocusIn: {
        // The focus coming back with the window or from a menu, while the
        // number is being typed, leaves the text and its selection alone.
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        // Formatted text is always turned back into the plain number on entry, whatever the
        // reason.
        if (m_formattedShown || (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason))
            enterField();
        return false;
    }
    case QEvent::FocusOut: {
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        // Losing focus to another window or to a menu keeps the typed number, so coming back by
        // either route continues the edit.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            formatText();
        return false;
    }
    case QEvent::MouseButtonRelease: {
        // After the box has placed its caret for the click.
        QPointer<Valor> self = this;
        // Queued so it runs once the click has been handled. The QPointer skips the call if the
        // widget is gone by then.
        QMetaObject::invokeMethod(
            this,
            [self] {
                if (self)
                    self->enterField();
            },
            Qt::QueuedConnection);
        return false;
    }
    default: return false;
    }
}

void Valor::ReadProperties(const PropertyBag &bag) {
    setComprimento(bag.ReadProperty(QStringLiteral("comprimento"), 10).toInt());
    // Read before valor, so formatting the value uses the stored decimals.
    setDecimais(bag.ReadProperty(QStringLiteral("decimais"), 2));
    setAcesso(bag.ReadProperty(QStringLiteral("Acesso"), true).toBool());
    // Enabled is set after Acesso, so a stored Enabled overrides a stored Acesso.
    setEnabled(bag.ReadProperty(QStringLiteral("Enabled"), true).toBool());
    // A missing valor reads as the text of a zero Currency, which currencyOf parses back.
    setValor(currencyOf(bag.ReadProperty(QStringLiteral("valor"), currencyValue(Currency()))));
    // setTexto ignores its argument, so Texto always comes from the last formatting.
    setTexto(bag.ReadProperty(QStringLiteral("texto"), QStringLiteral("0")).toString());
    setSeparador(bag.ReadProperty(QStringLiteral("separador"), QStringLiteral(".")).toString());
    setBackCor(bag.ReadProperty(QStringLiteral("backcor"), ui::SystemWindowBackground).toInt());
    setForeCor(bag.ReadProperty(QStringLiteral("forecor"), ui::SystemWindowText).toInt());
    setLocked(bag.ReadProperty(QStringLiteral("locked"), false).toBool());
    setFonte(PropertyBag::fontOf(bag.ReadProperty(QStringLiteral("Fontes")), Fonte()));
    // Read last and only stored, so the text already shown keeps the thousands separator used
    // before. The new one applies at the next formatText.
    setSepMilhares(bag.ReadProperty(QStringLiteral("SepMilhares"), QStringLiteral(",")).toString());
    // Read back into the state: the value becomes the value rounded.
    m_sepMilhares = SepMilhares();
    // The stored value becomes getValor's rounding to Decimais, so WriteProperties stores the
    // rounded amount.
    m_valor = getValor();
    m_decimais = Decimais();
    m_texto = Texto();
    m_separador = Separador();
}

void Valor::WriteProperties(PropertyBag &bag) const {
    const bool enabled = !testAttribute(Qt::WA_ForceDisabled);
    // Several names differ in case from those ReadProperties uses; the case-insensitive bag still
    // matches them.
    bag.WriteProperty(QStringLiteral("Comprimento"), Comprimento(), 10);
    bag.WriteProperty(QStringLiteral("Decimais"), m_decimais, 2);
    bag.WriteProperty(QStringLiteral("Acesso"), enabled, true);
    bag.WriteProperty(QStringLiteral("Enabled"), enabled, true);
    // Compared as texts, so a zero value is not stored.
    bag.WriteProperty(QStringLiteral("valor"), currencyValue(m_valor), currencyValue(Currency()));
    bag.WriteProperty(QStringLiteral("texto"), m_texto, QStringLiteral("0"));
    bag.WriteProperty(QStringLiteral("separador"), m_separador, QStringLiteral("."));
    bag.WriteProperty(QStringLiteral("backcor"), m_backCor, ui::SystemWindowBackground);
    bag.WriteProperty(QStringLiteral("forecor"), m_foreCor, ui::SystemWindowText);
    // No default is given, so the font is always written.
    bag.WriteProperty(QStringLiteral("Fontes"), Fonte());
    bag.WriteProperty(QStringLiteral("Locked"), Locked(), false);
    bag.WriteProperty(QStringLiteral("sepmilhares"), m_sepMilhares, QStringLiteral(","));
}

QSize Valor::sizeHint() const {
    const QSize hint = m_text1->sizeHint();
    // The height never drops below ValorMinHeightTwips converted to pixels, even with a small
    // font.
    return {hint.width(), std::max(hint.height(), ui::twipsToPixelsY(ValorMinHeightTwips, this))};
}

QSize Valor::minimumSizeHint() const { return {0, ui::twipsToPixelsY(ValorMinHeightTwips, this)}; }

void Valor::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // The resize below can deliver another resize event, which returns here early through the
    // flag.
    if (m_inLayout)
        return;
    m_inLayout = true;
    const int minHeight = ui::twipsToPixelsY(ValorMinHeightTwips, this);
    if (height() < minHeight)
        resize(width(), minHeight);
    // The box always fills the whole widget.
    m_text1->setGeometry(0, 0, width(), height());
    m_inLayout = false;
}

} // namespace zp
