#include "platform/core/events.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <algorithm>
#include <exception>
#include <memory>
#include <system_error>

namespace zp::ui {

namespace {
bool g_running = false;
thread_local int t_blocks = 0;
} // namespace

bool letEventsRun() {
    // Only the application's own thread runs its events.
    const QCoreApplication *app = QCoreApplication::instance();
    if (t_blocks > 0 || !app || QThread::currentThread() != app->thread() || g_running)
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

void runAside(const std::function<void()> &work, const std::function<void()> &meanwhile, int sliceMs) {
    std::exception_ptr failure;
    std::unique_ptr<QThread> thread(QThread::create([&work, &failure] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
    }));
    thread->start();
    // One the system would not make ran nothing: neither running nor ended.
    if (!thread->isRunning() && !thread->isFinished())
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                                "no thread for the work aside");
    // Never left before the thread has ended: the work holds references into
    // this frame.
    while (!thread->wait(QDeadlineTimer(std::max(1, sliceMs)))) {
        try {
            if (meanwhile)
                meanwhile();
        } catch (...) {
            thread->wait();
            throw;
        }
    }
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace zp::ui
