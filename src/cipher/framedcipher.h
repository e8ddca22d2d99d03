#pragma once
// The cipher frame shared by the framed cipher classes, over a block core of b bytes.
//
// Invariants a change must keep (stored data and the network's other programs rely on them):
//  - frame of L plain bytes: head word 1, head word 2, L (each 32-bit little-endian), the L
//    bytes, zero fill up to N = L + 12 raised to a multiple of b;
//  - the whole frame is chained in CBC with a zero initial value, block after block from 0;
//  - reading: a frame of T bytes is valid when 12 <= T - L <= 11 + b (L read as an unsigned
//    32-bit number, so a negative one never fits); a failure leaves the array as far as the
//    decipherment got, reports nothing and raises no final Progress;
//  - with the pair exchange (Skipjack), bytes 0-1, 2-3, ... are exchanged over the whole
//    array before the pass and again after it; a failure inside the pass leaves them exchanged.
//
// A core is a small type: BlockSize, and encrypt/decrypt of one block in place.

#include "cipher/bytecipher.h"
#include "platform/error.h"

#include <QRandomGenerator>
#include <QtEndian>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>

namespace zp {

class FramedCipher : public ByteCipher {
    Q_OBJECT

public:
    // Fixed head words for reproducible frames (tests); std::nullopt restores random heads.
    void setFixedHead(std::optional<std::array<std::uint32_t, 2>> head) { m_fixedHead = head; }

protected:
    static constexpr qsizetype HeadSize = 12; // two head words and the size descriptor

    explicit FramedCipher(Rules rules, QObject *parent = nullptr) : ByteCipher(rules, parent) {}

    template <class Core>
    void encryptFrame(QByteArray &byteArray, const Core &core, bool pairExchange = false);
    template <class Core>
    void decryptFrame(QByteArray &byteArray, const Core &core, bool pairExchange = false);

    static qsizetype frameLength(qsizetype plainLength, qsizetype blockSize) {
        const qsizetype n = plainLength + HeadSize;
        return (n + blockSize - 1) / blockSize * blockSize;
    }

private:
    std::uint32_t headWord() const {
        // A whole number from 0 to 2147483647; the readers of a frame ignore it.
        return QRandomGenerator::system()->bounded(std::uint32_t(0x80000000u));
    }
    template <qsizetype B>
    static void xorBlock(uchar *target, const uchar *with) {
        for (qsizetype i = 0; i < B; i += 8) {
            std::uint64_t a, b;
            std::memcpy(&a, target + i, 8);
            std::memcpy(&b, with + i, 8);
            a ^= b;
            std::memcpy(target + i, &a, 8);
        }
    }
    static void exchangePairs(uchar *d, qsizetype count) {
        for (qsizetype i = 0; i + 1 < count; i += 2)
            std::swap(d[i], d[i + 1]);
    }

    std::optional<std::array<std::uint32_t, 2>> m_fixedHead;
};

template <class Core>
void FramedCipher::encryptFrame(QByteArray &byteArray, const Core &core, bool pairExchange) {
    constexpr qsizetype B = Core::BlockSize;
    static_assert(B % 8 == 0);
    const qsizetype t = byteArray.size();
    if (static_cast<quint64>(t) > 0xFFFFFFFFu - 64) // the size descriptor must hold it
        throw Error(errors::Overflow);
    const qsizetype n = frameLength(t, B);

    byteArray.resize(n);
    uchar *d = reinterpret_cast<uchar *>(byteArray.data());
    std::memmove(d + HeadSize, d, static_cast<size_t>(t));
    std::memset(d + HeadSize + t, 0, static_cast<size_t>(n - HeadSize - t));
    qToLittleEndian<std::uint32_t>(static_cast<std::uint32_t>(t), d + 8);
    const std::uint32_t head1 = m_fixedHead ? (*m_fixedHead)[0] : headWord();
    const std::uint32_t head2 = m_fixedHead ? (*m_fixedHead)[1] : headWord();
    qToLittleEndian<std::uint32_t>(head1, d);
    qToLittleEndian<std::uint32_t>(head2, d + 4);

    ProgressState progress;
    if constexpr (requires(const Core &c, std::uint32_t &l, std::uint32_t &r) { c.EncryptBlock(l, r); }) {
        // A core on two big-endian words: the chaining stays in registers, since each block
        // waits for the one before.
        if (!pairExchange) {
            std::uint32_t pl = 0, pr = 0;
            for (qsizetype o = 0; o <= n - B; o += B) {
                std::uint32_t L = qFromBigEndian<std::uint32_t>(d + o) ^ pl;
                std::uint32_t R = qFromBigEndian<std::uint32_t>(d + o + 4) ^ pr;
                core.EncryptBlock(L, R);
                qToBigEndian(L, d + o);
                qToBigEndian(R, d + o + 4);
                pl = L;
                pr = R;
                progressAt(o, n, progress);
            }
            emit Progress(100);
            return;
        }
    }
    if (pairExchange)
        exchangePairs(d, n);
    alignas(8) uchar previous[B] = {};
    for (qsizetype o = 0; o <= n - B; o += B) {
        uchar *block = d + o;
        xorBlock<B>(block, previous);
        core.encrypt(block);
        std::memcpy(previous, block, B);
        progressAt(o, n, progress);
    }
    if (pairExchange)
        exchangePairs(d, n);
    emit Progress(100);
}

template <class Core>
void FramedCipher::decryptFrame(QByteArray &byteArray, const Core &core, bool pairExchange) {
    constexpr qsizetype B = Core::BlockSize;
    m_lastFrameOk = false;
    // Every failure below ends the operation silently, leaving the array as it stands.
    const qsizetype t = byteArray.size();
    if (t == 0)
        return;
    uchar *d = reinterpret_cast<uchar *>(byteArray.data());

    if (pairExchange) {
        exchangePairs(d, t);
        if (t % 2 != 0)
            return; // the last byte has no partner
    }
    alignas(8) uchar previous[B] = {};
    alignas(8) uchar arrived[B];
    ProgressState progress;
    for (qsizetype o = 0; o <= t - 1; o += B) {
        if (o + B > t)
            return; // a partial block: not a frame
        uchar *block = d + o;
        std::memcpy(arrived, block, B);
        core.decrypt(block);
        xorBlock<B>(block, previous);
        std::memcpy(previous, arrived, B);
        progressAt(o, t, progress);
    }
    if (pairExchange)
        exchangePairs(d, t);

    if (t < HeadSize)
        return;
    const qint64 size = qFromLittleEndian<std::uint32_t>(d + 8);
    const qint64 spare = t - size;
    if (spare < HeadSize || spare > HeadSize + B - 1)
        return; // incorrect size descriptor: wrong key or damaged frame

    std::memmove(d, d + HeadSize, static_cast<size_t>(size));
    byteArray.resize(size);
    m_lastFrameOk = true;
    emit Progress(100);
}

} // namespace zp
