#pragma once
// A top-level window placed by its outer rectangle (the window manager's frame
// included), as the windows' designs give their sizes.

#include <QMargins>
#include <QRect>
#include <functional>

class QWidget;

namespace zp::ui {

// The frame around a top-level window as it now stands: zero on every side
// before a window manager has framed it.
QMargins frameMarginsOf(const QWidget *window);

// The outer rectangle a window should have, given the frame drawn around it.
using OuterRectFor = std::function<QRect(const QMargins &frame)>;

// Gives the window the outer rectangle outer(frame): the client rectangle is
// set now from the frame known so far and set again once the window manager
// has framed the shown window (under X11 a moment after it is mapped), until
// it holds. With fixedSize the client area cannot be resized. A later call
// replaces the earlier rule.
void keepOuterRect(QWidget *window, OuterRectFor outer, bool fixedSize);

// A fixed dialog that offers no minimise or maximise button: the flags ask
// for none, and the window is a utility window (a tool window to the
// toolkit), which window managers neither minimise nor maximise on its own.
// A window manager that minimises it all the same (openbox does, from its
// window menu, with the windows under it) gets it back at once while it is
// modal, so a modal box never hides the program. Modality and the title bar
// stay as they were.
void offerNoMinimiseOrMaximise(QWidget *window);

// True when the window asks for neither, as above.
bool offersNoMinimiseOrMaximise(const QWidget *window);

} // namespace zp::ui
