#include "common/text/wait.h"

#include <QThread>
#include <algorithm>

namespace zp {

namespace text {

void waitWholeSeconds(int NSec, const std::function<QDateTime()> &now) {
    if (NSec <= 0)
        return;
    const qint64 start = now().toSecsSinceEpoch();
    for (;;) {
        const QDateTime current = now();
        if (current.toSecsSinceEpoch() - start >= NSec)
            return;
        // Sleep to the next whole second at most; nothing else runs meanwhile.
        const qint64 toNextSecond = 1000 - current.toMSecsSinceEpoch() % 1000;
        QThread::msleep(std::clamp<unsigned long>(toNextSecond, 1, 20));
    }
}

} // namespace text

namespace Tessun {

void Espera(int NSec) {
    text::waitWholeSeconds(NSec, [] { return QDateTime::currentDateTime(); });
}

} // namespace Tessun

} // namespace zp
