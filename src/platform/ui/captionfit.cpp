/*
 * Widens controls whose captions would be cut off. A CaptionFitter event filter on the application
 * calls fitCaptions each time a window or MDI subwindow is shown. fitCaptions walks every
 * descendant widget and widens interactive horizontal header sections. It grows controls that no
 * layout places to captionWidthNeeded, and raises a laid-out window's minimum width to
 * titleWidthNeeded. Widths come from each widget's style and font metrics, so they follow the font
 * in use.
 */
#include "platform/ui/captionfit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionHeader>
#include <algorithm>

namespace zp::ui {

namespace {

// A window manager draws the title beside the icon and the close button.
constexpr int kTitleBarExtras = 80;

// A widget in its parent's layout gets its geometry from the layout, so it is not grown by hand.
bool placedByLayout(const QWidget *w) {
    const QWidget *parent = w->parentWidget();
    return parent && parent->layout() && parent->layout()->indexOf(const_cast<QWidget *>(w)) >= 0;
}

// The text a button shows: "&&" is one ampersand, a lone "&" takes no room.
QString shownText(const QString &caption) {
    QString out;
    for (qsizetype i = 0; i < caption.size(); ++i) {
        // "Save && E&xit" gives "Save & Exit"; a trailing "&" has no following character and is
        // kept.
        if (caption.at(i) == QLatin1Char('&') && i + 1 < caption.size())
            ++i;
        out += caption.at(i);
    }
    return out;
}

int pushButtonNeeds(const QPushButton *button) {
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    // The gap between the button's width and its contents rectangle is the style's frame and
    // margin: a 75-wide button with 67-wide contents adds 8, so text 70 wide needs 78.
    const int contents = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button).width();
    int needs = button->fontMetrics().horizontalAdvance(shownText(button->text()));
    if (!button->icon().isNull())
        needs += button->iconSize().width() + 4;
    return needs + (button->width() - contents);
}

void grow(QWidget *w, int width) {
    int left = w->x();
    // A widened child stays inside its parent: with parent width 200, x 150 and width 80, left
    // becomes 120; if it is wider than the parent, left is 0. A window keeps its position.
    if (const QWidget *parent = w->parentWidget(); parent && !w->isWindow())
        left = std::max(0, std::min(left, parent->width() - width));
    w->setGeometry(left, w->y(), width, w->height());
}

void fitHeader(QHeaderView *header) {
    if (header->orientation() != Qt::Horizontal || !header->model())
        return;
    for (int logical = 0; logical < header->count(); ++logical) {
        const int needs = headerSectionWidthNeeded(header, logical);
        // Only Interactive sections are resized; sections in other modes keep their own sizing,
        // and a section never shrinks.
        if (needs > header->sectionSize(logical) && header->sectionResizeMode(logical) == QHeaderView::Interactive)
            header->resizeSection(logical, needs);
    }
}

class CaptionFitter : public QObject {
protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        // Show arrives at every showing, so fitting repeats; since controls only grow, a repeat
        // changes nothing unless a caption changed.
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto *w = static_cast<QWidget *>(watched);
            if (w->isWindow() || qobject_cast<QMdiSubWindow *>(w))
                fitCaptions(w);
        }
        // Returning false lets the show event go on to the widget.
        return false;
    }
};

} // namespace

int captionWidthNeeded(const QWidget *w) {
    if (const auto *label = qobject_cast<const QLabel *>(w)) {
        if (label->text().isEmpty() || label->wordWrap() || label->textFormat() == Qt::RichText)
            return 0;
        // Word-wrapped and rich-text labels are skipped above and report 0.
        return label->sizeHint().width();
    }
    if (qobject_cast<const QCheckBox *>(w) || qobject_cast<const QRadioButton *>(w))
        return static_cast<const QAbstractButton *>(w)->text().isEmpty() ? 0 : w->sizeHint().width();
    if (const auto *button = qobject_cast<const QPushButton *>(w))
        return button->text().isEmpty() ? 0 : pushButtonNeeds(button);
    if (const auto *combo = qobject_cast<const QComboBox *>(w))
        return combo->count() == 0 ? 0 : combo->sizeHint().width();
    return 0;
}

int headerSectionWidthNeeded(const QHeaderView *header, int logical) {
    if (header->orientation() != Qt::Horizontal || !header->model())
        return 0;
    if (header->isSectionHidden(logical) || header->sectionSize(logical) == 0)
        return 0; // hidden and zero-width columns show nothing
    const QString text = header->model()->headerData(logical, Qt::Horizontal, Qt::DisplayRole).toString();
    if (text.isEmpty())
        return 0;
    QStyleOptionHeader option;
    option.initFrom(header);
    option.text = text;
    option.section = logical;
    // Setting the indicator on the sorted column makes the measured width include room for the
    // arrow.
    if (header->isSortIndicatorShown() && header->sortIndicatorSection() == logical)
        option.sortIndicator = QStyleOptionHeader::SortDown;
    return header->style()->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), header).width();
}

int titleWidthNeeded(const QWidget *window) {
    if (window->windowTitle().isEmpty())
        return 0;
    QFont font = QApplication::font();
    font.setBold(true);
    // With a 60-pixel bold title such as "Clientes", the window needs 60 + kTitleBarExtras = 140.
    return QFontMetrics(font).horizontalAdvance(window->windowTitle()) + kTitleBarExtras;
}

void fitCaptions(QWidget *window) {
    if (!window)
        return;
    // findChildren is recursive, so nested controls are reached; headers are handled before the
    // layout test, so a laid-out header still gets its sections widened.
    for (QWidget *w : window->findChildren<QWidget *>()) {
        if (auto *header = qobject_cast<QHeaderView *>(w)) {
            fitHeader(header);
            continue;
        }
        if (placedByLayout(w) || w->isWindow())
            continue;
        if (const int needs = captionWidthNeeded(w); needs > w->width())
            grow(w, needs);
    }
    if (window->isWindow() && window->layout() && !window->windowTitle().isEmpty()) {
        const int needs = titleWidthNeeded(window);
        // The minimum is raised only while the maximum allows it, so a window whose maximum width
        // is below the title's need is left alone.
        if (window->minimumWidth() < needs && window->maximumWidth() >= needs)
            window->setMinimumWidth(needs);
    }
}

void installCaptionFitting() {
    // The static pointer makes repeat calls do nothing; the filter is parented to the application
    // and goes with it. With no application instance nothing is installed.
    static CaptionFitter *fitter = nullptr;
    if (fitter || !QCoreApplication::instance())
        return;
    fitter = new CaptionFitter;
    fitter->setParent(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(fitter);
}

} // namespace zp::ui
