#pragma once
// Reading a whole file with bounded memory.

#include <QByteArray>
#include <QString>

namespace zp::fs {

enum class ReadResult { Read, TooLarge, Failed };

// Reads the whole file into bytes when it holds at most limit bytes; never
// holds more than limit + 1 bytes of it.
ReadResult readFile(const QString &path, qint64 limit, QByteArray &bytes, QString *error = nullptr);

} // namespace zp::fs
