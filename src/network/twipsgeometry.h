#pragma once
// Placing controls by the twips their windows were designed in.

class QPushButton;
class QString;
class QWidget;

namespace zp::network {

// Places the control at left, top with width and height, all in twips.
void placeTwips(QWidget *control, double left, double top, double width, double height);

// A command button of a working window: named, Tag "1" (Enter and Esc move
// the focus), never a default button, placed in twips.
QPushButton *commandButton(QWidget *parent, const char *name, const QString &text, double left, double top,
                           double width = 1335, double height = 375);

// Fixes the window's client area at width x height twips.
void fixClientTwips(QWidget *window, double width, double height);

// Moves the window to the top left corner of the MDI work area when it sits
// in an MDI sub-window.
void placeAtWorkAreaCorner(QWidget *window);

// Closes a working window: its MDI sub-window when it sits in one (which
// asks the window first), else the window itself.
void closeWorkingWindow(QWidget *window);

} // namespace zp::network
