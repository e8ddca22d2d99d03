#include "cipherlib/clsCrypTEA.h"

#include "cipherlib/keybytes.h"

namespace zp {

clsCrypTEA::clsCrypTEA(QObject *parent) : FramedCipher(Rules{}, parent) {}

void clsCrypTEA::Key(const QString &New_Value) {
    const QByteArray key = cipher::filledKeyBytes(New_Value, 16);
    m_core.setKey(reinterpret_cast<const uchar *>(key.constData()));
}

void clsCrypTEA::encipherBytes(QByteArray &byteArray, const QString &key) {
    if (!key.isEmpty())
        Key(key);
    encryptFrame(byteArray, m_core);
}

void clsCrypTEA::decipherBytes(QByteArray &byteArray, const QString &key) {
    m_lastFrameOk = false;
    if (!key.isEmpty())
        Key(key);
    decryptFrame(byteArray, m_core);
}

} // namespace zp
