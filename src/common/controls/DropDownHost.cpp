/*
 * Lays out the single combo box and routes its key presses through KeyPress. layoutCombo runs from
 * the constructor, on each resize and on font changes; it may resize the control, which re-enters
 * resizeEvent. The event filter turns each key into its character code, lets connected slots
 * change it, and then lets the original event through, swallows it, or sends a rebuilt event in
 * its place.
 */
#include "common/controls/DropDownHost.h"

#include "common/ui/keyboard.h"
#include "platform/ui/twips.h"

#include <QApplication>
#include <QKeyEvent>
#include <QResizeEvent>

namespace zp {

DropDownHost::DropDownHost(int minHeightTwips, QWidget *parent)
    : QWidget(parent), m_combo(new QComboBox(this)), m_minHeightTwips(minHeightTwips) {
    m_combo->setObjectName(QStringLiteral("Combo1"));
    m_combo->setEditable(false); // pick an entry, type nothing of one's own
    m_combo->move(0, 0);
    m_combo->installEventFilter(this);
    setFocusProxy(m_combo);
    setFocusPolicy(m_combo->focusPolicy());
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    layoutCombo();
}

QSize DropDownHost::sizeHint() const { return m_combo->sizeHint(); }

QSize DropDownHost::minimumSizeHint() const { return {0, m_combo->sizeHint().height()}; }

void DropDownHost::layoutCombo() {
    // The resize calls below re-enter resizeEvent and so this method; the flag makes that nested
    // call return at once.
    if (m_inLayout)
        return;
    m_inLayout = true;
    // The control is first raised to the twips minimum, then set to the combo's hinted height, up
    // or down.
    if (m_minHeightTwips > 0) {
        const int minHeight = ui::twipsToPixelsY(m_minHeightTwips, this);
        if (height() < minHeight)
            resize(width(), minHeight);
    }
    const int comboHeight = m_combo->sizeHint().height();
    m_combo->setGeometry(0, 0, width(), comboHeight);
    if (height() != comboHeight)
        resize(width(), comboHeight);
    m_inLayout = false;
}

void DropDownHost::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    layoutCombo();
}

void DropDownHost::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        layoutCombo();
}

bool DropDownHost::eventFilter(QObject *watched, QEvent *event) {
    // Events this filter re-sends itself pass straight through, since m_filtering is set around
    // sendEvent.
    if (watched != m_combo || event->type() != QEvent::KeyPress || m_filtering)
        return QWidget::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    const int original = ui::keyAsciiOf(key);
    // A key with no character code reaches the combo untouched, without KeyPress.
    if (original == 0)
        return false;
    int code = original;
    emit KeyPress(code);
    // Unchanged code: the original event goes on to the combo.
    if (code == original)
        return false;
    if (code != 0) { // the drop-down acts on the changed character
        // 13 becomes the Return key; other codes use the upper-case character as key value, so 97
        // ('a') sends key 65 with text "a".
        QKeyEvent replacement(QEvent::KeyPress, code == 13 ? int(Qt::Key_Return) : QChar(code).toUpper().unicode(),
                              key->modifiers(), QString(QChar(code)));
        m_filtering = true;
        QApplication::sendEvent(m_combo, &replacement);
        m_filtering = false;
    }
    // Returning true hides the original key from the combo, so a code set to 0 drops the
    // keystroke.
    return true;
}

} // namespace zp
