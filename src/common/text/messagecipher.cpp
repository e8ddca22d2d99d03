/*
 * Enciphers message contents into hex text and deciphers them back under the message pass phrase.
 * Each call uses the cipher of the innermost KeyScope on this thread, found through t_scope.
 * Without one, the call builds its own cipher keyed from a freshly read phrase. KeyScopes form a
 * stack per thread: each links to the scope it replaced and restores it when destroyed, so they
 * must end in reverse order of creation.
 */
#include "common/text/messagecipher.h"

#include "cipher/clsCrypBlowfish.h"
#include "common/text/passphrase.h"
#include "platform/core/secret.h"

#include <utility>

namespace zp::Tessun {

namespace {

thread_local KeyScope *t_scope = nullptr;

// Spreads the first `length` bytes of the buffer into two upper-case hex
// digits each, from the end, so no digit overwrites a byte not yet read.
void spreadToHex(QByteArray &bytes, const std::function<void()> &tick) {
    static constexpr char digits[] = "0123456789ABCDEF";
    const qsizetype length = bytes.size();
    bytes.resize(2 * length);
    char *d = bytes.data();
    constexpr qsizetype Slice = 1 << 20;
    for (qsizetype end = length; end > 0;) {
        const qsizetype begin = end > Slice ? end - Slice : 0;
        // Working from the end is what lets the spread happen in place. Byte i lands at 2i and
        // 2i+1, never below i, so no byte is overwritten before it is read. tick is called after
        // each slice of 2^20 bytes.
        for (qsizetype i = end - 1; i >= begin; --i) {
            const auto b = static_cast<uchar>(d[i]);
            d[2 * i] = digits[b >> 4];
            d[2 * i + 1] = digits[b & 0x0F];
        }
        end = begin;
        if (tick)
            tick();
    }
}

bool isBlank(const QString &text) {
    for (QChar c : text)
        if (c != QLatin1Char(' '))
            return false;
    return true;
}

} // namespace

// The phrase is read first, so when it throws, t_scope still points to the outer scope.
KeyScope::KeyScope() : m_phrase(requireMessagePassPhrase()), m_outer(t_scope) {
    m_cipher = std::make_unique<clsCrypBlowfish>();
    m_cipher->Key(m_phrase);
    t_scope = this;
}

KeyScope::~KeyScope() {
    t_scope = m_outer;
    wipe(m_phrase);
}

QString Encrypt_Novo(const QString &Conteudo) {
    if (KeyScope *scope = t_scope)
        return scope->m_cipher->EncryptString(Conteudo, scope->m_phrase, true);
    QString phrase = requireMessagePassPhrase();
    const WipeOnExit wipePhrase(phrase);
    clsCrypBlowfish cipher;
    return cipher.EncryptString(Conteudo, phrase, true);
}

QString Encrypt_Novo(QString &&Conteudo) {
    if (KeyScope *scope = t_scope)
        return scope->m_cipher->EncryptStringToHex(std::move(Conteudo), scope->m_phrase);
    QString phrase = requireMessagePassPhrase();
    const WipeOnExit wipePhrase(phrase);
    clsCrypBlowfish cipher;
    return cipher.EncryptStringToHex(std::move(Conteudo), phrase);
}

// Example: 5 characters give 5 + 12 = 17 bytes, filled to 24, so 48 hex digits.
qsizetype encryptedHexLength(qsizetype plainLength) {
    // The frame: 12 bytes before the content, zero fill to the block of 8.
    return 2 * ((plainLength + 12 + 7) / 8 * 8);
}

void Encrypt_NovoInPlace(QByteArray &bytes, const std::function<void()> &tick) {
    auto encipher = [&](clsCrypBlowfish &cipher, const QString &phrase) {
        QMetaObject::Connection progress;
        if (tick)
            progress = QObject::connect(&cipher, &clsCrypBlowfish::Progress, [&tick](int) { tick(); });
        // Disconnects when encipher returns, even on a throw, so the cipher's Progress signal
        // never reaches tick afterwards.
        struct Disconnect {
            QMetaObject::Connection &c;
            ~Disconnect() { QObject::disconnect(c); }
        } disconnect{progress};
        cipher.EncryptByte(bytes, phrase);
    };
    if (KeyScope *scope = t_scope) {
        encipher(*scope->m_cipher, scope->m_phrase);
    } else {
        QString phrase = requireMessagePassPhrase();
        const WipeOnExit wipePhrase(phrase);
        clsCrypBlowfish cipher;
        encipher(cipher, phrase);
    }
    spreadToHex(bytes, tick);
}

QString Decrypt_Novo(QString &Conteudo, bool *frameOk) {
    // frameOk is cleared first, so it stays false for a blank text and when the phrase lookup
    // throws.
    if (frameOk)
        *frameOk = false;
    // A blank text needs no key: it gives "" even with no pass phrase set.
    if (isBlank(Conteudo))
        return QString();
    if (KeyScope *scope = t_scope) {
        const QString result = scope->m_cipher->DecryptString(Conteudo, scope->m_phrase, true);
        if (frameOk)
            *frameOk = scope->m_cipher->lastFrameOk();
        return result;
    }
    QString phrase = requireMessagePassPhrase();
    const WipeOnExit wipePhrase(phrase);
    clsCrypBlowfish cipher;
    const QString result = cipher.DecryptString(Conteudo, phrase, true);
    if (frameOk)
        *frameOk = cipher.lastFrameOk();
    return result;
}

} // namespace zp::Tessun
