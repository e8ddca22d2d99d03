#pragma once
// Keyboard conventions shared by every window: the character filter, Enter
// and Esc as Tab and Shift+Tab on controls tagged "1", and synthetic keys.
//
// A control's Tag is the dynamic property "Tag" of its widget (a text).

#include <QString>
#include <Qt>
#include <functional>

class QKeyEvent;
class QObject;
class QWidget;

namespace zp::Tessun {

// Applies the character filter to a typed character code, written back:
// 39 (apostrophe) becomes 96 (grave accent); 126, 94, 96, 180 and 168 typed
// alone become 0; 13 (Enter) and 27 (Esc) with Tag exactly "1" send Tab or
// Shift+Tab (processed after the caller returns) and become 0.
void ControlEnter(int &KeyAscii, const QString &Tag);

// Sends a press and a release of a virtual-key code (35 = End, 9 = Tab, ...)
// to the widget that has the focus when they are processed. A code outside
// 0..255 throws zp::Error (overflow) and sends nothing.
void MandaTeclas(int Key);

} // namespace zp::Tessun

namespace zp::ui {

// The virtual-key code of a Qt key (Qt::Key_End -> 35, Qt::Key_A -> 65, ...),
// 0 when it has none; and the Qt key of a virtual-key code (0 when none).
int virtualKeyCode(int qtKey);
int qtKeyOfVirtualKey(int virtualKey);
// Shift state bits of keyboard modifiers: 1 Shift, 2 Ctrl, 4 Alt.
int shiftState(Qt::KeyboardModifiers modifiers);

// The character code of a key press: its text's first character, or 13 /
// 27 / 8 / 9 for Enter, Esc, Backspace and Tab without text; 0 when none
// (the Delete key types none).
int keyAsciiOf(const QKeyEvent *event);

// The Tag of a control: its "Tag" property, or that of the nearest ancestor
// below its window that has one (the input controls hold inner widgets).
QString controlTag(const QWidget *control);

// The handler of a window's key preview: it gets every typed character's
// code (written back: 0 drops the character, another code replaces it) and
// the control that has the focus.
using KeyPreviewHandler = std::function<void(int &KeyAscii, QWidget *activeControl)>;

// Makes a window preview the characters typed in any of its controls (the
// window's own key-press handler). Enter on a push button presses the button
// and reaches neither the handler nor the button. The preview ends with the
// window.
// Returns the filter object (a child of the window).
QObject *installKeyPreview(QWidget *window, KeyPreviewHandler handler);

// Key preview that applies Tessun::ControlEnter with the active control's Tag.
QObject *installControlEnter(QWidget *window);

} // namespace zp::ui
