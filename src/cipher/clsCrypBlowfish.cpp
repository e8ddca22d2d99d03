#include "cipher/clsCrypBlowfish.h"

#include "platform/ansi.h"
#include "platform/core/log.h"
#include "platform/core/secret.h"
#include "platform/error.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QtEndian>
#include <cmath>
#include <cstring>
#include <limits>

namespace zp {

namespace {

constexpr qsizetype BlockSize = 8;
constexpr qsizetype HeadSize = 12;        // two head words and the size descriptor
constexpr qsizetype BufferStep = 1024;

inline std::uint32_t ReadWordBE(const uchar *bytes, qsizetype offset) {
    return qFromBigEndian<std::uint32_t>(bytes + offset);
}

inline void WriteWordBE(std::uint32_t word, uchar *bytes, qsizetype offset) {
    qToBigEndian<std::uint32_t>(word, bytes + offset);
}

// Frame length for T data bytes: T + 12 rounded up to a multiple of 8.
inline qsizetype frameLength(qsizetype t) {
    qsizetype n = t + HeadSize;
    if (n % BlockSize != 0)
        n += BlockSize - n % BlockSize;
    return n;
}

// Value of a hex digit (either case), -1 for any other character.
constexpr std::array<signed char, 128> hexValues = [] {
    std::array<signed char, 128> v{};
    for (auto &x : v)
        x = -1;
    for (int i = 0; i < 10; ++i)
        v['0' + i] = static_cast<signed char>(i);
    for (int i = 0; i < 6; ++i) {
        v['A' + i] = static_cast<signed char>(10 + i);
        v['a' + i] = static_cast<signed char>(10 + i);
    }
    return v;
}();

inline int hexDigit(char16_t c) {
    return c < 128 ? hexValues[c] : -1;
}

} // namespace

clsCrypBlowfish::clsCrypBlowfish(QObject *parent)
    : QObject(parent), m_P(blowfish::initialP), m_S(blowfish::initialS) {
    BufferReset();
}

clsCrypBlowfish::~clsCrypBlowfish() {
    // The key text and the tables made from it, and the last frame's bytes.
    wipe(m_keyText);
    wipeMemory(m_P.data(), sizeof m_P);
    wipeMemory(m_S.data(), sizeof m_S);
    wipe(m_buffer);
}

// ---- block cipher ----

inline std::uint32_t clsCrypBlowfish::RoundFunction(std::uint32_t x) const {
    return ((m_S[0][x >> 24] + m_S[1][(x >> 16) & 0xFF]) ^ m_S[2][(x >> 8) & 0xFF]) + m_S[3][x & 0xFF];
}

inline void clsCrypBlowfish::EncryptBlock(std::uint32_t &L, std::uint32_t &R) const {
    std::uint32_t l = L, r = R;
#pragma GCC unroll 8
    for (int k = 0; k < 8; ++k) {
        l ^= m_P[2 * k];
        r ^= RoundFunction(l);
        r ^= m_P[2 * k + 1];
        l ^= RoundFunction(r);
    }
    L = r ^ m_P[17];
    R = l ^ m_P[16];
}

inline void clsCrypBlowfish::DecryptBlock(std::uint32_t &L, std::uint32_t &R) const {
    std::uint32_t l = R ^ m_P[16], r = L ^ m_P[17];
#pragma GCC unroll 8
    for (int k = 7; k >= 0; --k) {
        l ^= RoundFunction(r);
        r ^= m_P[2 * k + 1];
        r ^= RoundFunction(l);
        l ^= m_P[2 * k];
    }
    L = l;
    R = r;
}

void clsCrypBlowfish::Key(const QString &New_Value) {
    if (New_Value == m_keyText)
        return;
    wipe(m_keyText);
    m_keyText = New_Value;
    if (New_Value.isEmpty())
        throw Error(errors::SubscriptOutOfRange, QStringLiteral("Subscript out of range"));

    m_P = blowfish::initialP;
    m_S = blowfish::initialS;

    // Key bytes repeated as often as needed, packed big-endian; only the first 72 count.
    QByteArray keyBytes = ansi::fromUnicode(New_Value);
    const WipeOnExit wipeKeyBytes(keyBytes);
    const qsizetype k = keyBytes.size();
    qsizetype j = 0;
    for (int i = 0; i < blowfish::PWords; ++i) {
        std::uint32_t w = 0;
        for (int b = 0; b < 4; ++b) {
            w = (w << 8) | static_cast<uchar>(keyBytes[j]);
            if (++j == k)
                j = 0;
        }
        m_P[i] ^= w;
    }

    std::uint32_t L = 0, R = 0;
    for (int i = 0; i < blowfish::PWords; i += 2) {
        EncryptBlock(L, R);
        m_P[i] = L;
        m_P[i + 1] = R;
    }
    for (auto &box : m_S) {
        for (int e = 0; e < blowfish::BoxEntries; e += 2) {
            EncryptBlock(L, R);
            box[e] = L;
            box[e + 1] = R;
        }
    }
}

void clsCrypBlowfish::applyKey(const QString &key) {
    if (!key.isEmpty())
        Key(key);
}

// ---- frame ----

std::uint32_t clsCrypBlowfish::headWord() const {
    // A whole number from 0 to 2147483647; the readers of a frame ignore it.
    return QRandomGenerator::system()->bounded(std::uint32_t(0x80000000u));
}

void clsCrypBlowfish::progressStep(qint64 o, qint64 n, ProgressState &state) {
    // Evaluated in double precision in this order; the rounding is to the even neighbour.
    state.last = static_cast<qint64>(static_cast<double>(o) / static_cast<double>(n) * 100.0);
    state.next = static_cast<qint64>(
        std::nearbyint(static_cast<double>(state.last + 1) / 100.0 * static_cast<double>(n) + 1.0));
    emit Progress(static_cast<int>(state.last));
}

void clsCrypBlowfish::EncryptByte(QByteArray &byteArray, const QString &key) {
    applyKey(key);

    const qsizetype t = byteArray.size();
    if (static_cast<quint64>(t) > std::numeric_limits<std::uint32_t>::max())
        throw Error(errors::Overflow, QStringLiteral("Overflow"));
    const qsizetype n = frameLength(t);

    byteArray.resize(n);
    uchar *d = reinterpret_cast<uchar *>(byteArray.data());
    std::memmove(d + HeadSize, d, static_cast<size_t>(t));
    std::memset(d + HeadSize + t, 0, static_cast<size_t>(n - HeadSize - t));
    qToLittleEndian<std::uint32_t>(static_cast<std::uint32_t>(t), d + 8);
    const std::uint32_t head1 = m_fixedHead ? (*m_fixedHead)[0] : headWord();
    const std::uint32_t head2 = m_fixedHead ? (*m_fixedHead)[1] : headWord();
    qToLittleEndian<std::uint32_t>(head1, d);
    qToLittleEndian<std::uint32_t>(head2, d + 4);

    std::uint32_t pl = 0, pr = 0;
    ProgressState progress;
    for (qsizetype o = 0; o <= n - BlockSize; o += BlockSize) {
        std::uint32_t L = ReadWordBE(d, o) ^ pl;
        std::uint32_t R = ReadWordBE(d, o + 4) ^ pr;
        EncryptBlock(L, R);
        WriteWordBE(L, d, o);
        WriteWordBE(R, d, o + 4);
        pl = L;
        pr = R;
        if (o >= progress.next)
            progressStep(o, n, progress);
    }
    emit Progress(100);
}

void clsCrypBlowfish::DecryptByte(QByteArray &byteArray, const QString &key) {
    m_lastFrameOk = false;
    applyKey(key);

    // Every failure below ends the operation silently, leaving the array as it stands.
    const qsizetype t = byteArray.size();
    if (t == 0)
        return;
    uchar *d = reinterpret_cast<uchar *>(byteArray.data());

    std::uint32_t pl = 0, pr = 0;
    ProgressState progress;
    for (qsizetype o = 0; o <= t - 1; o += BlockSize) {
        if (o + BlockSize > t)
            return;   // a partial block: not a frame
        const std::uint32_t cl = ReadWordBE(d, o);
        const std::uint32_t cr = ReadWordBE(d, o + 4);
        std::uint32_t L = cl, R = cr;
        DecryptBlock(L, R);
        WriteWordBE(L ^ pl, d, o);
        WriteWordBE(R ^ pr, d, o + 4);
        pl = cl;
        pr = cr;
        if (o >= progress.next)
            progressStep(o, t, progress);
    }

    if (t < HeadSize)
        return;
    const qint64 size = qFromLittleEndian<std::uint32_t>(d + 8);
    const qint64 spare = t - size;
    if (spare < HeadSize || spare > HeadSize + BlockSize - 1)
        return;   // incorrect size descriptor: wrong key or damaged frame

    std::memmove(d, d + HeadSize, static_cast<size_t>(size));
    byteArray.resize(size);
    m_lastFrameOk = true;
    emit Progress(100);
}

// ---- texts ----

QString clsCrypBlowfish::EncryptString(const QString &Text, const QString &key, bool OutputInHex) {
    QByteArray bytes = ansi::fromUnicode(Text);
    EncryptByte(bytes, key);
    // One character per byte converts back to the same bytes, so the hex form is taken from them.
    return OutputInHex ? ToHex(bytes) : ansi::toUnicode(bytes);
}

QString clsCrypBlowfish::DecryptString(QString &Text, const QString &key, bool IsTextInHex) {
    QByteArray bytes;
    if (IsTextInHex) {
        bytes = FromHex(Text);
        Text = ansi::toUnicode(bytes);
    } else {
        bytes = ansi::fromUnicode(Text);
    }
    DecryptByte(bytes, key);
    return ansi::toUnicode(bytes);
}

// ---- byte buffer and hex text form ----

void clsCrypBlowfish::BufferReset() {
    m_bufferCapacity = BufferStep;
    m_bufferUsed = 0;
    m_buffer = QByteArray(m_bufferCapacity, Qt::Uninitialized);
}

void clsCrypBlowfish::BufferReserve(qsizetype length) {
    const qsizetype needed = m_bufferUsed + length;
    if (needed > m_bufferCapacity) {
        // Grows by whole steps of 1024 bytes, in one move, keeping the content.
        m_bufferCapacity += (needed - m_bufferCapacity + BufferStep - 1) / BufferStep * BufferStep;
        m_buffer.resize(m_bufferCapacity);
    }
}

void clsCrypBlowfish::BufferAppend(const char *bytes, qsizetype length) {
    BufferReserve(length);
    std::memcpy(m_buffer.data() + m_bufferUsed, bytes, static_cast<size_t>(length));
    m_bufferUsed += length;
}

QByteArrayView clsCrypBlowfish::BufferGet() const {
    return QByteArrayView(m_buffer.constData(), m_bufferUsed);
}

QString clsCrypBlowfish::ToHex(const QByteArray &bytes) {
    static constexpr char digits[] = "0123456789ABCDEF";
    BufferReset();
    BufferReserve(2 * bytes.size());   // the whole output is known: one allocation
    char chunk[2 * BufferStep];
    qsizetype used = 0;
    for (char c : bytes) {
        const auto b = static_cast<uchar>(c);
        chunk[used++] = digits[b >> 4];
        chunk[used++] = digits[b & 0x0F];
        if (used == qsizetype(sizeof chunk)) {
            BufferAppend(chunk, used);
            used = 0;
        }
    }
    BufferAppend(chunk, used);
    const QString result = QString::fromLatin1(BufferGet());
    BufferReset();
    return result;
}

QByteArray clsCrypBlowfish::FromHex(const QString &text) {
    // Pairs from the first character; a last single character is a pair of its own.
    // A pair reads as far as its characters are hex digits: "4Z" is 4, "Z4" is 0.
    BufferReset();
    const qsizetype length = text.size();
    BufferReserve((length + 1) / 2);
    char chunk[BufferStep];
    qsizetype used = 0;
    const QChar *c = text.constData();
    for (qsizetype i = 0; i < length; i += 2) {
        int value = hexDigit(c[i].unicode());
        if (value < 0) {
            value = 0;
        } else if (i + 1 < length) {
            const int low = hexDigit(c[i + 1].unicode());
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

bool clsCrypBlowfish::FilePresent(const QString &path) {
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    return info.exists() && info.isFile();
}

bool clsCrypBlowfish::transformFile(const QString &InFile, const QString &OutFile, bool Overwrite,
                                    const QString &key, bool encipher) {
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

        if (encipher)
            EncryptByte(bytes, key);
        else
            DecryptByte(bytes, key);

        // Written beside the target and renamed into place: a failure leaves the old file whole.
        QSaveFile out(OutFile);
        if (!out.open(QIODevice::WriteOnly))
            return false;
        if (out.write(bytes) != bytes.size()) {
            out.cancelWriting();
            return false;
        }
        return out.commit();
    } catch (const Error &e) {
        log::warning(zpCipher, QStringLiteral("%1 -> %2: %3").arg(InFile, OutFile, e.description()));
        return false;
    } catch (const std::exception &e) {
        log::warning(zpCipher, QStringLiteral("%1 -> %2: %3").arg(InFile, OutFile, QString::fromLocal8Bit(e.what())));
        return false;
    }
}

bool clsCrypBlowfish::EncryptFile(const QString &InFile, const QString &OutFile, bool Overwrite,
                                  const QString &key) {
    return transformFile(InFile, OutFile, Overwrite, key, true);
}

bool clsCrypBlowfish::DecryptFile(const QString &InFile, const QString &OutFile, bool Overwrite,
                                  const QString &key) {
    return transformFile(InFile, OutFile, Overwrite, key, false);
}

} // namespace zp
