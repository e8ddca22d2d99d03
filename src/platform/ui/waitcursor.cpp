#include "platform/ui/waitcursor.h"

#include <QApplication>
#include <QCursor>

namespace zp::ui {

namespace {
int g_shown = 0;

bool haveGui() { return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr; }
} // namespace

WaitCursor::WaitCursor() {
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
