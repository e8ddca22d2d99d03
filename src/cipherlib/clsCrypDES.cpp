#include "cipherlib/clsCrypDES.h"

#include "platform/ansi.h"

#include <algorithm>
#include <cstring>

namespace zp {

clsCrypDES::clsCrypDES(QObject *parent) : FramedCipher(Rules{}, parent) {
    const uchar zero[8] = {};
    m_core.setKey(zero);
}

void clsCrypDES::Key(const QString &New_Value) {
    if (New_Value == m_keyText)
        return;
    m_keyText = New_Value;
    const QByteArray bytes = ansi::fromUnicode(New_Value);
    uchar key[8] = {};
    std::memcpy(key, bytes.constData(), static_cast<size_t>(std::min<qsizetype>(8, bytes.size())));
    m_core.setKey(key);
}

void clsCrypDES::encipherBytes(QByteArray &byteArray, const QString &key) {
    if (!key.isEmpty())
        Key(key);
    encryptFrame(byteArray, m_core);
}

void clsCrypDES::decipherBytes(QByteArray &byteArray, const QString &key) {
    m_lastFrameOk = false;
    if (!key.isEmpty())
        Key(key);
    decryptFrame(byteArray, m_core);
}

} // namespace zp
