/*
 * Keys an RC4 state from the key text and runs it over the array in place, reporting progress as
 * it goes. Deciphering is the same call. There is no frame to check, so it always reports success.
 */
#include "cipherlib/clsCrypRC4.h"

#include "platform/ansi.h"
#include "platform/core/secret.h"

namespace zp {

clsCrypRC4::clsCrypRC4(QObject *parent) : ByteCipher(Rules{.emptyTextShortcut = true}, parent) {}

void clsCrypRC4::Key(const QString &New_Value) {
    if (New_Value.isEmpty() || New_Value == m_key.text())
        return;
    rc4::State &state = m_key.replace(New_Value);
    // The text is cut to 256 characters before conversion, because only the first 256 key bytes
    // take part in the scheduling.
    QByteArray bytes = ansi::fromUnicode(New_Value.left(256));
    const WipeOnExit wipeBytes(bytes);
    rc4::schedule(state, reinterpret_cast<const uchar *>(bytes.constData()), bytes.size());
}

void clsCrypRC4::encipherBytes(QByteArray &byteArray, const QString &key) {
    Key(key);
    const qsizetype n = byteArray.size();
    ProgressState progress;
    rc4::apply(m_key.schedule(), reinterpret_cast<uchar *>(byteArray.data()), n,
               [&](qsizetype k) { progressAt(k, n, progress); });
    // Sent once more after the pass, so a run always ends on 100.
    emit Progress(100);
}

void clsCrypRC4::decipherBytes(QByteArray &byteArray, const QString &key) {
    encipherBytes(byteArray, key);
    m_lastFrameOk = true;
}

} // namespace zp
