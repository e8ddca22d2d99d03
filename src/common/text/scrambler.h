#pragma once
// A keyless character scrambler and the binary-digit texts it is built from.
//
// The scrambler is NOT encryption: it has no key and anyone can undo it.
// Never use it for passwords, the message-content pass phrase or any secret.
// Each character's Windows-1252 code has its eight bits inverted and its two
// halves of four bits exchanged (16h + l becomes 16(15 - l) + (15 - h)), so
// Encrypt and Decrypt are the same operation and each undoes the other.
// Characters outside Windows-1252 count as "?", as zp::ansi encodes them.

#include <QString>
#include <QtGlobal>

namespace zp::Tessun {

// The value of a binary text read from its last character (weight 1) to its
// first; characters other than "1" count 0. A "1" of weight 32768 or more,
// or a text over 32,767 characters, throws zp::Error 6 (overflow).
qint16 BinToDec(const QString &Binario);

// Num in binary, most significant digit first, filled on the left with "0" to
// eight digits, never cut (300 gives nine). Num is written back: 0 when it
// was positive, unchanged otherwise; 0 and negative numbers give "00000000".
QString DecToBin(qint16 &Num);

// Each "1" becomes "0" and each "0" "1" (any other character repeats the last
// digit written, or is character 0 before any); then output characters 5-8
// come before 1-4, and characters after the eighth are dropped. A text of
// 32,767 characters or more throws zp::Error 6.
QString InverteBin(const QString &Bin);

// Each character scrambled as above. A text of 32,767 characters or more
// throws zp::Error 6.
QString Encrypt(const QString &Frase);
QString Decrypt(const QString &Frase);

} // namespace zp::Tessun
