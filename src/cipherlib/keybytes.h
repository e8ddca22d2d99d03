#pragma once
// Key bytes from a key text, shared by the cipher classes.

#include "platform/ansi.h"

#include <QByteArray>
#include <QString>

namespace zp::cipher {

// The text's bytes (Windows-1252) repeated until count bytes are filled; an empty text
// gives zeros.
inline QByteArray repeatedKeyBytes(const QString &text, qsizetype count) {
    const QByteArray bytes = ansi::fromUnicode(text.left(count));
    QByteArray out(count, '\0');
    if (!bytes.isEmpty())
        for (qsizetype i = 0; i < count; ++i)
            out[i] = bytes[i % bytes.size()];
    return out;
}

// The text's first count bytes (Windows-1252), zero-filled.
inline QByteArray filledKeyBytes(const QString &text, qsizetype count) {
    QByteArray out = ansi::fromUnicode(text.left(count));
    out.append(count - out.size(), '\0');
    return out;
}

} // namespace zp::cipher
