/*
 * Keys a Twofish core from the key text, choosing the key size from the text's bit count, and runs
 * the frame with it. Each byte member sets the key from a non-empty argument, then checks that a
 * key exists before working.
 */
#include "cipherlib/clsCrypTwofish.h"

#include "platform/ansi.h"
#include "platform/core/secret.h"
#include "platform/error.h"

#include <algorithm>

namespace zp {

namespace {
constexpr qsizetype MaxKeyBytes = 32;
} // namespace

clsCrypTwofish::clsCrypTwofish(QObject *parent) : FramedCipher(Rules{}, parent) { twofish::tables(); }

void clsCrypTwofish::Key(int MinKeyLength, const QString &New_Value) {
    // Bytes past the 32nd never count, so no more are taken or made.
    twofish::Core &core = m_key.replace(New_Value);
    QByteArray bytes = ansi::fromUnicode(New_Value.left(MaxKeyBytes));
    const WipeOnExit wipeBytes(bytes);
    // Bits are counted from characters, not bytes, so any text longer than 24 characters picks 256
    // bits.
    qint64 n = 8 * qint64(New_Value.size());
    if (n < MinKeyLength) {
        // With MinKeyLength 128 and the text "ab", the bytes are filled to 16, n becomes 128, and
        // the size is 16.
        const qsizetype fill = std::min<qsizetype>(MinKeyLength / 8, MaxKeyBytes);
        if (bytes.size() < fill)
            bytes.append(fill - bytes.size(), '\0');
        n = MinKeyLength;
    }
    // Three characters give n = 24 and a 4-byte key; 20 characters give n = 160 and a 24-byte key.
    const int size = n <= 32 ? 4 : n <= 64 ? 8 : n <= 128 ? 16 : n <= 192 ? 24 : 32;
    bytes.truncate(size);
    bytes.append(size - bytes.size(), '\0');
    core.setKey(reinterpret_cast<const uchar *>(bytes.constData()), size);
}

void clsCrypTwofish::encipherBytes(QByteArray &byteArray, const QString &key) {
    if (!key.isEmpty())
        Key(0, key);
    if (!m_key.schedule().keyed())
        throw Error(errors::SubscriptOutOfRange, QStringLiteral("não há chave Twofish"));
    encryptFrame(byteArray, m_key.schedule());
}

void clsCrypTwofish::decipherBytes(QByteArray &byteArray, const QString &key) {
    m_lastFrameOk = false;
    if (!key.isEmpty())
        Key(0, key);
    if (!m_key.schedule().keyed())
        return; // no subkeys: nothing is deciphered
    decryptFrame(byteArray, m_key.schedule());
}

} // namespace zp
