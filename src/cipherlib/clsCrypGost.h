#pragma once
// A GOST-structured 64-bit block cipher in the cipher frame, block 8, chained in CBC.
// Not interoperable with GOST 28147-89: its byte orders are its own (gostcore.h).
//
// A legacy cipher, kept so that stored data and the network's other programs stay readable;
// nothing new in the program may pick it to protect data.
//
// Key rule: the key text's bytes (Windows-1252) repeated to 32 bytes, eight little-endian
// subkeys. The same text again, or an empty one, changes nothing; never keyed: zero subkeys.
// DecryptString("") returns "" at once, without applying its key.

#include "cipher/framedcipher.h"
#include "cipher/keyholder.h"
#include "cipherlib/gostcore.h"

namespace zp {

class clsCrypGost : public FramedCipher {
    Q_OBJECT

public:
    explicit clsCrypGost(QObject *parent = nullptr);

    void Key(const QString &New_Value);

protected:
    void encipherBytes(QByteArray &byteArray, const QString &key) override;
    void decipherBytes(QByteArray &byteArray, const QString &key) override;

private:
    cipher::KeyHolder<gost::Core> m_key;
};

} // namespace zp
