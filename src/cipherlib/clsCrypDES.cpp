/*
 * Keeps one DES schedule, built from the key text, and hands it to the frame on each call. A
 * non-empty key argument replaces the key in force, so that key also holds for later calls made
 * with an empty key.
 */
#include "cipherlib/clsCrypDES.h"

#include "platform/ansi.h"
#include "platform/core/secret.h"

#include <algorithm>
#include <cstring>

namespace zp {

clsCrypDES::clsCrypDES(QObject *parent) : FramedCipher(Rules{}, parent) {
    // Keying with eight zero bytes here means an object that was never keyed already has a built
    // schedule.
    const uchar zero[8] = {};
    m_key.schedule().setKey(zero);
}

void clsCrypDES::Key(const QString &New_Value) {
    if (New_Value == m_key.text())
        return;
    des::Core &core = m_key.replace(New_Value);
    QByteArray bytes = ansi::fromUnicode(New_Value);
    const WipeOnExit wipeBytes(bytes);
    uchar key[8] = {};
    // A 12-byte key text gives its first eight bytes; a 3-byte one gives its three bytes, then
    // five zeros.
    std::memcpy(key, bytes.constData(), static_cast<size_t>(std::min<qsizetype>(8, bytes.size())));
    core.setKey(key);
    wipeMemory(key, sizeof key);
}

void clsCrypDES::encipherBytes(QByteArray &byteArray, const QString &key) {
    if (!key.isEmpty())
        Key(key);
    encryptFrame(byteArray, m_key.schedule());
}

void clsCrypDES::decipherBytes(QByteArray &byteArray, const QString &key) {
    m_lastFrameOk = false;
    if (!key.isEmpty())
        Key(key);
    decryptFrame(byteArray, m_key.schedule());
}

} // namespace zp
