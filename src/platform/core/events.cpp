#include "platform/core/events.h"

#include <QCoreApplication>

namespace zp::ui {

namespace {
bool g_running = false;
} // namespace

bool letEventsRun() {
    if (g_running || !QCoreApplication::instance())
        return false;
    g_running = true;
    struct Reset {
        ~Reset() { g_running = false; }
    } reset;
    QCoreApplication::processEvents();
    return true;
}

bool eventsRunning() { return g_running; }

} // namespace zp::ui
