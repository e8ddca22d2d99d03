#include "platform/core/events.h"

#include <QCoreApplication>

namespace zp::ui {

namespace {
bool g_running = false;
thread_local int t_blocks = 0;
} // namespace

bool letEventsRun() {
    if (g_running || t_blocks > 0 || !QCoreApplication::instance())
        return false;
    g_running = true;
    struct Reset {
        ~Reset() { g_running = false; }
    } reset;
    QCoreApplication::processEvents();
    return true;
}

bool eventsRunning() { return g_running; }

EventPassBlock::EventPassBlock() { ++t_blocks; }

EventPassBlock::~EventPassBlock() { --t_blocks; }

bool eventPassesBlocked() { return t_blocks > 0; }

} // namespace zp::ui
