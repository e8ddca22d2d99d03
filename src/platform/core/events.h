#pragma once
// The one place where the program lets pending window events run in the middle
// of its own work, so a long task keeps the window answering. It refuses to re-enter itself: a call
// made from an event handler that is itself running inside a pass returns at
// once. After a pass, callers must re-find the widgets they hold (QPointer):
// an event may have closed a window or refilled a list.

namespace zp::ui {

// Runs the pending events once. Returns false when it did nothing because a
// pass was already running further up the stack (or there is no application).
bool letEventsRun();

// True while a pass of letEventsRun is running.
bool eventsRunning();

} // namespace zp::ui
