/*
 * Runs pending window events on the application's thread, with a guard against re-entry and a
 * per-thread count of blocks, and runs work on a thread of its own while the caller keeps calling
 * a callback. g_aside counts the runAside calls in progress. whenNoWorkAside runs a callback at
 * once while that count is zero, else keeps it under g_laterMutex. When the last runAside ends,
 * releaseLater posts each kept callback to the application's event queue.
 */
#include "platform/core/events.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <vector>

namespace zp::ui {

namespace {
// Read from any thread, but set only on the application's thread, since letEventsRun returns
// before setting it anywhere else.
bool g_running = false;
// Nested EventPassBlocks on one thread add up, so every one of them must end before passes run
// again.
thread_local int t_blocks = 0;
} // namespace

bool letEventsRun() {
    // Only the application's own thread runs its events.
    const QCoreApplication *app = QCoreApplication::instance();
    if (t_blocks > 0 || !app || QThread::currentThread() != app->thread() || g_running)
        return false;
    g_running = true;
    // Clears the flag on every way out, including an exception thrown out of processEvents.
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

namespace zp::core {

bool onWindowThread() {
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

namespace {
std::atomic<int> g_aside{0};
std::mutex g_laterMutex;
std::vector<std::function<void()>> g_later;

// Hands what waited for the work aside to the application's events.
void releaseLater() {
    std::vector<std::function<void()>> later;
    {
        const std::lock_guard<std::mutex> lock(g_laterMutex);
        later.swap(g_later);
    }
    QCoreApplication *app = QCoreApplication::instance();
    // Each callback goes back through whenNoWorkAside when the event loop runs it, so it waits
    // again if another runAside has begun by then.
    for (std::function<void()> &then : later) {
        if (app)
            QMetaObject::invokeMethod(
                app, [then = std::move(then)] { whenNoWorkAside(then); }, Qt::QueuedConnection);
        else
            then();
    }
}
} // namespace

bool workingAside() { return g_aside.load() > 0; }

void whenNoWorkAside(std::function<void()> then) {
    if (!then)
        return;
    if (!workingAside()) {
        then();
        return;
    }
    const std::lock_guard<std::mutex> lock(g_laterMutex);
    g_later.push_back(std::move(then));
}

void runAside(const std::function<void()> &work, const std::function<void()> &meanwhile, int sliceMs) {
    std::exception_ptr failure;
    std::unique_ptr<QThread> thread(QThread::create([&work, &failure] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
    }));
    // Counted before the start, so workingAside is true for the whole run. Ended lowers the count
    // on every exit, including the system_error below and an exception from meanwhile.
    ++g_aside;
    struct Ended {
        ~Ended() {
            // Only the runAside that brings the count to zero releases the kept callbacks.
            if (--g_aside == 0)
                releaseLater();
        }
    } ended;
    thread->start();
    // One the system would not make ran nothing: neither running nor ended.
    if (!thread->isRunning() && !thread->isFinished())
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                                "no thread for the work aside");
    // Never left before the thread has ended: the work holds references into
    // this frame.
    while (!thread->wait(QDeadlineTimer(std::max(1, sliceMs)))) {
        // Each wait lasts at least 1 ms (a sliceMs of 0 or less becomes 1), and meanwhile runs
        // only after a wait that timed out.
        try {
            if (meanwhile)
                meanwhile();
        } catch (...) {
            // Waits without limit before the exception leaves, because the worker still refers to
            // work and failure in this frame.
            thread->wait();
            throw;
        }
    }
    // Written only by the worker and read only after wait has reported that the worker ended.
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace zp::core
