/*
 * Backs ControllerClock::system() with one function-static clock, made on first use, that reads
 * the current local time and waits through Tessun::Espera(1).
 */
#include "app/orderfiles/controllerclock.h"

#include "common/text/wait.h"

namespace zp {

namespace {

class SystemClock final : public ControllerClock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
    void waitForNextSecond() override { Tessun::Espera(1); }
};

} // namespace

ControllerClock &ControllerClock::system() {
    static SystemClock clock;
    return clock;
}

} // namespace zp
