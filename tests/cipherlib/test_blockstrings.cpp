// Rijndael and Serpent: string members of their own framing, and Rijndael's files.

#include "familysupport.h"

#include "cipherlib/clsCrypRijndael.h"
#include "cipherlib/clsCrypSerpent.h"
#include "cipherlib/rijndaelcore.h"
#include "platform/ansi.h"
#include "platform/error.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

using namespace zp;
using namespace zp::test;

namespace {

// The expected digits equal the core test's row for a zero 256-bit block and key, so an empty text
// under an empty key text reaches the core as all zeros.
TEST(RijndaelClass, PublishedVectorThroughTheStringMember) {
    clsCrypRijndael cipher;
    // An empty text is the block of the prefix 0 and 28 zero bytes: all zero under the zero key.
    EXPECT_EQ(cipher.EncryptString("", "", true),
              QString("C6227E7740B7E53B5CB77865278EAB0726F62366D9AABAD908936123A1FC8AF3"));
}

TEST(RijndaelClass, FramingAndKeys) {
    clsCrypRijndael cipher;
    // The frame is a 4-byte count plus two bytes per character, rounded up to 32-byte blocks and
    // written as two hex digits per byte: 14 characters give 4 + 28 = 32 bytes, 64 digits; 15 give
    // 34 bytes, two blocks, 128 digits.
    EXPECT_EQ(cipher.EncryptString(QString(14, 'a'), "k", true).size(), 64) << "28 bytes fill one block";
    EXPECT_EQ(cipher.EncryptString(QString(15, 'a'), "k", true).size(), 128) << "30 bytes need two";
    EXPECT_EQ(cipher.EncryptString("igual", "k", true), cipher.EncryptString("igual", "k", true));
    // Only the first 16 characters of the key text count, and a shorter key is filled with zeros,
    // so an empty key and three NUL characters agree on the next line.
    EXPECT_EQ(cipher.EncryptString("t", QString(16, 'k'), true),
              cipher.EncryptString("t", QString(16, 'k') + "x", true));
    EXPECT_EQ(cipher.EncryptString("t", "", true), cipher.EncryptString("t", QString(3, QChar(0)), true));
    EXPECT_NE(cipher.EncryptString("t", "a", true), cipher.EncryptString("t", "b", true));

    const QString text = QString::fromUtf8("Olá, € e \u4E2D: códigos de 16 bits");
    QString hex = cipher.EncryptString(text, "chave", true);
    EXPECT_EQ(cipher.DecryptString(hex, "chave", true), text);
    EXPECT_TRUE(cipher.lastFrameOk());
    // With false the result is not hex, yet the decipher call below still takes it and rewrites
    // it.
    QString raw = cipher.EncryptString(text, "chave", false);
    const QString rawBefore = raw;
    EXPECT_EQ(cipher.DecryptString(raw, "chave", false), text);
    EXPECT_EQ(raw.size(), 2 * rawBefore.size()) << "the caller's text now holds its hex form";
}

TEST(RijndaelClass, MalformedHexRaisesAndShortTextsGiveNothing) {
    clsCrypRijndael cipher;
    struct Case {
        QString hex;
        int error;
    };
    // An empty or odd-length text is out of range; a non-hex digit in either place of the first
    // pair is a type mismatch.
    const Case cases[] = {{"", errors::SubscriptOutOfRange},
                          {"ABC", errors::SubscriptOutOfRange},
                          {"0G", errors::TypeMismatch},
                          {"G0AB", errors::TypeMismatch}};
    for (const auto &c : cases) {
        // A copy, since DecryptString may write into the string it is given.
        QString text = c.hex;
        try {
            cipher.DecryptString(text, "k", true);
            ADD_FAILURE() << "no error for " << c.hex.toStdString();
        } catch (const Error &e) {
            EXPECT_EQ(e.number(), c.error) << c.hex.toStdString();
        }
    }
    // 62 digits are 31 bytes, one short of a 32-byte block: the result is empty and lastFrameOk
    // false, with no exception.
    QString shortText(62, 'A');
    EXPECT_TRUE(cipher.DecryptString(shortText, "k", true).isEmpty());
    EXPECT_FALSE(cipher.lastFrameOk());
    QString wrong = cipher.EncryptString("segredo", "certa", true);
    // A wrong key neither throws nor gives back the text; only inequality is checked.
    const QString result = cipher.DecryptString(wrong, "errada", true);
    EXPECT_NE(result, QString("segredo"));
}

TEST(RijndaelClass, AnOddDecipheredByteCountEndsInACharacterOfThatByte) {
    // A frame whose prefix says 3 bytes, made with the block core under the zero key:
    // one character and a lone byte.
    QByteArray frame = QByteArray::fromHex("03000000") + QByteArray("a\0Z", 3);
    // Pads to one 32-byte block: 4 count bytes, 3 data bytes and 25 zeros.
    frame.append(32 - frame.size(), '\0');
    rijndael::Core core;
    const uchar zeroKey[32] = {};
    // Block and key of 8 words each, as the class uses, with the zero key that an empty key text
    // maps to.
    core.ScheduleKey(8, 8, zeroKey);
    core.EncryptBlock(reinterpret_cast<uchar *>(frame.data()));
    QString hex = QString::fromLatin1(frame.toHex().toUpper());
    clsCrypRijndael cipher;
    // The first two bytes make the character 'a' and the lone third byte becomes a character of
    // its own value, 'Z'.
    EXPECT_EQ(cipher.DecryptString(hex, "", true), QString("a") + QChar(u'Z'));
    EXPECT_TRUE(cipher.lastFrameOk());
}

TEST(RijndaelClass, Files) {
    TempFolder folder;
    clsCrypRijndael cipher;
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    folder.write("all.bin", all);
    ASSERT_TRUE(cipher.EncryptFile(folder.file("all.bin"), folder.file("all.rj"), false, "chave"));
    // 2 × 256 + 4 = 516 bytes rounded up to a multiple of 32 gives 544.
    EXPECT_EQ(folder.read("all.rj").size(), (2 * 256 + 4 + 31) / 32 * 32);
    ASSERT_TRUE(cipher.DecryptFile(folder.file("all.rj"), folder.file("back.bin"), false, "chave"));
    EXPECT_EQ(folder.read("back.bin"), all);

    folder.write("empty.txt", QByteArray());
    ASSERT_TRUE(cipher.EncryptFile(folder.file("empty.txt"), folder.file("empty.rj"), false, "chave"));
    // Even an empty file gets a full 32-byte block holding its count.
    EXPECT_EQ(folder.read("empty.rj").size(), 32);
    ASSERT_TRUE(cipher.DecryptFile(folder.file("empty.rj"), folder.file("empty.back"), false, "chave"));
    EXPECT_TRUE(folder.read("empty.back").isEmpty());
    EXPECT_FALSE(cipher.DecryptFile(folder.file("empty.txt"), folder.file("x"), false, "chave"))
        << "an empty text cannot be deciphered";

    folder.write("old", "old output");
    // With false as the third argument an existing output file makes the call fail, and its
    // content is left unchanged.
    EXPECT_FALSE(cipher.EncryptFile(folder.file("all.bin"), folder.file("old"), false, "chave"));
    EXPECT_EQ(folder.read("old"), QByteArray("old output"));
    // A missing input fails even with true as the third argument.
    EXPECT_FALSE(cipher.EncryptFile(folder.file("missing"), folder.file("new"), true, "chave"));
}

// ---- Serpent ----

TEST(SerpentClass, ZeroKeyAndEmptyText) {
    clsCrypSerpent cipher;
    cipher.setYieldHook({});
    QString hex = cipher.EncryptString("", "", true);
    EXPECT_EQ(hex, QString("454910895019180498D98DF949672BA8"));
    // Serpent frames carry no count: the empty text was padded to one 16-byte zero block, and
    // those 16 zeros come back as NUL characters.
    EXPECT_EQ(cipher.DecryptString(hex, "", true), QString(16, QChar(0)));
    EXPECT_EQ(hex, ansi::toUnicode(QByteArray::fromHex("454910895019180498D98DF949672BA8")))
        << "the caller's text holds the decoded characters";
    QString empty;
    // An empty text gives an empty result here, where Rijndael raises an error.
    EXPECT_TRUE(cipher.DecryptString(empty, "k", true).isEmpty());
}

TEST(SerpentClass, BlocksKeysAndRoundTrips) {
    clsCrypSerpent cipher;
    cipher.setYieldHook({});
    // One byte per character and 16-byte blocks: 16 characters give 32 digits, 17 give two blocks,
    // 64 digits.
    EXPECT_EQ(cipher.EncryptString(QString(16, 's'), "k", true).size(), 32);
    EXPECT_EQ(cipher.EncryptString(QString(17, 's'), "k", true).size(), 64);
    const QString twice = cipher.EncryptString(QString(32, 'e'), "k", true);
    EXPECT_EQ(twice.left(32), twice.mid(32)) << "ECB: equal blocks, equal cipher blocks";
    // Only the first 32 characters of the key text count, and a shorter key is filled with NULs,
    // as the next check shows.
    EXPECT_EQ(cipher.EncryptString("t", QString(32, 'k'), true),
              cipher.EncryptString("t", QString(32, 'k') + "x", true));
    EXPECT_EQ(cipher.EncryptString("t", "k", true),
              cipher.EncryptString("t", QString("k") + QString(31, QChar(0)), true));
    for (bool inHex : {true, false}) {
        QString c = cipher.EncryptString("dezassete letras!", "chave", inHex);
        // 17 characters were padded to 32, so 15 NULs come back after the text.
        EXPECT_EQ(cipher.DecryptString(c, "chave", inHex), QString("dezassete letras!") + QString(15, QChar(0)));
    }
}

TEST(SerpentClass, AShortLastBlockReadsNothingPastTheText) {
    clsCrypSerpent cipher;
    cipher.setYieldHook({});
    for (int n : {1, 15, 17, 31}) {
        QString text(n, 'c');
        // Raw texts whose length is not a multiple of 16 come back at the same length with
        // lastFrameOk false.
        const QString out = cipher.DecryptString(text, "k", false);
        EXPECT_EQ(out.size(), n);
        EXPECT_FALSE(cipher.lastFrameOk());
    }
    // The short block takes its missing bytes from the previous cipher block.
    QString full = cipher.EncryptString(QString(32, 'z'), "k", false);
    // 20 characters are one whole block plus a 4-byte tail; the whole block deciphers back to
    // 'z's.
    QString cut = full.left(20);
    const QString out = cipher.DecryptString(cut, "k", false);
    EXPECT_EQ(out.left(16), QString(16, 'z'));
    EXPECT_EQ(out.size(), 20);
}

TEST(SerpentClass, ProgressTable) {
    struct Case {
        int blocks;
        std::vector<int> encrypt, decrypt;
    };
    // Encrypt reports each block but the last at about i·100/n and the last at 100; decrypt
    // reports every block the same way, ending at (n−1)·100/n. Halves go to the even number: 12.5
    // gives 12, 37.5 gives 38, 87.5 gives 88.
    const Case cases[] = {
        {1, {100}, {0}},
        {2, {0, 100}, {0, 50}},
        {3, {0, 33, 100}, {0, 33, 67}},
        {8, {0, 12, 25, 38, 50, 62, 75, 100}, {0, 12, 25, 38, 50, 62, 75, 88}},
    };
    for (const auto &c : cases) {
        clsCrypSerpent cipher;
        int yields = 0;
        cipher.setYieldHook([&] { ++yields; });
        ProgressLog log(cipher);
        QString hex = cipher.EncryptString(QString(16 * c.blocks, 'p'), "k", true);
        EXPECT_EQ(log.events, c.encrypt) << c.blocks;
        log.events.clear();
        cipher.DecryptString(hex, "k", true);
        EXPECT_EQ(log.events, c.decrypt) << c.blocks;
        // One yield per block each way; 16·n characters fill n blocks exactly, with no extra
        // padding block.
        EXPECT_EQ(yields, 2 * c.blocks);
    }
}

TEST(SerpentClass, ACallFromTheYieldCannotDisturbTheRunningOne) {
    clsCrypSerpent cipher;
    clsCrypSerpent reference;
    reference.setYieldHook({});
    const QString text(64, 'r');
    const QString expected = reference.EncryptString(text, "chave de fora", true);
    // inside keeps the nested call's own yields from nesting again, so only one level of re-entry
    // happens.
    bool inside = false;
    cipher.setYieldHook([&] {
        if (inside)
            return;
        inside = true;
        cipher.EncryptString("outro texto", "outra chave", true);
        inside = false;
    });
    // The outer result must match an untouched object's even though the nested call rekeyed the
    // same object midway.
    EXPECT_EQ(cipher.EncryptString(text, "chave de fora", true), expected);
}

} // namespace
