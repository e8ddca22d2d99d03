// Block cores on bytes, both ways, against published vectors (one row per vector, named
// after its document; values checked with OpenSSL or the document's own algorithm).

#include "cipherlib/descore.h"
#include "cipherlib/gostcore.h"
#include "cipherlib/rc4core.h"
#include "cipherlib/rijndaelcore.h"
#include "cipherlib/serpentcore.h"
#include "cipherlib/skipjackcore.h"
#include "cipherlib/teacore.h"
#include "cipherlib/twofishcore.h"

#include <QByteArray>
#include <QRandomGenerator>
#include <gtest/gtest.h>
#include <set>

using namespace zp;

namespace {

QByteArray hex(const char *h) { return QByteArray::fromHex(h); }
// Upper-case hex so results compare directly with the rows' digits.
QByteArray upper(const QByteArray &b) { return b.toHex().toUpper(); }
const uchar *u(const QByteArray &b) { return reinterpret_cast<const uchar *>(b.constData()); }
// A writable overload for blocks that the cores encipher in place.
uchar *u(QByteArray &b) { return reinterpret_cast<uchar *>(b.data()); }

// One row: a label printed on failure, then key, plain and cipher as hex.
struct Vector {
    const char *source;
    const char *key;
    const char *plain;
    const char *cipher;
};

// Runs a vector both ways through a core made by keyed(key bytes).
template <class Core, class Keyed>
void checkVector(const Vector &v, Keyed keyed) {
    // keyed builds the core from the key bytes; the core is const, so encrypt and decrypt must be
    // const members.
    const Core core = keyed(hex(v.key));
    QByteArray block = hex(v.plain);
    core.encrypt(u(block));
    EXPECT_EQ(upper(block), QByteArray(v.cipher)) << v.source << " encrypt";
    // Deciphering the result must restore the plain block, so each row checks both directions.
    core.decrypt(u(block));
    EXPECT_EQ(upper(block), upper(hex(v.plain))) << v.source << " decrypt";
}

// Every caller passes 8 key bytes, which setKey reads through the pointer.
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
    // For these four keys enciphering is its own inverse: the first pass must change the block,
    // the second must restore it.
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
    const des::Core b = desCore(hex("123456789ABCDEF0")); // each byte's lowest bit changed
    // Equal round keys show that the lowest bit of each key byte is dropped before scheduling.
    EXPECT_EQ(a.roundKeys, b.roundKeys);
}

TEST(Rc4Keystream, Rfc6229) {
    struct Case {
        const char *source;
        const char *key;
        int offset;
        const char *stream;
    };
    const Case cases[] = {
        {"RFC 6229, 40-bit key, offset 0", "0102030405", 0, "B2396305F03DC027CCC3524A0A1118A8"},
        {"RFC 6229, 40-bit key, offset 4096", "0102030405", 4096, "FF25B58995996707E51FBDF08B34D875"},
        {"RFC 6229, 128-bit key, offset 0", "0102030405060708090A0B0C0D0E0F10", 0, "9AC7CC9A609D1EF7B2932899CDE41B97"},
    };
    for (const auto &c : cases) {
        const QByteArray key = hex(c.key);
        // Applying the keystream to zero bytes yields the stream itself, so the 16 bytes at offset
        // are the stream at that position; for 4096 the buffer holds 4112 bytes.
        QByteArray data(c.offset + 16, '\0');
        rc4::State state{};
        rc4::schedule(state, u(key), key.size());
        // The last argument is a callable given a qsizetype, which here does nothing.
        rc4::apply(state, u(data), data.size(), [](qsizetype) {});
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
        // Repeats the key bytes across the 128 cv entries, as the framed kinds' reference does; i
        // % key.size() needs a non-empty key.
        for (int i = 0; i < 128; ++i)
            c.cv[i] = uchar(key[i % key.size()]);
        return c;
    };
    checkVector<skipjack::Core>(
        {"NIST SKIPJACK and KEA, 1998", "00998877665544332211", "33221100DDCCBBAA", "2587CAE27A12D300"}, keyed);
}

