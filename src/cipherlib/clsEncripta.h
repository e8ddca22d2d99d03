#pragma once
// One entry to the nine cipher classes by number: 0 Blowfish, 1 DES, 2 GOST-structured,
// 3 RC4, 4 Rijndael, 5 Serpent, 6 Skipjack, 7 TEA, 8 Twofish. Texts go out and come in
// in the hex text form. One object per class lives as long as the dispatcher, so a key set
// for a number carries over to its later calls with an empty Password (except 4 and 5, which
// take an empty Password as the all-zero key).
//
// Legacy ciphers, kept so that stored data and the network's other programs stay readable;
// nothing new in the program may pick one to protect data.

#include <QString>
#include <memory>

namespace zp {

class clsCrypBlowfish;
class clsCrypDES;
class clsCrypGost;
class clsCrypRC4;
class clsCrypRijndael;
class clsCrypSerpent;
class clsCrypSkipjack;
class clsCrypTEA;
class clsCrypTwofish;

class clsEncripta {
public:
    clsEncripta();
    ~clsEncripta();
    clsEncripta(const clsEncripta &) = delete;
    clsEncripta &operator=(const clsEncripta &) = delete;

    // The hex cipher text of Buffer, or "" for a blank Buffer or an unknown Tipo.
    // Errors of the cipher class pass through.
    QString Encripta(int Tipo, QString Password, QString Buffer);
    // The plain text of the hex text Buffer, or "" for a blank Buffer or an unknown Tipo.
    QString Desencripta(int Tipo, QString Password, QString Buffer);

private:
    std::unique_ptr<clsCrypBlowfish> m_blowfish;
    std::unique_ptr<clsCrypDES> m_des;
    std::unique_ptr<clsCrypGost> m_gost;
    std::unique_ptr<clsCrypRC4> m_rc4;
    std::unique_ptr<clsCrypRijndael> m_rijndael;
    std::unique_ptr<clsCrypSerpent> m_serpent;
    std::unique_ptr<clsCrypSkipjack> m_skipjack;
    std::unique_ptr<clsCrypTEA> m_tea;
    std::unique_ptr<clsCrypTwofish> m_twofish;
};

} // namespace zp
