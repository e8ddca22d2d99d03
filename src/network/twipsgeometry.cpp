/*
 * Moves, closes and builds the parts of working windows. When a window sits directly in a
 * QMdiSubWindow, that sub-window is what gets moved or closed, and buttons are laid out in twips.
 */
#include "network/twipsgeometry.h"

#include "platform/ui/twips.h"

#include <QMdiSubWindow>
#include <QPushButton>
#include <QWidget>

namespace zp::network {

void placeAtWorkAreaCorner(QWidget *window) {
    // Only the direct parent is checked, so a window nested any deeper stays where it is.
    auto *sub = qobject_cast<QMdiSubWindow *>(window->parentWidget());
    if (!sub)
        return;
    sub->move(0, 0);
}

void closeWorkingWindow(QWidget *window) {
    if (auto *sub = qobject_cast<QMdiSubWindow *>(window->parentWidget()))
        sub->close();
    else
        window->close();
}

QPushButton *commandButton(QWidget *parent, const char *name, const QString &text, double left, double top,
                           double width, double height) {
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    // Tag is stored as the string "1", not as a number.
    b->setProperty("Tag", QStringLiteral("1"));
    b->setAutoDefault(false);
    ui::placeTwips(b, left, top, width, height);
    return b;
}

} // namespace zp::network
