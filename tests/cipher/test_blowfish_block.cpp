// Block cipher, initial tables and key setting of the message-content cipher.

#include "cipher/blowfishtables.h"
#include "cipher/clsCrypBlowfish.h"
#include "cipherhelpers.h"
#include "platform/error.h"

#include <gtest/gtest.h>
#include <utility>

using namespace zp;
using namespace zp::test;

namespace {

// ---- known answers, one row per vector and direction ----

struct BlockVector {
    const char *name;
    QString key;
    const char *plain;
    const char *cipher;
    const char *publishedArrangement; // what the published S-box layout would give
};

const BlockVector blockVectors[] = {
    {"ZeroKeyZeroBlock", repeatedChar(8, 0x00), "0000000000000000", "4E7B75FEE2CAFBD8", "4EF997456198DD78"},
    {"FFKeyFFBlock", repeatedChar(8, 0xFF), "FFFFFFFFFFFFFFFF", "67DB5F795718DF1E", "51866FD5B85ECB8A"},
};

class BlockKnownAnswer : public ::testing::TestWithParam<std::tuple<BlockVector, bool>> {};

// Each vector runs twice, once per direction. Enciphering goes through a fixed head, because that
// is the first plain block of a frame. Deciphering passes a bare 8-byte array, which fails the
// frame check and keeps D(block); with a zero chaining value, that is the plain block itself.
// Either way, the published layout's result must not match.
TEST_P(BlockKnownAnswer, MatchesThisSystemsArrangementOnly) {
    // The tuple unpacks to the vector row and the direction flag from ::testing::Bool().
    const auto &[v, encipher] = GetParam();
    clsCrypBlowfish cipher;
    cipher.Key(v.key);
    if (encipher) {
        // The vector's hex is turned into bytes first, so the block's bytes go in exactly as
        // written.
        const QByteArray out = encipherBlock(cipher, fromHexText(v.plain));
        EXPECT_EQ(toHexText(out), QByteArray(v.cipher));
        EXPECT_NE(toHexText(out), QByteArray(v.publishedArrangement));
    } else {
        EXPECT_EQ(toHexText(decipherBlock(cipher, fromHexText(v.cipher))), QByteArray(v.plain));
        // Deciphering the published-layout cipher text must not give the plain block back, so the
        // two table layouts cannot be confused.
        EXPECT_NE(toHexText(decipherBlock(cipher, fromHexText(v.publishedArrangement))), QByteArray(v.plain));
    }
}

// Combine crosses the two rows with both directions, giving four instances with names such as
// ZeroKeyZeroBlock_Encrypt and FFKeyFFBlock_Decrypt.
INSTANTIATE_TEST_SUITE_P(Blowfish, BlockKnownAnswer,
                         ::testing::Combine(::testing::ValuesIn(blockVectors), ::testing::Bool()),
                         [](const auto &info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "_Encrypt" : "_Decrypt");
                         });

// The round trip holds only if both helpers start from a zero chaining value, so D(E(block)) has
// nothing to undo.
TEST(BlowfishBlock, DecipherInvertsEncipherForManyBlocksAndKeys) {
    // The keys cover one character, a medium key, a key of 80 characters (longer than the 72
    // characters key setting uses) and a key with characters outside ASCII.
    const QString keys[] = {"k", "Chave de teste", repeatedChar(80, u'z'), QString::fromUtf8("ação€")};
    for (const QString &key : keys) {
        clsCrypBlowfish cipher;
        cipher.Key(key);
        for (int i = 0; i < 64; ++i) {
            QByteArray block(8, Qt::Uninitialized);
            for (int j = 0; j < 8; ++j)
                block[j] = char((i * 37 + j * 101 + 13) & 0xFF);
            EXPECT_EQ(decipherBlock(cipher, encipherBlock(cipher, block)), block) << key.toStdString() << " " << i;
        }
    }
}

// ---- initial tables ----

TEST(BlowfishTables, AnchorValues) {
    struct Anchor {
        const char *what;
        std::uint32_t value, expected;
    };
    const auto &P = blowfish::initialP;
    const auto &S = blowfish::initialS;
    const Anchor anchors[] = {
        {"P0", P[0], 0x243F6A88},
        {"P1", P[1], 0x85A308D3},
        {"P16", P[16], 0x9216D5D9},
        {"P17", P[17], 0x8979FB1B},
        {"S(0,0)", S[0][0], 0xD1310BA6},
        {"S(1,0)", S[1][0], 0x98DFB5AC},
        {"S(2,0)", S[2][0], 0x2FFD72DB},
        {"S(3,0)", S[3][0], 0xD01ADFB7},
        {"S(0,1)", S[0][1], 0xB8E1AFED},
        {"S(0,255)", S[0][255], 0xB74E6132},
        {"S(3,255)", S[3][255], 0x3AC372E6},
    };
    // Each failure names its anchor, so a wrong table word is reported by position rather than
    // only by value.
    for (const auto &a : anchors)
        EXPECT_EQ(a.value, a.expected) << a.what;
}

