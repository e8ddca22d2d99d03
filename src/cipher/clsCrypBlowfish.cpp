/*
 * Builds the block core's tables from a key text and runs the shared frame over that core; a
 * non-empty key argument is applied before each encipher or decipher.
 */
#include "cipher/clsCrypBlowfish.h"

#include "platform/ansi.h"
#include "platform/core/log.h"
#include "platform/core/secret.h"
#include "platform/error.h"

namespace zp {

clsCrypBlowfish::clsCrypBlowfish(QObject *parent)
    : FramedCipher(Rules{.emptyTextShortcut = false, .emptyInputAllowed = true}, parent) {}

clsCrypBlowfish::~clsCrypBlowfish() {
    // The key text and the tables made from it.
    wipe(m_keyText);
    wipeMemory(m_core.P.data(), sizeof m_core.P);
    wipeMemory(m_core.S.data(), sizeof m_core.S);
}

void clsCrypBlowfish::Key(const QString &New_Value) {
    if (New_Value == m_keyText)
        return;
    wipe(m_keyText);
    m_keyText = New_Value;
    // The text is cleared while the tables keep the previous key; the throw also keeps the packing
    // below from indexing an empty array.
    if (New_Value.isEmpty())
        throw Error(errors::SubscriptOutOfRange);

    m_core.P = blowfish::initialP;
    m_core.S = blowfish::initialS;

    // Key bytes repeated as often as needed, packed big-endian; only the first 72 count.
    QByteArray keyBytes = ansi::fromUnicode(New_Value);
    const WipeOnExit wipeKeyBytes(keyBytes);
    const qsizetype k = keyBytes.size();
    qsizetype j = 0;
    // With key "abc", P[0] is XORed with a, b, c, a and P[1] starts at b.
    for (int i = 0; i < blowfish::PWords; ++i) {
        std::uint32_t w = 0;
        for (int b = 0; b < 4; ++b) {
            w = (w << 8) | static_cast<uchar>(keyBytes[j]);
            if (++j == k)
                j = 0;
        }
        m_core.P[i] ^= w;
    }

    // From a zero block, each output is stored and fed to the next encryption: 9 pairs for P, then
    // 512 for the boxes.
    std::uint32_t L = 0, R = 0;
    for (int i = 0; i < blowfish::PWords; i += 2) {
        m_core.EncryptBlock(L, R);
        m_core.P[i] = L;
        m_core.P[i + 1] = R;
    }
    for (auto &box : m_core.S) {
        for (int e = 0; e < blowfish::BoxEntries; e += 2) {
            m_core.EncryptBlock(L, R);
            box[e] = L;
            box[e + 1] = R;
        }
    }
}

void clsCrypBlowfish::applyKey(const QString &key) {
    // An empty argument keeps the tables in force, the unkeyed initial ones when no key was ever
    // set.
    if (!key.isEmpty())
        Key(key);
}

void clsCrypBlowfish::encipherBytes(QByteArray &byteArray, const QString &key) {
    applyKey(key);
    encryptFrame(byteArray, m_core);
}

void clsCrypBlowfish::decipherBytes(QByteArray &byteArray, const QString &key) {
    m_lastFrameOk = false;
    applyKey(key);
    decryptFrame(byteArray, m_core);
}

} // namespace zp
