#include "cipherlib/clsCrypSkipjack.h"

#include "cipherlib/keybytes.h"

#include <cstring>

namespace zp {

clsCrypSkipjack::clsCrypSkipjack(QObject *parent) : FramedCipher(Rules{}, parent) {}

QString clsCrypSkipjack::DecryptByte(QByteArray &byteArray, const QString &key) {
    decipherBytes(byteArray, key);
    return QString();
}

void clsCrypSkipjack::Key(const QString &New_Value) {
    if (New_Value.isEmpty() || New_Value == m_keyText)
        return;
    m_keyText = New_Value;
    const QByteArray key = cipher::repeatedKeyBytes(New_Value, 128);
    std::memcpy(m_core.cv.data(), key.constData(), 128);
}

void clsCrypSkipjack::encipherBytes(QByteArray &byteArray, const QString &key) {
    Key(key);
    encryptFrame(byteArray, skipjack::PairExchangedCore{m_core}, true);
}

void clsCrypSkipjack::decipherBytes(QByteArray &byteArray, const QString &key) {
    m_lastFrameOk = false;
    Key(key);
    decryptFrame(byteArray, skipjack::PairExchangedCore{m_core}, true);
}

} // namespace zp
