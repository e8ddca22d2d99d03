#pragma once
// Command buttons and window placement of the network's working windows
// (the twips geometry itself is platform/ui/twips.h).

#include "platform/ui/twips.h"

class QPushButton;
class QString;
class QWidget;

namespace zp::network {

using ui::fixClientTwips;
using ui::placeTwips;

// A command button of a working window: named, Tag "1" (Enter and Esc move
// the focus), never a default button, placed in twips.
QPushButton *commandButton(QWidget *parent, const char *name, const QString &text, double left, double top,
                           double width = 1335, double height = 375);

// Moves the window to the top left corner of the MDI work area when it sits
// in an MDI sub-window.
void placeAtWorkAreaCorner(QWidget *window);

// Closes a working window: its MDI sub-window when it sits in one (which
// asks the window first), else the window itself.
void closeWorkingWindow(QWidget *window);

} // namespace zp::network
