#include "cipherlib/clsCrypGost.h"

#include "cipherlib/keybytes.h"

namespace zp {

clsCrypGost::clsCrypGost(QObject *parent) : FramedCipher(Rules{.emptyTextShortcut = true}, parent) {}

void clsCrypGost::Key(const QString &New_Value) {
    if (New_Value.isEmpty() || New_Value == m_keyText)
        return;
    m_keyText = New_Value;
    const QByteArray key = cipher::repeatedKeyBytes(New_Value, 32);
    m_core.setKey(reinterpret_cast<const uchar *>(key.constData()));
}

void clsCrypGost::encipherBytes(QByteArray &byteArray, const QString &key) {
    Key(key);
    encryptFrame(byteArray, m_core);
}

void clsCrypGost::decipherBytes(QByteArray &byteArray, const QString &key) {
    m_lastFrameOk = false;
    Key(key);
    decryptFrame(byteArray, m_core);
}

} // namespace zp
