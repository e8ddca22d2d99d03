#pragma once
// DES (FIPS 46-3) in the cipher frame, block 8, chained in CBC.
//
// A legacy cipher, kept so that stored data and the network's other programs stay readable;
// nothing new in the program may pick it to protect data.
//
// Key rule: the first eight bytes of the key text (Windows-1252), zero-filled; parity bits
// take no part. The same text again changes nothing; an empty text is the all-zero key,
// which is also the key of an object never keyed.

#include "cipher/framedcipher.h"
#include "cipher/keyholder.h"
#include "cipherlib/descore.h"

namespace zp {

class clsCrypDES : public FramedCipher {
    Q_OBJECT

public:
    explicit clsCrypDES(QObject *parent = nullptr);

    void Key(const QString &New_Value);

protected:
    void encipherBytes(QByteArray &byteArray, const QString &key) override;
    void decipherBytes(QByteArray &byteArray, const QString &key) override;

private:
    cipher::KeyHolder<des::Core> m_key;
};

} // namespace zp
