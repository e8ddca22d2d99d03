#include "cipher/cipherbase.h"
#include "platform/fs/files.h"

#include "platform/core/log.h"
#include "platform/core/secret.h"
#include "platform/error.h"

#include <QFile>
#include <QFileInfo>
#include <cmath>
#include <cstring>

namespace zp {

namespace {
constexpr qsizetype BufferStep = 1024;
} // namespace

CipherBase::CipherBase(QObject *parent) : QObject(parent) { BufferReset(); }

CipherBase::~CipherBase() { wipe(m_buffer); }

void CipherBase::progressStep(qint64 o, qint64 n, ProgressState &state) {
    // Evaluated in double precision in this order; the rounding is to the even neighbour.
    state.last = static_cast<qint64>(static_cast<double>(o) / static_cast<double>(n) * 100.0);
    state.next =
        static_cast<qint64>(std::nearbyint(static_cast<double>(state.last + 1) / 100.0 * static_cast<double>(n) + 1.0));
    emit Progress(static_cast<int>(state.last));
}

// ---- byte buffer and hex text form ----

void CipherBase::BufferReset() {
    m_bufferCapacity = BufferStep;
    m_bufferUsed = 0;
    m_buffer = QByteArray(m_bufferCapacity, Qt::Uninitialized);
}

void CipherBase::BufferReserve(qsizetype length) {
    const qsizetype needed = m_bufferUsed + length;
    if (needed > m_bufferCapacity) {
        // Grows by whole steps of 1024 bytes, in one move, keeping the content.
        m_bufferCapacity += (needed - m_bufferCapacity + BufferStep - 1) / BufferStep * BufferStep;
        m_buffer.resize(m_bufferCapacity);
    }
}

void CipherBase::BufferAppend(const char *bytes, qsizetype length) {
    BufferReserve(length);
    std::memcpy(m_buffer.data() + m_bufferUsed, bytes, static_cast<size_t>(length));
    m_bufferUsed += length;
}

QByteArrayView CipherBase::BufferGet() const { return QByteArrayView(m_buffer.constData(), m_bufferUsed); }

QString CipherBase::ToHex(const QByteArray &bytes) {
    static constexpr char16_t digits[] = u"0123456789ABCDEF";
    // Written straight into the text: no byte copy and no conversion beside it.
    QString result(2 * bytes.size(), Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(result.data());
    for (char c : bytes) {
        const auto b = static_cast<uchar>(c);
        *out++ = digits[b >> 4];
        *out++ = digits[b & 0x0F];
    }
    return result;
}

QByteArray CipherBase::FromHex(const QString &text) {
    // Pairs from the first character; a last single character is a pair of its own.
    // A pair reads as far as its characters are hex digits: "4Z" is 4, "Z4" is 0.
    BufferReset();
    const qsizetype length = text.size();
    BufferReserve((length + 1) / 2);
    char chunk[BufferStep];
    qsizetype used = 0;
    const QChar *c = text.constData();
    for (qsizetype i = 0; i < length; i += 2) {
        int value = cipher::hexDigitValue(c[i].unicode());
        if (value < 0) {
            value = 0;
        } else if (i + 1 < length) {
            const int low = cipher::hexDigitValue(c[i + 1].unicode());
            if (low >= 0)
                value = value * 16 + low;
        }
        chunk[used++] = static_cast<char>(value);
        if (used == qsizetype(sizeof chunk)) {
            BufferAppend(chunk, used);
            used = 0;
        }
    }
    BufferAppend(chunk, used);
    const QByteArray result = BufferGet().toByteArray();
    BufferReset();
    return result;
}

// ---- files ----

bool CipherBase::FilePresent(const QString &path) {
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    return info.exists() && info.isFile();
}

bool CipherBase::transformFile(const QString &InFile, const QString &OutFile, bool Overwrite, bool emptyInputAllowed,
                               const std::function<void(QByteArray &)> &work) {
    try {
        if (!FilePresent(InFile))
            return false;
        if (FilePresent(OutFile) && !Overwrite)
            return false;

        QFile in(InFile);
        if (!in.open(QIODevice::ReadOnly))
            return false;
        QByteArray bytes = in.readAll();
        if (in.error() != QFileDevice::NoError)
            return false;
        in.close();
        if (bytes.isEmpty() && !emptyInputAllowed)
            return false;

        work(bytes);

        // Written beside the target and renamed into place: a failure leaves the old file whole.
        fs::SaveFile out(OutFile);
        if (!out.open(QIODevice::WriteOnly))
            return false;
        if (out.write(bytes) != bytes.size()) {
            out.cancelWriting();
            return false;
        }
        return out.commit();
    } catch (const Error &e) {
        log::warning(zpCipher(), QStringLiteral("File not written, error %1: %2").arg(e.number()).arg(e.description()));
        return false;
    } catch (const std::exception &e) {
        log::warning(zpCipher(), QStringLiteral("File not written: %1").arg(QString::fromLocal8Bit(e.what())));
        return false;
    }
}

} // namespace zp
