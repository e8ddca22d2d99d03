#pragma once
// Serpent with a 256-bit key, each 16-byte block enciphered alone (ECB), the text zero-filled
// to whole blocks (at least one) and no length stored: deciphering gives the fill back as NUL
// characters. String members only.
//
// A legacy cipher, kept so that stored data and the network's other programs stay readable;
// nothing new in the program may pick it to protect data.
//
// Key rule: the key text's first 32 bytes (Windows-1252), zero-filled; an empty key is the
// all-zero key. Every call schedules its own key and works on its own words, so a call made
// from an event handler during the yield after a block cannot disturb the running one.
// After each block: Progress, then the yield hook (by default, pending events run once).

#include "cipher/cipherbase.h"

#include <functional>

namespace zp {

class clsCrypSerpent : public CipherBase {
    Q_OBJECT

public:
    explicit clsCrypSerpent(QObject *parent = nullptr);

    QString EncryptString(const QString &Text, const QString &key = QString(), bool OutputInHex = false);
    QString DecryptString(QString &Text, const QString &key = QString(), bool IsTextInHex = false);

    // Called after every block; an empty function yields nothing.
    void setYieldHook(std::function<void()> hook) { m_yield = std::move(hook); }

private:
    void afterBlock(int percent);

    std::function<void()> m_yield;
};

} // namespace zp
