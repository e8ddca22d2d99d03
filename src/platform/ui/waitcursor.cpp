/*
 * A counter shared by all guards records the live ones made on the application's thread. Each such
 * guard pushes one override cursor when a GUI application exists, and restore pops it once, so
 * nested guards unwind in reverse order. m_active makes restore and the destructor act only once.
 */
#include "platform/ui/waitcursor.h"

#include <QApplication>
#include <QCursor>
#include <QThread>

namespace zp::ui {

namespace {
int g_shown = 0;

bool haveGui() { return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr; }

// The cursor belongs to the window's thread: work aside shows none.
bool onAppThread() {
    const QCoreApplication *app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}
} // namespace

WaitCursor::WaitCursor() {
    if (!onAppThread())
        return;
    if (haveGui())
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    ++g_shown;
    m_active = true;
}

WaitCursor::~WaitCursor() { restore(); }

void WaitCursor::restore() {
    if (!m_active)
        return;
    m_active = false;
    --g_shown;
    if (haveGui())
        QGuiApplication::restoreOverrideCursor();
}

bool WaitCursor::isShown() { return g_shown > 0; }

} // namespace zp::ui
