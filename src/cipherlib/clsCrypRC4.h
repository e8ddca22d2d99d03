#pragma once
// RC4, byte by byte, no frame: the output is as long as the input, and enciphering
// and deciphering are the same operation. The keystream starts afresh from the key at
// every call, so one key always gives the same keystream.
//
// A legacy cipher, kept so that stored data and the network's other programs stay readable;
// nothing new in the program may pick it to protect data. An object never keyed has a
// zero key state and returns every input unchanged.
//
// Key rule: the RC4 key scheduling over the key text's bytes (Windows-1252), the first 256
// counting. The same text again, or an empty one, changes nothing.
// DecryptString("") returns "" at once, without applying its key.

#include "cipher/bytecipher.h"
#include "cipher/keyholder.h"
#include "cipherlib/rc4core.h"

namespace zp {

class clsCrypRC4 : public ByteCipher {
    Q_OBJECT

public:
    explicit clsCrypRC4(QObject *parent = nullptr);

    void Key(const QString &New_Value);

protected:
    void encipherBytes(QByteArray &byteArray, const QString &key) override;
    void decipherBytes(QByteArray &byteArray, const QString &key) override;

private:
    cipher::KeyHolder<rc4::State> m_key;
};

} // namespace zp