TEST(SkipjackCore, FTableEndsAsPublished) {
    EXPECT_EQ(skipjack::F[0], 0xA3);
    EXPECT_EQ(skipjack::F[1], 0xD7);
    EXPECT_EQ(skipjack::F[255], 0x46);
    // Beyond its first, second and last entries, the table's 256 values must all differ.
    EXPECT_EQ(std::set<std::uint8_t>(skipjack::F.begin(), skipjack::F.end()).size(), 256u) << "a permutation";
}

TEST(GostCore, RowsArePermutationsAndTablesJoinThem) {
    for (const auto &row : gost::Rows)
        EXPECT_EQ(std::set<std::uint8_t>(row.begin(), row.end()).size(), 16u);
    const auto &t = gost::tables();
    // A joined table sends the high nibble through the first named row and the low nibble through
    // the second: T76[0xA5] is Rows[7][0xA] × 16 + Rows[6][5].
    EXPECT_EQ(t.T10[0x00], gost::Rows[1][0] * 16 + gost::Rows[0][0]);
    EXPECT_EQ(t.T76[0xA5], gost::Rows[7][0xA] * 16 + gost::Rows[6][0x5]);
}

TEST(GostCore, RoundFunctionSplitsTheSumIntoBytesAndReversesThem) {
    const auto &t = gost::tables();
    const auto rotl11 = [](std::uint32_t y) { return (y << 11) | (y >> 21); };
    struct Case {
        const char *why;
        std::uint32_t w, k;
        std::uint8_t b0, b1, b2, b3;
    };
    const Case cases[] = {
        {"all ones: every byte 255", 0xFFFFFFFFu, 0, 255, 255, 255, 255},
        {"2^31 + 1: b0 = 1, b3 = 128", 0x80000001u, 0, 1, 0, 0, 128},
        {"the sum wraps modulo 2^32", 0xFFFFFFFFu, 2, 1, 0, 0, 0},
    };
    for (const auto &c : cases) {
        // Each byte goes through its table into the opposite place, b0 through T76 into the top
        // byte and b3 through T10 into the bottom; the cast keeps the shift by 24 unsigned and 32
        // bits wide.
        const std::uint32_t y = t.T10[c.b3] | t.T32[c.b2] << 8 | t.T54[c.b1] << 16 | std::uint32_t(t.T76[c.b0]) << 24;
        EXPECT_EQ(gost::Core::RoundFunction(c.w, c.k, t), rotl11(y)) << c.why;
    }
}

TEST(GostCore, DecryptUndoesEncryptForRandomKeysAndBlocks) {
    // A fixed seed makes the 200 random keys and blocks the same on every run.
    QRandomGenerator random(2104);
    for (int n = 0; n < 200; ++n) {
        QByteArray key(32, '\0'), block(8, '\0');
        // 8 words fill the 32-byte key and, on the next line, 2 words fill the 8-byte block.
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
        {"ours: counting key and block", "000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F",
         "0123456789ABCDEF", "6C5FDEA1FAE02B14"},
    };
    for (const auto &v : vectors)
        checkVector<gost::Core>(v, keyed);
}

// ---- Twofish ----

twofish::Core twofishCore(const QByteArray &key) {
    twofish::Core c;
    // The key length passed is the byte count of the given key.
    c.setKey(u(key), int(key.size()));
    return c;
}

TEST(TwofishCore, AuthorsKnownAnswers) {
    const Vector vectors[] = {
        {"Twofish ECB_TBL.TXT, 128-bit key, I=1", "00000000000000000000000000000000",
         "00000000000000000000000000000000", "9F589F5CF6122C32B6BFEC2F2AE8C35A"},
        {"Twofish paper, 192-bit key", "0123456789ABCDEFFEDCBA98765432100011223344556677",
         "00000000000000000000000000000000", "CFD1D2E5A9BE9CDF501F13B892BD2248"},
        {"Twofish paper, 256-bit key", "0123456789ABCDEFFEDCBA987654321000112233445566778899AABBCCDDEEFF",
         "00000000000000000000000000000000", "37527BE0052334B89F0CFCCAE87CFA20"},
    };
    for (const auto &v : vectors)
        checkVector<twofish::Core>(v, twofishCore);
}

