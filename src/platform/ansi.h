#pragma once
// Text <-> bytes in the ANSI code page (Windows-1252): one byte per character.
// Every byte 0..255 decodes to one character and encodes back to itself;
// characters outside the code page encode as '?'.

#include <QByteArray>
#include <QString>

namespace zp::ansi {

QByteArray fromUnicode(const QString &text);
QString toUnicode(const QByteArray &bytes);

} // namespace zp::ansi
