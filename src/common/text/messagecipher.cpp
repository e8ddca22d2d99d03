#include "common/text/messagecipher.h"

#include "cipher/clsCrypBlowfish.h"
#include "common/text/passphrase.h"
#include "platform/core/secret.h"

#include <utility>

namespace zp::Tessun {

namespace {

thread_local KeyScope *t_scope = nullptr;

bool isBlank(const QString &text) {
    for (QChar c : text)
        if (c != QLatin1Char(' '))
            return false;
    return true;
}

} // namespace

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

QString Decrypt_Novo(QString &Conteudo, bool *frameOk) {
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
