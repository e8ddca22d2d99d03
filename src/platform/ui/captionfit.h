#pragma once
// Captions that fit their controls: the windows are designed in twips for
// the design font, and a caption that needs more room than its control's
// designed box shows whole all the same.

class QHeaderView;
class QWidget;

namespace zp::ui {

// Grows each label, check box, option button, push button and combo box of
// the window that a layout does not place, and each list header section of
// the window, to the room its caption needs. A control grows to the right,
// and moves left when it would pass its parent's right edge; it never
// shrinks. A window placed by a layout gets at least the width its title
// needs.
void fitCaptions(QWidget *window);

// The width a control needs to show its caption whole: a label (not word
// wrapped, not rich text), check box, option button, push button or combo
// box; 0 for any other control or one without a caption.
int captionWidthNeeded(const QWidget *control);

// The width a horizontal header's section needs for its caption; 0 when the
// section shows none (hidden, no width or no text).
int headerSectionWidthNeeded(const QHeaderView *header, int logical);

// The width a window needs for its title beside the title bar's icon and
// buttons; 0 without a title.
int titleWidthNeeded(const QWidget *window);

// Fits the captions of every window of the application when it is shown.
void installCaptionFitting();

} // namespace zp::ui
