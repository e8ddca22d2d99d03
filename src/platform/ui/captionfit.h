#pragma once
// Captions that fit their controls: the windows are designed in twips for
// the design font, and a caption that needs more room than its control's
// designed box shows whole all the same.

class QWidget;

namespace zp::ui {

// Grows each label, check box, option button, push button and combo box of
// the window that a layout does not place, and each list header section of
// the window, to the room its caption needs. A control grows to the right,
// and moves left when it would pass its parent's right edge; it never
// shrinks. A window placed by a layout gets at least the width its title
// needs.
void fitCaptions(QWidget *window);

// Fits the captions of every window of the application when it is shown.
void installCaptionFitting();

} // namespace zp::ui
