/*
 * Keeps one GOST-structured schedule, set from the key text, and passes it to the frame. Key
 * itself ignores an empty text, so the byte members call it every time.
 */
#include "cipherlib/clsCrypGost.h"

#include "cipherlib/keybytes.h"

namespace zp {

clsCrypGost::clsCrypGost(QObject *parent) : FramedCipher(Rules{.emptyTextShortcut = true}, parent) {}

void clsCrypGost::Key(const QString &New_Value) {
    if (New_Value.isEmpty() || New_Value == m_key.text())
        return;
    gost::Core &core = m_key.replace(New_Value);
    // The 32 bytes become the eight 4-byte subkeys that setKey reads.
    QByteArray key = cipher::repeatedKeyBytes(New_Value, 32);
    const WipeOnExit wipeKey(key);
    core.setKey(reinterpret_cast<const uchar *>(key.constData()));
}

void clsCrypGost::encipherBytes(QByteArray &byteArray, const QString &key) {
    Key(key);
    encryptFrame(byteArray, m_key.schedule());
}

void clsCrypGost::decipherBytes(QByteArray &byteArray, const QString &key) {
    m_lastFrameOk = false;
    Key(key);
    decryptFrame(byteArray, m_key.schedule());
}

} // namespace zp
