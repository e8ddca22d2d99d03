#pragma once
// Message contents <-> the hex texts stored in the network's Conteudo columns, under the
// message pass phrase. One cipher object per call, or one per KeyScope. Both throw zp::Error
// (errors::InvalidPassPhrase) when no valid pass phrase is set, so nothing is ever
// enciphered or deciphered under a wrong key; a blank text to decipher gives ""
// before the pass phrase is looked at.

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>

namespace zp {
class clsCrypBlowfish;
} // namespace zp

namespace zp::Tessun {

// While one lives on this thread, Encrypt_Novo and Decrypt_Novo use its
// cipher, keyed once with the pass phrase in force when it was made, instead
// of reading the phrase and scheduling the key for every message. Throws as
// they do when there is no valid pass phrase. Key and tables are wiped when
// it goes.
class KeyScope {
public:
    KeyScope();
    ~KeyScope();
    KeyScope(const KeyScope &) = delete;
    KeyScope &operator=(const KeyScope &) = delete;

private:
    friend QString Encrypt_Novo(const QString &);
    friend QString Encrypt_Novo(QString &&);
    friend QString Decrypt_Novo(QString &, bool *);
    friend void Encrypt_NovoInPlace(QByteArray &, const std::function<void()> &);
    std::unique_ptr<clsCrypBlowfish> m_cipher;
    QString m_phrase;
    KeyScope *m_outer;
};

// The hex text form of the cipher frame of Conteudo.
QString Encrypt_Novo(const QString &Conteudo);
// Same, releasing Conteudo as soon as its bytes are taken (large messages).
QString Encrypt_Novo(QString &&Conteudo);

// The length of the hex text form of a content of plainLength characters.
qsizetype encryptedHexLength(qsizetype plainLength);

// The hex text form, as Encrypt_Novo gives it, of a content already in its
// bytes (one per character, Windows-1252), made in place: the bytes are
// enciphered and then spread into their hex digits within the one buffer
// (reserve encryptedHexLength first and it never grows). tick, when given, is
// called every few milliseconds' work.
void Encrypt_NovoInPlace(QByteArray &bytes, const std::function<void()> &tick = {});

// The message content of a stored hex text; "" when Conteudo is blank (empty or spaces).
// When not blank, Conteudo is replaced by the decoded frame, one character per byte.
// A damaged or wrongly keyed text gives the deciphered bytes as they stand; frameOk, when
// given, tells whether a frame was read and passed its check (false for a blank text).
QString Decrypt_Novo(QString &Conteudo, bool *frameOk = nullptr);

} // namespace zp::Tessun
