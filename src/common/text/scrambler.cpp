/*
 * Scrambles text byte by byte: each code-page byte is written as binary digits, inverted, has its
 * two four-digit halves swapped, and is read back. For eight-digit input the transform undoes
 * itself, which is why Encrypt and Decrypt share scramble.
 */
#include "common/text/scrambler.h"

#include "common/text/strings.h"
#include "platform/ansi.h"
#include "platform/error.h"

namespace zp::Tessun {

namespace {

constexpr qsizetype MaxCount = 32767; // a 16-bit counter runs over at this length

QString scramble(const QString &Frase) {
    if (Frase.size() >= MaxCount)
        throw Error(errors::Overflow);
    QByteArray bytes = ansi::fromUnicode(Frase);
    for (char &b : bytes) {
        qint16 code = qint16(quint8(b));
        // e.g. 65 → "01000001" → inverted "10111110" → halves swapped "11101011" = 235, and 235
        // maps back to 65.
        b = char(BinToDec(InverteBin(DecToBin(code))));
    }
    return ansi::toUnicode(bytes);
}

} // namespace

qint16 BinToDec(const QString &Binario) {
    if (Binario.size() > MaxCount)
        throw Error(errors::Overflow);
    int value = 0;
    const qsizetype n = Binario.size();
    for (qsizetype i = 0; i < n; ++i) {
        // Digits are read from the right as bit 0 upward. A character other than '1' counts as 0,
        // and a '1' at bit 15 or above throws, which keeps the result within qint16.
        if (Binario.at(n - 1 - i) != QLatin1Char('1'))
            continue;
        if (i >= 15)
            throw Error(errors::Overflow);
        value += 1 << i;
    }
    return qint16(value);
}

QString DecToBin(qint16 &Num) {
    QString digits;
    while (Num >= 1) {
        digits.prepend(QLatin1Char(Num % 2 ? '1' : '0'));
        Num = qint16(Num / 2);
    }
    return Zerar(digits, 8, QStringLiteral("0"), true);
}

QString InverteBin(const QString &Bin) {
    if (Bin.size() >= MaxCount)
        throw Error(errors::Overflow);
    QString out;
    QChar last(0);
    for (QChar c : Bin) {
        if (c == QLatin1Char('1'))
            last = QLatin1Char('0');
        else if (c == QLatin1Char('0'))
            last = QLatin1Char('1');
        out += last;
    }
    return out.mid(4, 4) + out.left(4);
}

QString Encrypt(const QString &Frase) { return scramble(Frase); }

QString Decrypt(const QString &Frase) { return scramble(Frase); }

} // namespace zp::Tessun