// The stream is laid out with the P words first, then the boxes interleaved. S[b][e] is stream
// word PWords + 4*e + b, so S[1][0] is word PWords+1 and S[0][1] is word PWords+4.
TEST(BlowfishTables, StreamWordNSitsInBoxNMod4EntryNDiv4) {
    const auto &stream = blowfish::piStream;
    for (int i = 0; i < blowfish::PWords; ++i)
        ASSERT_EQ(blowfish::initialP[i], stream[i]) << i;
    for (int b = 0; b < blowfish::Boxes; ++b)
        for (int e = 0; e < blowfish::BoxEntries; ++e)
            ASSERT_EQ(blowfish::initialS[b][e], stream[blowfish::PWords + 4 * e + b]) << b << "," << e;
    // The published layout (box 1 starting at stream word 256) is not the one in use.
    EXPECT_EQ(stream[blowfish::PWords + 256], 0x4B7A70E9u);
    // Under the published layout, S[1][0] would be stream word PWords+256. The value there must
    // differ from the table in use.
    EXPECT_NE(blowfish::initialS[1][0], 0x4B7A70E9u);
}

// ---- key setting ----

TEST(BlowfishKey, EqualFingerprintsForEquivalentKeys) {
    struct Case {
        const char *why;
        std::vector<QString> keys;
        QString alone;
    };
    const QString first72 = repeatedChar(72, u'q');
    // Only the first 72 key bytes count, and a shorter key repeats to fill 72 bytes. So "abc" keys
    // like "abc" written 24 times, and re-keying replaces the earlier key's tables instead of
    // adding to them.
    const Case cases[] = {
        {"same key twice", {"Beta", "Beta"}, "Beta"},
        {"A then B equals B alone", {"Alfa", "Beta"}, "Beta"},
        {"back to a key used before", {"Alfa", "Beta", "Alfa"}, "Alfa"},
        {"characters after the 72nd have no effect", {first72 + "X"}, first72 + "Y"},
        {"73 characters key like their first 72", {first72 + "X"}, first72},
        {"a one-character key is that byte 72 times", {"x"}, repeatedChar(72, u'x')},
        {"a key repeats to fill 72 bytes", {"abc"}, QString("abc").repeated(24)},
    };
    for (const auto &c : cases) {
        // The used object takes every key in the case one after another, while fresh takes only
        // the final equivalent key.
        clsCrypBlowfish used;
        for (const QString &k : c.keys)
            used.Key(k);
        clsCrypBlowfish fresh;
        fresh.Key(c.alone);
        // tablesFingerprint enciphers a 40-byte frame under a fixed head. Equal output means equal
        // tables.
        EXPECT_EQ(tablesFingerprint(used), tablesFingerprint(fresh)) << c.why;
    }
}

TEST(BlowfishKey, DifferentFingerprintsForDifferentKeys) {
    struct Case {
        const char *why;
        QString a, b;
    };
    // Seventy-one equal characters put the differing character at position 72, the last one that
    // still counts.
    const QString first71 = repeatedChar(71, u'q');
    const Case cases[] = {
        {"case matters", "Chave", "chave"},
        {"the 72nd character counts", first71 + "X", first71 + "Y"},
        {"a longer key is another key", "abc", "abcd"},
        {"code 0 characters count", QString("a") + QChar(0), "a"},
    };
    for (const auto &c : cases) {
        clsCrypBlowfish a, b;
        a.Key(c.a);
        b.Key(c.b);
        EXPECT_NE(tablesFingerprint(a), tablesFingerprint(b)) << c.why;
    }
    // The unkeyed object still uses the initial tables, so a fingerprint of them shows that any
    // key changes the tables.
    clsCrypBlowfish keyed, unkeyed;
    keyed.Key("x");
    EXPECT_NE(tablesFingerprint(keyed), tablesFingerprint(unkeyed)) << "a key changes the initial tables";
}

// An empty key on an object that was never keyed must neither throw nor touch the initial tables.
TEST(BlowfishKey, EmptyKeyOnANewObjectDoesNothing) {
    clsCrypBlowfish cipher, untouched;
    EXPECT_NO_THROW(cipher.Key(QString()));
    EXPECT_EQ(tablesFingerprint(cipher), tablesFingerprint(untouched));
    // Both objects must also give the same first frame block for a zero head.
    EXPECT_EQ(encipherBlock(cipher, QByteArray(8, '\0')), encipherBlock(untouched, QByteArray(8, '\0')));
}

