#pragma once
// The framed classes of the cipher library side by side, for table-driven tests: how to make
// each, how to key it, and its block core keyed with the same bytes as a key text.

#include "cipherlib/clsCrypDES.h"
#include "cipherlib/clsCrypGost.h"
#include "cipherlib/clsCrypSkipjack.h"
#include "cipherlib/clsCrypTEA.h"
#include "cipherlib/clsCrypTwofish.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace zp::test {

struct FramedKind {
    const char *name;
    qsizetype block;
    std::function<std::unique_ptr<FramedCipher>()> make;
    std::function<void(FramedCipher &, const QString &)> key;
    QString keyText; // a key text whose bytes the core below uses as they stand
    // Enciphers a whole plain frame in CBC with the core keyed by keyText.
    std::function<QByteArray(const QByteArray &)> encipherPlainFrame;
    bool pairExchange = false;
};

const std::vector<FramedKind> &framedKinds();

// Collects the Progress events of one cipher object.
class ProgressLog {
public:
    explicit ProgressLog(CipherBase &cipher)
        : m_connection(QObject::connect(&cipher, &CipherBase::Progress, [this](int p) { events.push_back(p); })) {}
    ~ProgressLog() { QObject::disconnect(m_connection); }
    ProgressLog(const ProgressLog &) = delete;
    ProgressLog &operator=(const ProgressLog &) = delete;
    std::vector<int> events;

private:
    QMetaObject::Connection m_connection;
};

inline QByteArray hexOf(const QByteArray &b) { return b.toHex().toUpper(); }

} // namespace zp::test
