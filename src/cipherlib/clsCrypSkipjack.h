#pragma once
// SKIPJACK in the cipher frame, block 8, chained in CBC, with the byte pairs of the
// whole array exchanged before and after the pass (what a failed decipherment leaves
// depends on it).
//
// A legacy cipher, kept so that stored data and the network's other programs stay readable;
// nothing new in the program may pick it to protect data.
//
// Key rule: the key text's bytes (Windows-1252) repeated to a 128-byte schedule. The same
// text again, or an empty one, changes nothing; never keyed: the zero schedule.

#include "cipher/framedcipher.h"
#include "cipher/keyholder.h"
#include "cipherlib/skipjackcore.h"

namespace zp {

class clsCrypSkipjack : public FramedCipher {
    Q_OBJECT

public:
    explicit clsCrypSkipjack(QObject *parent = nullptr);

    // Deciphers byteArray in place; the text it returns is always empty.
    QString DecryptByte(QByteArray &byteArray, const QString &key = QString());
    void Key(const QString &New_Value);

protected:
    void encipherBytes(QByteArray &byteArray, const QString &key) override;
    void decipherBytes(QByteArray &byteArray, const QString &key) override;

private:
    cipher::KeyHolder<skipjack::Core> m_key;
};

} // namespace zp
