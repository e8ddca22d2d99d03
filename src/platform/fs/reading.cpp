#include "platform/fs/reading.h"

#include "platform/fs/internal.h"

#include <QFile>

namespace zp::fs {

ReadResult readFile(const QString &path, qint64 limit, QByteArray &bytes, QString *error) {
    bytes.clear();
    if (detail::faults() && detail::faults()->failRead(path)) {
        detail::setError(error, detail::injected());
        return ReadResult::Failed;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        detail::setError(error, file.errorString());
        return ReadResult::Failed;
    }
    // The size first; the read itself stops one byte past the limit, in case
    // the file grows meanwhile.
    if (file.size() > limit)
        return ReadResult::TooLarge;
    bytes = file.read(limit + 1);
    if (file.error() != QFileDevice::NoError) {
        detail::setError(error, file.errorString());
        bytes.clear();
        return ReadResult::Failed;
    }
    if (bytes.size() > limit) {
        bytes.clear();
        return ReadResult::TooLarge;
    }
    return ReadResult::Read;
}

} // namespace zp::fs
