// Block cores on bytes, both ways, against published vectors (one row per vector, named
// after its document; values checked with OpenSSL or the document's own algorithm).

#include "cipherlib/descore.h"
#include "cipherlib/gostcore.h"
#include "cipherlib/rc4core.h"
#include "cipherlib/skipjackcore.h"
#include "cipherlib/teacore.h"

#include <QByteArray>
#include <QRandomGenerator>
#include <gtest/gtest.h>
#include <set>

using namespace zp;

namespace {

QByteArray hex(const char *h) { return QByteArray::fromHex(h); }
QByteArray upper(const QByteArray &b) { return b.toHex().toUpper(); }
const uchar *u(const QByteArray &b) { return reinterpret_cast<const uchar *>(b.constData()); }
uchar *u(QByteArray &b) { return reinterpret_cast<uchar *>(b.data()); }

struct Vector {
    const char *source;
    const char *key;
    const char *plain;
    const char *cipher;
};

// Runs a vector both ways through a core made by keyed(key bytes).
template <class Core, class Keyed>
void checkVector(const Vector &v, Keyed keyed) {
    const Core core = keyed(hex(v.key));
    QByteArray block = hex(v.plain);
    core.encrypt(u(block));
    EXPECT_EQ(upper(block), QByteArray(v.cipher)) << v.source << " encrypt";
    core.decrypt(u(block));
    EXPECT_EQ(upper(block), upper(hex(v.plain))) << v.source << " decrypt";
}

des::Core desCore(const QByteArray &key) {
    des::Core c;
    c.setKey(u(key));
    return c;
}

TEST(DesCore, PublishedVectors) {
    const Vector vectors[] = {
        {"NIST SP 800-17 Table B.1, round 1", "0101010101010101", "8000000000000000", "95F8A5E5DD31D900"},
        {"NIST SP 800-17 Table B.1, round 2", "0101010101010101", "4000000000000000", "DD7F121CA5015619"},
        {"NIST SP 800-17 Table C.1, round 1", "8001010101010101", "0000000000000000", "95A8D72813DAA94D"},
        {"NIST SP 800-17 Table A.1 (substitution), round 1", "7CA110454A1A6E57", "01A1D6D039776742",
         "690F5B0D9A26939B"},
        {"FIPS 81 / classic example", "133457799BBCDFF1", "0123456789ABCDEF", "85E813540F0AB405"},
    };
    for (const auto &v : vectors)
        checkVector<des::Core>(v, desCore);
}

TEST(DesCore, WeakKeysEncipherTwiceToTheBlock) {
    for (const char *weak : {"0101010101010101", "FEFEFEFEFEFEFEFE", "E0E0E0E0F1F1F1F1", "1F1F1F1F0E0E0E0E"}) {
        const des::Core core = desCore(hex(weak));
        QByteArray block = hex("0123456789ABCDEF");
        core.encrypt(u(block));
        EXPECT_NE(upper(block), QByteArray("0123456789ABCDEF")) << weak;
        core.encrypt(u(block));
        EXPECT_EQ(upper(block), QByteArray("0123456789ABCDEF")) << weak;
    }
}

TEST(DesCore, ParityBitsTakeNoPart) {
    const des::Core a = desCore(hex("133457799BBCDFF1"));
    const des::Core b = desCore(hex("123456789ABCDEF0"));   // each byte's lowest bit changed
    EXPECT_EQ(a.roundKeys, b.roundKeys);
}

TEST(Rc4Keystream, Rfc6229) {
    struct Case { const char *source; const char *key; int offset; const char *stream; };
    const Case cases[] = {
        {"RFC 6229, 40-bit key, offset 0", "0102030405", 0, "B2396305F03DC027CCC3524A0A1118A8"},
        {"RFC 6229, 40-bit key, offset 4096", "0102030405", 4096, "FF25B58995996707E51FBDF08B34D875"},
        {"RFC 6229, 128-bit key, offset 0", "0102030405060708090A0B0C0D0E0F10", 0,
         "9AC7CC9A609D1EF7B2932899CDE41B97"},
    };
    for (const auto &c : cases) {
        const QByteArray key = hex(c.key);
        QByteArray data(c.offset + 16, '\0');
        rc4::apply(rc4::schedule(u(key), key.size()), u(data), data.size(), [](qsizetype) {});
        EXPECT_EQ(upper(data.mid(c.offset)), QByteArray(c.stream)) << c.source;
    }
}

TEST(TeaCore, ReferenceRoutine) {
    const auto keyed = [](const QByteArray &key) {
        tea::Core c;
        c.setKey(u(key));
        return c;
    };
    const Vector vectors[] = {
        {"TEA reference routine, zero key and block", "00000000000000000000000000000000", "0000000000000000",
         "41EA3A0A94BAA940"},
        {"TEA reference routine", "0123456712345678234567893456789A", "0102030405060708", "773DC179878A81C0"},
    };
    for (const auto &v : vectors)
        checkVector<tea::Core>(v, keyed);
}

TEST(SkipjackCore, Nist1998) {
    const auto keyed = [](const QByteArray &key) {
        skipjack::Core c;
        for (int i = 0; i < 128; ++i)
            c.cv[i] = uchar(key[i % key.size()]);
        return c;
    };
    checkVector<skipjack::Core>(
        {"NIST SKIPJACK and KEA specification, 1998", "00998877665544332211", "33221100DDCCBBAA", "2587CAE27A12D300"},
        keyed);
}

TEST(SkipjackCore, FTableEndsAsPublished) {
    EXPECT_EQ(skipjack::F[0], 0xA3);
    EXPECT_EQ(skipjack::F[1], 0xD7);
    EXPECT_EQ(skipjack::F[255], 0x46);
    EXPECT_EQ(std::set<std::uint8_t>(skipjack::F.begin(), skipjack::F.end()).size(), 256u) << "a permutation";
}

TEST(GostCore, RowsArePermutationsAndTablesJoinThem) {
    for (const auto &row : gost::Rows)
        EXPECT_EQ(std::set<std::uint8_t>(row.begin(), row.end()).size(), 16u);
    const auto &t = gost::tables();
    EXPECT_EQ(t.T10[0x00], gost::Rows[1][0] * 16 + gost::Rows[0][0]);
    EXPECT_EQ(t.T76[0xA5], gost::Rows[7][0xA] * 16 + gost::Rows[6][0x5]);
}

TEST(GostCore, RoundFunctionSplitsTheSumIntoBytesAndReversesThem) {
    const auto &t = gost::tables();
    const auto rotl11 = [](std::uint32_t y) { return (y << 11) | (y >> 21); };
    struct Case { const char *why; std::uint32_t w, k; std::uint8_t b0, b1, b2, b3; };
    const Case cases[] = {
        {"all ones: every byte 255", 0xFFFFFFFFu, 0, 255, 255, 255, 255},
        {"2^31 + 1: b0 = 1, b3 = 128", 0x80000001u, 0, 1, 0, 0, 128},
        {"the sum wraps modulo 2^32", 0xFFFFFFFFu, 2, 1, 0, 0, 0},
    };
    for (const auto &c : cases) {
        const std::uint32_t y = t.T10[c.b3] | t.T32[c.b2] << 8 | t.T54[c.b1] << 16 | std::uint32_t(t.T76[c.b0]) << 24;
        EXPECT_EQ(gost::Core::RoundFunction(c.w, c.k, t), rotl11(y)) << c.why;
    }
}

TEST(GostCore, DecryptUndoesEncryptForRandomKeysAndBlocks) {
    QRandomGenerator random(2104);
    for (int n = 0; n < 200; ++n) {
        QByteArray key(32, '\0'), block(8, '\0');
        random.fillRange(reinterpret_cast<quint32 *>(key.data()), 8);
        random.fillRange(reinterpret_cast<quint32 *>(block.data()), 2);
        gost::Core core;
        core.setKey(u(key));
        QByteArray work = block;
        core.encrypt(u(work));
        EXPECT_NE(work, block);
        core.decrypt(u(work));
        EXPECT_EQ(work, block);
    }
}

TEST(GostCore, OurOwnPinnedAnswers) {
    // Not published vectors: answers of this class's rows and byte orders, pinned so a change shows.
    const auto keyed = [](const QByteArray &key) {
        gost::Core c;
        c.setKey(u(key));
        return c;
    };
    const Vector vectors[] = {
        {"ours: zero key, zero block", "0000000000000000000000000000000000000000000000000000000000000000",
         "0000000000000000", "784BF28E52B171D5"},
        {"ours: counting key and block",
         "000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F", "0123456789ABCDEF", "6C5FDEA1FAE02B14"},
    };
    for (const auto &v : vectors)
        checkVector<gost::Core>(v, keyed);
}

} // namespace
