/*
 * Keeps one TEA schedule and hands it to the frame. Key has no same-text check, so every set
 * rebuilds the schedule. The byte members skip Key when the key argument is empty.
 */
#include "cipherlib/clsCrypTEA.h"

#include "cipherlib/keybytes.h"

namespace zp {

clsCrypTEA::clsCrypTEA(QObject *parent) : FramedCipher(Rules{}, parent) {}

void clsCrypTEA::Key(const QString &New_Value) {
    tea::Core &core = m_key.replace(New_Value);
    QByteArray key = cipher::filledKeyBytes(New_Value, 16);
    const WipeOnExit wipeKey(key);
    core.setKey(reinterpret_cast<const uchar *>(key.constData()));
}

void clsCrypTEA::encipherBytes(QByteArray &byteArray, const QString &key) {
    if (!key.isEmpty())
        Key(key);
    encryptFrame(byteArray, m_key.schedule());
}

void clsCrypTEA::decipherBytes(QByteArray &byteArray, const QString &key) {
    m_lastFrameOk = false;
    if (!key.isEmpty())
        Key(key);
    decryptFrame(byteArray, m_key.schedule());
}

} // namespace zp
