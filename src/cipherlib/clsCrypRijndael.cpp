/*
 * Enciphers strings and files with a 256-bit-block Rijndael core, building a fresh key schedule
 * from the key's 16-bit code bytes on every call. EncryptString turns the text into code bytes,
 * frames them with a length prefix and zero fill, and enciphers them block by block. DecryptString
 * parses hex into bytes, deciphers them, checks the prefix, and turns the code bytes back into
 * text. The file members read each file as text and pass it through the string members. Each
 * decipher path first clears m_lastFrameOk, and only a prefix that checks out sets it again.
 */
#include "cipherlib/clsCrypRijndael.h"

#include "cipher/keyholder.h"
#include "cipherlib/rijndaelcore.h"
#include "platform/ansi.h"
#include "platform/error.h"

#include <QtEndian>
#include <cstring>

namespace zp {

namespace {

constexpr qsizetype Block = 32;

// 16-bit codes, low byte first.
QByteArray codeBytes(const QString &text) {
    QByteArray out(2 * text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i)
        qToLittleEndian<quint16>(text.at(i).unicode(), out.data() + 2 * i);
    return out;
}

QString fromCodeBytes(const QByteArray &bytes) {
    QString out;
    out.reserve((bytes.size() + 1) / 2);
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
        out.append(QChar(qFromLittleEndian<quint16>(bytes.constData() + i)));
    if (bytes.size() % 2 != 0) // a last byte without its partner stands alone
        out.append(QChar(char16_t(static_cast<uchar>(bytes.back()))));
    return out;
}

// The key schedule for one call, wiped when the call ends.
using CallKey = cipher::KeyHolder<rijndael::Core>;

// At most 32 key bytes are copied into a zeroed buffer, so 16 characters fill the key and fewer
// leave trailing zeros.
void keyedCore(rijndael::Core &core, const QByteArray &keyBytes) {
    uchar key[32] = {};
    std::memcpy(key, keyBytes.constData(), static_cast<size_t>(std::min<qsizetype>(32, keyBytes.size())));
    core.ScheduleKey(8, 8, key);
    wipeMemory(key, sizeof key);
}

} // namespace

clsCrypRijndael::clsCrypRijndael(QObject *parent) : CipherBase(parent) { rijndael::BuildTables(); }

QByteArray clsCrypRijndael::EncryptFramed(const QByteArray &plain, const QByteArray &keyBytes) {
    CallKey callKey;
    rijndael::Core &core = callKey.schedule();
    keyedCore(core, keyBytes);
    const qsizetype l = plain.size();
    // Lengths within one block of the 31-bit limit raise Overflow. This keeps the prefix positive
    // when DecryptFramed reads it back as a signed 32-bit value.
    if (static_cast<quint64>(l) > 0x7FFFFFFFu - Block)
        throw Error(errors::Overflow);
    // The 4-byte prefix plus the text is rounded up to whole blocks. 10 plain bytes need 14,
    // giving 32; 28 need exactly 32; 29 need 33, giving 64. An empty text still gives one block,
    // holding a zero prefix.
    const qsizetype t = (l + 4 + Block - 1) / Block * Block;
    // The array starts zeroed, so the bytes after the text are already the zero fill.
    QByteArray out(t, '\0');
    uchar *d = reinterpret_cast<uchar *>(out.data());
    qToLittleEndian<std::uint32_t>(static_cast<std::uint32_t>(l), d);
    std::memcpy(d + 4, plain.constData(), static_cast<size_t>(l));
    // Each block is enciphered alone, in place, with nothing carried from the block before.
    for (qsizetype o = 0; o < t; o += Block)
        core.EncryptBlock(d + o);
    return out;
}

QByteArray clsCrypRijndael::DecryptFramed(const QByteArray &cipherBytes, const QByteArray &keyBytes) {
    m_lastFrameOk = false;
    const qsizetype c = cipherBytes.size();
    // An empty input, or one that is not whole blocks, gives an empty result with m_lastFrameOk
    // left false.
    if (c == 0 || c % Block != 0)
        return QByteArray();
    CallKey callKey;
    rijndael::Core &core = callKey.schedule();
    keyedCore(core, keyBytes);
    QByteArray work = cipherBytes;
    uchar *d = reinterpret_cast<uchar *>(work.data());
    for (qsizetype o = 0; o < c; o += Block)
        core.DecryptBlock(d + o);
    // The prefix is read as signed, so a deciphered first block whose top bit is set gives a
    // negative length, which the next test refuses.
    const qint64 l = qFromLittleEndian<qint32>(d);
    // With 64 cipher bytes the length must be 1 to 60. A zero prefix is refused too, so the single
    // block made from an empty text also comes back empty with m_lastFrameOk false.
    if (l <= 0 || l > c - 4)
        return QByteArray();
    m_lastFrameOk = true;
    return work.mid(4, l);
}

QString clsCrypRijndael::EncryptString(const QString &Text, const QString &key, bool OutputInHex) {
    // Sixteen characters give the 32 key bytes; characters after the 16th never count.
    QByteArray keyBytes = codeBytes(key.left(16));
    const WipeOnExit wipeKey(keyBytes);
    const QByteArray cipherBytes = EncryptFramed(codeBytes(Text), keyBytes);
    // Without hex, each cipher byte becomes one character through the ANSI conversion.
    return OutputInHex ? ToHex(cipherBytes) : ansi::toUnicode(cipherBytes);
}

QString clsCrypRijndael::DecryptString(QString &Text, const QString &key, bool IsTextInHex) {
    m_lastFrameOk = false; // also when the text is refused below
    // Non-hex text is first turned into the hex of its bytes, so one parser serves both forms. The
    // caller's Text is left holding that hex.
    if (!IsTextInHex)
        Text = ToHex(ansi::fromUnicode(Text));
    // Strict pairs: the text must be whole pairs of hex digits.
    const qsizetype n = Text.size();
    if (n == 0)
        throw Error(errors::SubscriptOutOfRange);
    QByteArray cipherBytes((n + 1) / 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < n; i += 2) {
        // An odd length is caught at the last, unpaired digit: "ABC" passes the pair "AB" and then
        // raises.
        if (i + 1 >= n)
            throw Error(errors::SubscriptOutOfRange);
        const int high = cipher::hexDigitValue(Text.at(i).unicode());
        const int low = cipher::hexDigitValue(Text.at(i + 1).unicode());
        if (high < 0 || low < 0)
            throw Error(errors::TypeMismatch);
        // "1f" gives 1*16+15 = 31.
        cipherBytes[i / 2] = char(high * 16 + low);
    }
    QByteArray keyBytes = codeBytes(key.left(16));
    const WipeOnExit wipeKey(keyBytes);
    // A refused frame gives empty bytes and so an empty string.
    return fromCodeBytes(DecryptFramed(cipherBytes, keyBytes));
}

bool clsCrypRijndael::EncryptFile(const QString &InFile, const QString &OutFile, bool Overwrite, const QString &key) {
    return transformFile(InFile, OutFile, Overwrite, true, [&](QByteArray &bytes) {
        // The file's bytes travel as text in both directions, so the written file holds the raw
        // cipher bytes rather than hex.
        bytes = ansi::fromUnicode(EncryptString(ansi::toUnicode(bytes), key, false));
    });
}

bool clsCrypRijndael::DecryptFile(const QString &InFile, const QString &OutFile, bool Overwrite, const QString &key) {
    m_lastFrameOk = false;
    // An empty file is an empty text: error 9 inside, so the answer is False.
    return transformFile(InFile, OutFile, Overwrite, true, [&](QByteArray &bytes) {
        QString text = ansi::toUnicode(bytes);
        // DecryptString is given non-hex text here, so it hexes the file's bytes and then parses
        // them back.
        bytes = ansi::fromUnicode(DecryptString(text, key, false));
    });
}

} // namespace zp
