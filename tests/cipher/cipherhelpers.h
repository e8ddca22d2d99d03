#pragma once
// Small helpers for the cipher tests: hex of bytes, recording Progress events,
// and reaching single blocks through the public members.

#include "cipher/clsCrypBlowfish.h"

#include <QByteArray>
#include <QString>
#include <QtEndian>
#include <vector>

namespace zp::test {

inline QByteArray fromHexText(const char *hex) { return QByteArray::fromHex(hex); }
inline QByteArray toHexText(const QByteArray &bytes) { return bytes.toHex().toUpper(); }

// Collects the Progress events of one cipher object.
class ProgressLog {
public:
    explicit ProgressLog(clsCrypBlowfish &cipher)
        : m_connection(QObject::connect(&cipher, &clsCrypBlowfish::Progress, [this](int p) { events.push_back(p); })) {}
    ~ProgressLog() { QObject::disconnect(m_connection); }
    ProgressLog(const ProgressLog &) = delete;
    ProgressLog &operator=(const ProgressLog &) = delete;
    std::vector<int> events;

private:
    QMetaObject::Connection m_connection;
};

// Enciphers one plain block: the head words of a frame with a fixed head are its first
// block, chained with a zero initial value, so the frame starts with E(block).
inline QByteArray encipherBlock(clsCrypBlowfish &cipher, const QByteArray &block) {
    const auto *b = reinterpret_cast<const uchar *>(block.constData());
    cipher.setFixedHead(
        std::array<std::uint32_t, 2>{qFromLittleEndian<std::uint32_t>(b), qFromLittleEndian<std::uint32_t>(b + 4)});
    QByteArray frame;
    cipher.EncryptByte(frame);
    cipher.setFixedHead(std::nullopt);
    return frame.left(8);
}

// Deciphers one block: an 8-byte array is deciphered whole and then fails the frame check.
inline QByteArray decipherBlock(clsCrypBlowfish &cipher, const QByteArray &block) {
    QByteArray bytes = block;
    cipher.DecryptByte(bytes);
    return bytes;
}

// A fingerprint of the object's tables: a 40-byte frame under a fixed head.
inline QByteArray tablesFingerprint(clsCrypBlowfish &cipher) {
    QByteArray bytes("fingerprint of the tables in use, 40 b.");
    cipher.setFixedHead(std::array<std::uint32_t, 2>{0x01234567u, 0x789ABCDEu});
    cipher.EncryptByte(bytes);
    cipher.setFixedHead(std::nullopt);
    return bytes;
}

inline QString repeatedChar(int count, char16_t code) { return QString(count, QChar(code)); }

} // namespace zp::test
