#pragma once
// TEA in the cipher frame, block 8, chained in CBC.
//
// A legacy cipher, kept so that stored data and the network's other programs stay readable;
// nothing new in the program may pick it to protect data.
//
// Key rule: the first 16 bytes of the key text (Windows-1252), zero-filled, as four
// big-endian words. Every set runs the rule; an empty text set through Key is the zero key,
// an empty key argument of a member keeps the key in force.

#include "cipher/framedcipher.h"
#include "cipher/keyholder.h"
#include "cipherlib/teacore.h"

namespace zp {

class clsCrypTEA : public FramedCipher {
    Q_OBJECT

public:
    explicit clsCrypTEA(QObject *parent = nullptr);

    void Key(const QString &New_Value);

protected:
    void encipherBytes(QByteArray &byteArray, const QString &key) override;
    void decipherBytes(QByteArray &byteArray, const QString &key) override;

private:
    cipher::KeyHolder<tea::Core> m_key;
};

} // namespace zp