// One block under the initial tables, written the textbook way (16 rounds, a swap after
// each, the last swap undone), independent of the class's two-rounds-at-a-time loop.
QByteArray encipherWithInitialTables(const QByteArray &block) {
    const auto &P = blowfish::initialP;
    const auto &S = blowfish::initialS;
    // Table lookups use the four bytes of x from high to low. The additions wrap modulo 2^32
    // through uint32 arithmetic, which the class's round function must match.
    const auto f = [&](std::uint32_t x) {
        return ((S[0][x >> 24] + S[1][(x >> 16) & 0xFF]) ^ S[2][(x >> 8) & 0xFF]) + S[3][x & 0xFF];
    };
    const auto *b = reinterpret_cast<const uchar *>(block.constData());
    // The two halves are read big-endian from the block and written back big-endian below, so the
    // hex of the result lines up with the class's block output.
    std::uint32_t l = qFromBigEndian<std::uint32_t>(b), r = qFromBigEndian<std::uint32_t>(b + 4);
    for (int i = 0; i < 16; ++i) {
        l ^= P[i];
        r ^= f(l);
        std::swap(l, r);
    }
    // The loop swaps after all 16 rounds, so one more swap undoes the last one before the output
    // whitening.
    std::swap(l, r);
    // The final whitening puts P[16] into the right half and P[17] into the left half.
    r ^= P[16];
    l ^= P[17];
    QByteArray out(8, '\0');
    qToBigEndian(l, out.data());
    qToBigEndian(r, out.data() + 4);
    return out;
}

TEST(BlowfishKey, ANewObjectWorksWithTheInitialTablesAsTheyAre) {
    // The blocks are all zeros, all 0xFF, and a block with a different byte in each position.
    const QByteArray blocks[] = {QByteArray(8, '\0'), QByteArray(8, '\xFF'), fromHexText("0123456789ABCDEF")};
    clsCrypBlowfish neverKeyed, emptyKeyed;
    EXPECT_NO_THROW(emptyKeyed.Key(QString())) << "an empty key on a new object does nothing";
    for (const QByteArray &block : blocks) {
        const QByteArray expected = encipherWithInitialTables(block);
        EXPECT_EQ(toHexText(encipherBlock(neverKeyed, block)), toHexText(expected)) << toHexText(block).data();
        EXPECT_EQ(toHexText(encipherBlock(emptyKeyed, block)), toHexText(expected)) << toHexText(block).data();
        // Deciphering the reference output on the unkeyed object must return the block, so both
        // directions use the untouched tables.
        EXPECT_EQ(decipherBlock(neverKeyed, expected), block) << toHexText(block).data();
    }
    // Members given an empty key argument keep the unkeyed tables too.
    QByteArray frame("dados");
    // A zero head makes the first frame block E(zero block), which can be compared with the
    // reference function.
    neverKeyed.setFixedHead(std::array<std::uint32_t, 2>{0, 0});
    neverKeyed.EncryptByte(frame, QString());
    EXPECT_EQ(toHexText(frame.left(8)), toHexText(encipherWithInitialTables(QByteArray(8, '\0'))));
}

// An empty key after a real key throws Error with the SubscriptOutOfRange number. The tables
// already set by the earlier key survive.
TEST(BlowfishKey, EmptyKeyAfterAKeyFailsWithError9AndKeepsTheTables) {
    clsCrypBlowfish cipher, reference;
    cipher.Key("Segredo");
    reference.Key("Segredo");
    try {
        cipher.Key(QString());
        FAIL() << "an empty key after a key must fail";
    } catch (const Error &e) {
        EXPECT_EQ(e.number(), errors::SubscriptOutOfRange);
    }
    EXPECT_EQ(tablesFingerprint(cipher), tablesFingerprint(reference));
    // The key text is now empty: a second empty key is the same text and does nothing,
    // and members with an empty key argument still use the tables of "Segredo".
    EXPECT_NO_THROW(cipher.Key(QString()));
    EXPECT_EQ(tablesFingerprint(cipher), tablesFingerprint(reference));
    // The reference object encrypts with an empty key argument, so its "Segredo" tables are used.
    // The failed object must still decipher the frame.
    QString frame = reference.EncryptString("ainda cifrado", QString(), true);
    EXPECT_EQ(cipher.DecryptString(frame, QString(), true), "ainda cifrado");
    EXPECT_TRUE(cipher.lastFrameOk());
    // Giving the old key again keys it again, to the same tables.
    cipher.Key("Segredo");
    EXPECT_EQ(tablesFingerprint(cipher), tablesFingerprint(reference));
}

TEST(BlowfishKey, KeyArgumentsOfMembersKeyTheObjectAndAnEmptyOneKeepsTheKey) {
    clsCrypBlowfish viaArgument, viaProperty;
    viaProperty.Key("Chave");
    QByteArray bytes("x");
    // A key argument keys the object just as Key() does, and the key stays after the call.
    viaArgument.EncryptByte(bytes, "Chave");
    EXPECT_EQ(tablesFingerprint(viaArgument), tablesFingerprint(viaProperty));

    QString frame = viaArgument.EncryptString("texto");
    // An empty key argument keeps the key given earlier, so "Chave" still deciphers the frame.
    EXPECT_EQ(viaArgument.DecryptString(frame, QString()), "texto");
    clsCrypBlowfish other;
    other.Key("Outra");
    // A key argument replaces "Outra" for this call, so another object can read the frame.
    EXPECT_EQ(other.DecryptString(frame, "Chave"), "texto");
}

} // namespace
