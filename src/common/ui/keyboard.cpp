/*
 * Translates between Qt keys and virtual-key codes through the kKeys table plus ranges for digits,
 * letters, keypad digits and function keys, and builds window key previews on application-wide
 * event filters. A KeyPreviewFilter sees key presses and input-method commits, keeps those for the
 * focused control of its own window, and turns them into a character code. The handler may rewrite
 * that code, and when it changes, a replacement event is sent instead. Synthetic keys
 * (MandaTeclas, and the Tab and Shift+Tab of ControlEnter) are queued and go to whatever has the
 * focus on delivery.
 */
#include "common/ui/keyboard.h"

#include "platform/error.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

namespace zp {

namespace {

// One table row: vk is the virtual-key code, qt the matching Qt key.
struct KeyName {
    int vk;
    int qt;
};

// Virtual-key codes and Qt keys that name the same key.
constexpr KeyName kKeys[] = {
    {8, Qt::Key_Backspace},      {9, Qt::Key_Tab},           {12, Qt::Key_Clear},
    {13, Qt::Key_Return},        {16, Qt::Key_Shift},        {17, Qt::Key_Control},
    {18, Qt::Key_Alt},           {19, Qt::Key_Pause},        {20, Qt::Key_CapsLock},
    {27, Qt::Key_Escape},        {32, Qt::Key_Space},        {33, Qt::Key_PageUp},
    {34, Qt::Key_PageDown},      {35, Qt::Key_End},          {36, Qt::Key_Home},
    {37, Qt::Key_Left},          {38, Qt::Key_Up},           {39, Qt::Key_Right},
    {40, Qt::Key_Down},          {44, Qt::Key_Print},        {45, Qt::Key_Insert},
    {46, Qt::Key_Delete},        {47, Qt::Key_Help},         {106, Qt::Key_Asterisk},
    {107, Qt::Key_Plus},         {109, Qt::Key_Minus},       {111, Qt::Key_Slash},
    {144, Qt::Key_NumLock},      {145, Qt::Key_ScrollLock},  {186, Qt::Key_Semicolon},
    {187, Qt::Key_Equal},        {188, Qt::Key_Comma},       {190, Qt::Key_Period},
    {192, Qt::Key_QuoteLeft},    {219, Qt::Key_BracketLeft}, {220, Qt::Key_Backslash},
    {221, Qt::Key_BracketRight}, {222, Qt::Key_Apostrophe},
};

// The text a key types when pressed without modifiers.
QString textOfVirtualKey(int vk) {
    // Control keys type their control characters; Enter types a carriage return.
    switch (vk) {
    case 8: return QStringLiteral("\b");
    case 9: return QStringLiteral("\t");
    case 13: return QStringLiteral("\r");
    case 27: return QStringLiteral("\x1b");
    case 32: return QStringLiteral(" ");
    default: break;
    }
    // Digit codes equal their characters. Letter codes are upper case, so adding 32 gives the
    // unshifted text: 65 types "a". Other keys, such as function keys, get empty text.
    if ((vk >= '0' && vk <= '9'))
        return QString(QChar(vk));
    if (vk >= 'A' && vk <= 'Z')
        return QString(QChar(vk + 32));
    return QString();
}

// Sends one key event to the widget that has the focus when it is processed.
void postKey(QEvent::Type type, int qtKey, Qt::KeyboardModifiers modifiers, const QString &text) {
    QCoreApplication *app = QCoreApplication::instance();
    // Without an application there is no event loop to queue into, so nothing is sent.
    if (!app)
        return;
    // Queued so the event arrives after the current handler returns. The focus widget is read at
    // delivery, so a Tab sent from a key handler acts on whichever control then has the focus.
    QMetaObject::invokeMethod(
        app,
        [type, qtKey, modifiers, text] {
            QWidget *target = QApplication::focusWidget();
            if (!target)
                return;
            QKeyEvent event(type, qtKey, modifiers, text);
            QApplication::sendEvent(target, &event);
        },
        Qt::QueuedConnection);
}

void SendTab() {
    postKey(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t"));
    postKey(QEvent::KeyRelease, Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t"));
}

void SendShiftTab() {
    // Shift+Tab goes out as Key_Backtab with Shift, as Qt reports that key itself.
    postKey(QEvent::KeyPress, Qt::Key_Backtab, Qt::ShiftModifier, QStringLiteral("\t"));
    postKey(QEvent::KeyRelease, Qt::Key_Backtab, Qt::ShiftModifier, QStringLiteral("\t"));
}

// The Qt key that types a character (for a replaced character).
int qtKeyOfCharacter(int code) {
    // Control characters map to their keys; 96, which ControlEnter makes of an apostrophe, maps to
    // Key_QuoteLeft.
    switch (code) {
    case 13: return Qt::Key_Return;
    case 27: return Qt::Key_Escape;
    case 8: return Qt::Key_Backspace;
    case 9: return Qt::Key_Tab;
    case 96: return Qt::Key_QuoteLeft;
    default: break;
    }
    const QChar c(code);
    // Qt's Key_A..Key_Z equal the upper-case codes, so a letter maps to its upper-case code point.
    // Any other code is used as the key unchanged.
    if (c.isLetter())
        return c.toUpper().unicode();
    return code;
}

// A window's key preview: sees every key press and input-method commit
// delivered to the control that has the focus inside the window.
class KeyPreviewFilter : public QObject {
public:
    // The filter is a child of the window, so it is deleted with it and its application-wide
    // installation ends then.
    KeyPreviewFilter(QWidget *window, ui::KeyPreviewHandler handler)
        : QObject(window), m_window(window), m_handler(std::move(handler)) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        // s_resending lets through the replacement events that previews send themselves, so a
        // handler never sees its own output again; key releases are never previewed.
        if (s_resending > 0 || (event->type() != QEvent::KeyPress && event->type() != QEvent::InputMethod))
            return false;
        auto *control = qobject_cast<QWidget *>(watched);
        // The application filter may see one key at several receivers; requiring the focus widget
        // makes each key count once.
        if (!control || control != QApplication::focusWidget() || !previews(control))
            return false;
        if (event->type() == QEvent::KeyPress)
            return keyPress(control, static_cast<QKeyEvent *>(event));
        return inputMethod(control, static_cast<QInputMethodEvent *>(event));
    }

private:
    // True when this window is the innermost previewing window of the control.
    bool previews(QWidget *control) const {
        // A deleted window, or a control outside it, is not previewed here.
        if (!m_window || !(control == m_window || m_window->isAncestorOf(control)))
            return false;
        // A previewing window nested between the control and this one takes the key instead, so
        // nested previews never both act.
        for (QWidget *w = control; w && w != m_window; w = w->parentWidget())
            if (w->property(kPreviewProperty).toBool())
                return false;
        return true;
    }

    bool keyPress(QWidget *control, QKeyEvent *event) {
        // 0 means the key types no character (arrows, Delete, modifiers), and the handler never
        // sees it.
        const int original = ui::keyAsciiOf(event);
        if (original == 0)
            return false;
        // Enter on a push button presses it; fields keep the window's rule.
        if (original == 13) {
            // A disabled button lets Enter through to the handler.
            if (auto *button = qobject_cast<QPushButton *>(control); button && button->isEnabled()) {
                button->click();
                return true;
            }
        }
        int code = original;
        m_handler(code, control);
        if (code == original)
            return false;
        // Code 0 swallows the key entirely.
        if (code == 0)
            return true;
        // Keeps the modifiers and auto-repeat flag. For example, ControlEnter turns 39 into 96, so
        // an apostrophe reaches the field as Key_QuoteLeft with text "`".
        QKeyEvent replacement(QEvent::KeyPress, qtKeyOfCharacter(code), event->modifiers(), QString(QChar(code)),
                              event->isAutoRepeat());
        // Raised around the synchronous send so every filter lets the replacement pass.
        ++s_resending;
        QApplication::sendEvent(control, &replacement);
        --s_resending;
        return true;
    }

    bool inputMethod(QWidget *control, QInputMethodEvent *event) {
        const QString commit = event->commitString();
        // Only a single committed character with no pre-edit text is previewed; longer commits and
        // composition pass unchanged.
        if (commit.size() != 1 || !event->preeditString().isEmpty())
            return false;
        int code = commit.at(0).unicode();
        const int original = code;
        m_handler(code, control);
        if (code == original)
            return false;
        QInputMethodEvent replacement;
        // Code 0 commits an empty string, dropping the character while still delivering the
        // input-method event.
        replacement.setCommitString(code == 0 ? QString() : QString(QChar(code)));
        ++s_resending;
        QApplication::sendEvent(control, &replacement);
        --s_resending;
        return true;
    }

public:
    // Set true on each window with a preview; previews() reads it on ancestors.
    static constexpr const char *kPreviewProperty = "zpKeyPreview";

private:
    QPointer<QWidget> m_window;
    ui::KeyPreviewHandler m_handler;
    // Depth of resends in progress, shared by all filters.
    static inline int s_resending = 0;
};

} // namespace

namespace Tessun {

void ControlEnter(int &KeyAscii, const QString &Tag) {
    // Returns at once, so the grave accent just produced is not cleared by the accent loop below.
    if (KeyAscii == 39) {
        KeyAscii = 96;
        return;
    }
    // Accent characters typed alone are dropped; only a 96 typed directly reaches this loop.
    for (int accent : {126, 94, 96, 180, 168})
        if (KeyAscii == accent)
            KeyAscii = 0;
    if (KeyAscii != 13 && KeyAscii != 27)
        return;
    // Only a Tag of exactly "1" qualifies; an empty Tag (no property) leaves Enter and Esc as they
    // are.
    if (Tag != QLatin1String("1"))
        return;
    // The queued Tab runs after the handler returns, and the key is then set to 0 so Enter itself
    // does not also reach the control.
    if (KeyAscii == 13)
        SendTab();
    else
        SendShiftTab();
    KeyAscii = 0;
}

void MandaTeclas(int Key) {
    // Range checked before the lookup; a code in range with no Qt key sends nothing.
    if (Key < 0 || Key > 255)
        throw Error(errors::Overflow);
    const int qtKey = ui::qtKeyOfVirtualKey(Key);
    if (qtKey == 0)
        return;
    // Keys that type nothing go out with empty text, as End (35) does.
    const QString text = textOfVirtualKey(Key);
    postKey(QEvent::KeyPress, qtKey, Qt::NoModifier, text);
    postKey(QEvent::KeyRelease, qtKey, Qt::NoModifier, text);
}

} // namespace Tessun

namespace ui {

// Qt digit and letter keys already equal their codes. F1..F24 give 112..135 (F5 gives 116), keypad
// Enter and Backtab share Return's and Tab's codes, and the rest come from kKeys, 0 when absent.
int virtualKeyCode(int qtKey) {
    if ((qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) || (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z))
        return qtKey;
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        return 112 + (qtKey - Qt::Key_F1);
    if (qtKey == Qt::Key_Enter)
        return 13;
    if (qtKey == Qt::Key_Backtab)
        return 9;
    if (qtKey == Qt::Key_Meta)
        return 91;
    for (const KeyName &k : kKeys)
        if (k.qt == qtKey)
            return k.vk;
    return 0;
}

int qtKeyOfVirtualKey(int virtualKey) {
    if ((virtualKey >= '0' && virtualKey <= '9') || (virtualKey >= 'A' && virtualKey <= 'Z'))
        return virtualKey;
    // Keypad digits 96..105 map to the plain digit keys (99 gives Key_3), so the keypad
    // distinction is lost.
    if (virtualKey >= 96 && virtualKey <= 105) // keypad digits
        return Qt::Key_0 + (virtualKey - 96);
    if (virtualKey == 110)
        return Qt::Key_Period;
    if (virtualKey >= 112 && virtualKey <= 135)
        return Qt::Key_F1 + (virtualKey - 112);
    for (const KeyName &k : kKeys)
        if (k.vk == virtualKey)
            return k.qt;
    return 0;
}

// Bits combine: Ctrl+Shift gives 3, Shift+Alt gives 5.
int shiftState(Qt::KeyboardModifiers modifiers) {
    return (modifiers & Qt::ShiftModifier ? 1 : 0) | (modifiers & Qt::ControlModifier ? 2 : 0) |
           (modifiers & Qt::AltModifier ? 4 : 0);
}

int keyAsciiOf(const QKeyEvent *event) {
    if (!event)
        return 0;
    // The Delete key types no character (X11 gives it the text DEL, 127).
    if (event->key() == Qt::Key_Delete)
        return 0;
    // Text wins over the key: Shift+A gives 65, A alone 97.
    const QString text = event->text();
    if (!text.isEmpty())
        return text.at(0).unicode();
    // Keys arriving without text still get their control codes, so Enter is 13 whatever the
    // platform supplies.
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return 13;
    case Qt::Key_Escape: return 27;
    case Qt::Key_Backspace: return 8;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return 9;
    default: return 0;
    }
}

QString controlTag(const QWidget *control) {
    // Searches from the control up to its window but never examines the window itself unless it is
    // the control. A Tag set to an empty text stops the search with "".
    for (const QWidget *w = control; w; w = w->parentWidget()) {
        if (w != control && w->isWindow())
            break;
        const QVariant tag = w->property("Tag");
        if (tag.isValid())
            return tag.toString();
    }
    return QString();
}

QObject *installKeyPreview(QWidget *window, KeyPreviewHandler handler) {
    // Installs nothing, returning nullptr, for a null window, an empty handler or no application.
    if (!window || !handler || !QCoreApplication::instance())
        return nullptr;
    auto *filter = new KeyPreviewFilter(window, std::move(handler));
    // Marks the window so an outer window's preview leaves its controls to this one.
    window->setProperty(KeyPreviewFilter::kPreviewProperty, true);
    // Installed on the application rather than on each control, so controls created later are
    // covered too.
    QCoreApplication::instance()->installEventFilter(filter);
    return filter;
}

QObject *installControlEnter(QWidget *window) {
    // The Tag is read from the focused control at each key, so a changed Tag takes effect at once.
    return installKeyPreview(
        window, [](int &KeyAscii, QWidget *active) { Tessun::ControlEnter(KeyAscii, controlTag(active)); });
}

} // namespace ui

} // namespace zp
