#pragma once
// The one place where the program lets pending window events run in the middle
// of its own work, so a long task keeps the window answering. It refuses to re-enter itself: a call
// made from an event handler that is itself running inside a pass returns at
// once. It also refuses while a write transaction is open on this thread
// (db::Connection holds an EventPassBlock from its begin to its commit or
// rollback): an event could otherwise start other work on the database, which
// would wait for that very transaction. After a pass, callers must re-find
// the widgets they hold (QPointer): an event may have closed a window or
// refilled a list.

#include <functional>

namespace zp::ui {

// Runs the pending events once. Returns false when it did nothing because a
// pass was already running further up the stack, a block is held, or there
// is no application.
bool letEventsRun();

// True while a pass of letEventsRun is running.
bool eventsRunning();

// While at least one lives on this thread, letEventsRun does nothing.
class EventPassBlock {
public:
    EventPassBlock();
    ~EventPassBlock();
    EventPassBlock(const EventPassBlock &) = delete;
    EventPassBlock &operator=(const EventPassBlock &) = delete;
};

// True while an EventPassBlock lives on this thread.
bool eventPassesBlocked();

} // namespace zp::ui

namespace zp::core {

// True on the application's (the window's) thread.
bool onWindowThread();

// Runs work on a thread of its own and calls meanwhile on this thread every
// sliceMs until the work has ended; an exception the work throws is thrown
// again here, as is a failure to make its thread (std::system_error). The
// work must not touch windows nor anything of this thread's (a database
// connection is used by the thread that opened it only).
void runAside(const std::function<void()> &work, const std::function<void()> &meanwhile, int sliceMs = 10);

// True while the work of a runAside runs: a statement of this thread may then
// wait for that work's transaction, with no event pass to run meanwhile when
// it was started by one.
bool workingAside();

// Runs then now when no work runs aside; otherwise queues it to run among the
// application's events once the work has ended (at once when there is no
// application). A window action that writes to the database goes through
// here, so that it is neither lost nor left waiting on the worker.
void whenNoWorkAside(std::function<void()> then);

} // namespace zp::core
