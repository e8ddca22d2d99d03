#pragma once
// The clock of the file controller: the current date and time, and the wait
// for the next whole second that keeps stamped file names apart. Tests give a
// clock of their own.

#include <QDateTime>

namespace zp {

class ControllerClock {
public:
    virtual ~ControllerClock() = default;

    virtual QDateTime now() const = 0;
    // Returns once the clock has reached its next whole second, letting no
    // window messages run (Espera with 1).
    virtual void waitForNextSecond() = 0;

    // The system's clock (shared, lives for the run).
    static ControllerClock &system();
};

} // namespace zp