TEST(TwofishCore, PermutationsStartAsPublished) {
    const auto &t = twofish::tables();
    // The first four bytes of q0 and q1, then a check that each is a permutation of 256 values.
    EXPECT_EQ(upper(QByteArray(reinterpret_cast<const char *>(t.q0.data()), 4)), QByteArray("A967B3E8"));
    EXPECT_EQ(upper(QByteArray(reinterpret_cast<const char *>(t.q1.data()), 4)), QByteArray("75F3C6F4"));
    EXPECT_EQ(std::set<std::uint8_t>(t.q0.begin(), t.q0.end()).size(), 256u);
    EXPECT_EQ(std::set<std::uint8_t>(t.q1.begin(), t.q1.end()).size(), 256u);
}

TEST(TwofishCore, ShortKeysRoundTripAndDependOnTheirBytesAlone) {
    for (const char *key : {"0102030405060708", "01020304"}) {
        // A core keyed first with another, longer key gives the same answers.
        twofish::Core fresh = twofishCore(hex(key));
        // Rekeying a core first keyed with 32 bytes must leave nothing of that longer key behind.
        twofish::Core reused = twofishCore(hex("FFEEDDCCBBAA99887766554433221100FFEEDDCCBBAA99887766554433221100"));
        reused.setKey(u(hex(key)), int(hex(key).size()));
        QByteArray a = hex("00112233445566778899AABBCCDDEEFF"), b = a;
        fresh.encrypt(u(a));
        reused.encrypt(u(b));
        EXPECT_EQ(a, b) << key;
        fresh.decrypt(u(a));
        EXPECT_EQ(upper(a), QByteArray("00112233445566778899AABBCCDDEEFF")) << key;
    }
    // 4 bytes are the same key as those bytes zero-extended to 8.
    const twofish::Core four = twofishCore(hex("01020304")), eight = twofishCore(hex("0102030400000000"));
    // Equal K shows that 4 key bytes act as those bytes followed by four zeros.
    EXPECT_EQ(four.K, eight.K);
}

// ---- Rijndael ----

TEST(RijndaelCore, PublishedVectors) {
    struct Case {
        const char *source;
        // nb and nk count 32-bit words: 4 and 4 are a 16-byte block and key, 8 and 8 are 32 bytes
        // each, matching the hex lengths.
        int nb, nk;
        const char *key, *plain, *cipher;
    };
    const Case cases[] = {
        {"FIPS-197 C.1, AES-128", 4, 4, "000102030405060708090A0B0C0D0E0F", "00112233445566778899AABBCCDDEEFF",
         "69C4E0D86A7B0430D8CDB78070B4C55A"},
        {"FIPS-197 C.3, AES-256", 4, 8, "000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F",
         "00112233445566778899AABBCCDDEEFF", "8EA2B7CA516745BFEAFC49904B496089"},
        {"Rijndael proposal, 256-bit block and key, zero key and block", 8, 8,
         "0000000000000000000000000000000000000000000000000000000000000000",
         "0000000000000000000000000000000000000000000000000000000000000000",
         "C6227E7740B7E53B5CB77865278EAB0726F62366D9AABAD908936123A1FC8AF3"},
        {"Rijndael proposal, 256-bit block and key", 8, 8,
         "2B7E151628AED2A6ABF7158809CF4F3C762E7160F38B4DA56A784D9045190CFE",
         "3243F6A8885A308D313198A2E03707344A4093822299F31D0082EFA98EC4E6C8",
         "A49406115DFB30A40418AAFA4869B7C6A886FF31602A7DD19C889DC64F7E4E7A"},
    };
    for (const auto &c : cases) {
        rijndael::Core core;
        core.ScheduleKey(c.nb, c.nk, u(hex(c.key)));
        QByteArray block = hex(c.plain);
        core.EncryptBlock(u(block));
        EXPECT_EQ(upper(block), QByteArray(c.cipher)) << c.source;
        core.DecryptBlock(u(block));
        EXPECT_EQ(upper(block), upper(hex(c.plain))) << c.source;
    }
}

