/*
 * Keeps one SKIPJACK schedule, filled directly from 128 repeated key bytes. For each pass the
 * frame gets a pair-exchanging wrapper over that schedule. DecryptByte lets callers holding raw
 * bytes decipher them in place.
 */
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
    if (New_Value.isEmpty() || New_Value == m_key.text())
        return;
    skipjack::Core &core = m_key.replace(New_Value);
    QByteArray key = cipher::repeatedKeyBytes(New_Value, 128);
    const WipeOnExit wipeKey(key);
    // The repeated key bytes are copied into cv exactly as they are.
    std::memcpy(core.cv.data(), key.constData(), 128);
}

void clsCrypSkipjack::encipherBytes(QByteArray &byteArray, const QString &key) {
    Key(key);
    encryptFrame(byteArray, skipjack::PairExchangedCore{m_key.schedule()}, true);
}

void clsCrypSkipjack::decipherBytes(QByteArray &byteArray, const QString &key) {
    m_lastFrameOk = false;
    Key(key);
    decryptFrame(byteArray, skipjack::PairExchangedCore{m_key.schedule()}, true);
}

} // namespace zp