TEST(RijndaelCore, TablesAsTheProposalDefinesThem) {
    const auto &t = rijndael::BuildTables();
    // antilog[i] is the i-th power of 3 in the field, so antilog[1] = 3, log[3] = 1, and the
    // powers wrap back to 1 at 255.
    EXPECT_EQ(t.antilog[1], 3);
    EXPECT_EQ(t.antilog[255], 1);
    EXPECT_EQ(t.log[3], 1);
    EXPECT_EQ(t.S[0], 0x63);
    EXPECT_EQ(t.S[0x53], 0xED);
    // Si must undo S for each of the 256 byte values.
    for (int x = 0; x < 256; ++x)
        EXPECT_EQ(t.Si[t.S[x]], x);
}

// ---- Serpent ----

// A NESSIE vector as the class sees it: key, block and result with their 4-byte groups reversed.
QByteArray groupsReversed(const QByteArray &b) {
    // Reverses the order of the 4-byte groups but keeps the bytes inside each, so 8 bytes ABCDEFGH
    // become EFGHABCD; the sizes used here are 16 and 32.
    QByteArray out;
    for (qsizetype o = b.size() - 4; o >= 0; o -= 4)
        out += b.mid(o, 4);
    return out;
}

TEST(SerpentCore, NessieVectorsWithGroupsReversed) {
    struct Case {
        const char *source;
        const char *key, *plain, *cipher;
    };
    const Case cases[] = {
        {"NESSIE Serpent-256 set 1 vector 0", "8000000000000000000000000000000000000000000000000000000000000000",
         "00000000000000000000000000000000", "A223AA1288463C0E2BE38EBD825616C0"},
        {"NESSIE Serpent-256 set 4 vector 0", "000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F",
         "00112233445566778899AABBCCDDEEFF", "2868B7A2D28ECD5E4FDEFAC3C4330074"},
    };
    for (const auto &c : cases) {
        const QByteArray key = groupsReversed(hex(c.key)), plain = groupsReversed(hex(c.plain));
        serpent::Core core;
        // keyWords turns the key bytes into the words ScheduleKey takes; wordsFromBlock and
        // blockFromWords convert a 16-byte block to the core's words and back.
        core.ScheduleKey(serpent::keyWords(u(key)));
        QByteArray block(16, '\0');
        serpent::blockFromWords(core.EncryptBlock(serpent::wordsFromBlock(u(plain))), u(block));
        EXPECT_EQ(upper(block), upper(groupsReversed(hex(c.cipher)))) << c.source;
        QByteArray back(16, '\0');
        serpent::blockFromWords(core.DecryptBlock(serpent::wordsFromBlock(u(block))), u(back));
        EXPECT_EQ(back, plain) << c.source;
    }
}

TEST(SerpentCore, ClassByteOrderFormOfTheVectors) {
    // The same vectors written as the class's own key and block bytes.
    struct Case {
        const char *key, *plain, *cipher;
    };
    // Each row is a published row with groupsReversed already applied; the first key's leading 80
    // byte now sits in the last 4-byte group.
    const Case cases[] = {
        {"0000000000000000000000000000000000000000000000000000000080000000", "00000000000000000000000000000000",
         "825616C02BE38EBD88463C0EA223AA12"},
        {"1C1D1E1F18191A1B14151617101112130C0D0E0F08090A0B0405060700010203", "CCDDEEFF8899AABB4455667700112233",
         "C43300744FDEFAC3D28ECD5E2868B7A2"},
    };
    for (const auto &c : cases) {
        serpent::Core core;
        core.ScheduleKey(serpent::keyWords(u(hex(c.key))));
        QByteArray block(16, '\0');
        serpent::blockFromWords(core.EncryptBlock(serpent::wordsFromBlock(u(hex(c.plain)))), u(block));
        EXPECT_EQ(upper(block), QByteArray(c.cipher)) << c.key;
    }
}

TEST(SerpentCore, InverseSBoxesUndoTheSBoxes) {
    // Four arbitrary words passed through each box and back.
    const serpent::Words x = {0x01234567u, 0x89ABCDEFu, 0xDEADBEEFu, 0x0F1E2D3Cu};
    for (int s = 0; s < 8; ++s) {
        // Each of the 8 boxes must hold 16 distinct values.
        EXPECT_EQ(std::set<std::uint8_t>(serpent::S[s].begin(), serpent::S[s].end()).size(), 16u);
        EXPECT_EQ(serpent::applyInverseSBox(s, serpent::applySBox(s, x)), x) << s;
    }
}

} // namespace
