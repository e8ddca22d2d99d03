// Cipher frame, CBC chaining, hex text form, failures and Progress of the message-content cipher.

#include "cipher/clsCrypBlowfish.h"
#include "cipherhelpers.h"
#include "platform/ansi.h"

#include <QRegularExpression>
#include <algorithm>
#include <gtest/gtest.h>
#include <set>

using namespace zp;
using namespace zp::test;

namespace {

// The zero key is eight code-0 characters, matching the ZeroKeyZeroBlock block vector.
const QString zeroKey = repeatedChar(8, 0x00);
constexpr std::array<std::uint32_t, 2> zeroHead{0, 0};

// This builds the plain frame a decipherment should give. It holds two little-endian head words, a
// little-endian 32-bit data size, the data, then zero bytes up to a multiple of 8. For example,
// "abc" gives 12+3 = 15 bytes plus one zero byte, 16 in all.
QByteArray plainFrame(std::uint32_t h1, std::uint32_t h2, const QByteArray &data) {
    QByteArray frame(12, '\0');
    qToLittleEndian(h1, frame.data());
    qToLittleEndian(h2, frame.data() + 4);
    qToLittleEndian(std::uint32_t(data.size()), frame.data() + 8);
    frame += data;
    while (frame.size() % 8 != 0)
        frame += '\0';
    return frame;
}

// ---- known answers ----

struct FrameVector {
    const char *name;
    const char *text;
    const char *hex;
};

// Both frames start with the zero-key cipher block of the block vectors, because the zero head
// makes the first plain block zero. They differ from the second block on, where size and data
// differ.
const FrameVector frameVectors[] = {
    {"Abc", "abc", "4E7B75FEE2CAFBD8BCF6A01C2792C358"},
    {"EmptyText", "", "4E7B75FEE2CAFBD8CFA8B186FED65D97"},
};

class FrameKnownAnswer : public ::testing::TestWithParam<FrameVector> {};

TEST_P(FrameKnownAnswer, EncryptZeroKeyZeroHead) {
    clsCrypBlowfish cipher;
    cipher.setFixedHead(zeroHead);
    // true selects the hex text form, two digits per frame byte.
    EXPECT_EQ(cipher.EncryptString(GetParam().text, zeroKey, true), QString(GetParam().hex));
}

TEST_P(FrameKnownAnswer, EncryptTakingTheTextGivesTheSameHexAndReleasesIt) {
    clsCrypBlowfish cipher;
    cipher.setFixedHead(zeroHead);
    QString text = GetParam().text;
    // The rvalue member must give the same hex, and it takes the string's storage.
    EXPECT_EQ(cipher.EncryptStringToHex(std::move(text), zeroKey), QString(GetParam().hex));
    EXPECT_TRUE(text.isNull()) << "the text is released once its bytes are taken";
}

TEST_P(FrameKnownAnswer, DecryptZeroKey) {
    clsCrypBlowfish cipher;
    QString text = GetParam().hex;
    // The text is passed by reference, and the hex form replaces it with the decoded frame. The
    // check below relies on this.
    EXPECT_EQ(cipher.DecryptString(text, zeroKey, true), QString(GetParam().text));
    EXPECT_TRUE(cipher.lastFrameOk());
    // The caller's text now holds the decoded frame, one character per byte.
    EXPECT_EQ(text, ansi::toUnicode(fromHexText(GetParam().hex)));
}

TEST_P(FrameKnownAnswer, DecryptLowerCaseHex) {
    clsCrypBlowfish cipher;
    QString text = QString(GetParam().hex).toLower();
    // The hex reader accepts lower-case digits, so the text need not be as it was written.
    EXPECT_EQ(cipher.DecryptString(text, zeroKey, true), QString(GetParam().text));
}

INSTANTIATE_TEST_SUITE_P(Blowfish, FrameKnownAnswer, ::testing::ValuesIn(frameVectors),
                         [](const auto &info) { return std::string(info.param.name); });

// Fourteen data bytes give 12+14 = 26, rounded up to 32. The head word 0x7FFFFFFF is the largest
// allowed, so the layout is checked at its limit.
TEST(BlowfishFrame, LayoutHeadSizeDataAndZeroFill) {
    // A frame followed by one extra block fails the size check and is left deciphered whole.
    clsCrypBlowfish cipher;
    cipher.Key("Chave de teste");
    const QByteArray data("dados de teste");
    QByteArray frame = data;
    cipher.setFixedHead(std::array<std::uint32_t, 2>{0x11223344u, 0x7FFFFFFFu});
    cipher.EncryptByte(frame);
    ASSERT_EQ(frame.size(), 32);
    // An extra block makes 40 bytes. Since 40 - 14 = 26 is above 19, the size check fails, and the
    // extended array is left fully deciphered instead of cut down.
    QByteArray extended = frame + QByteArray(8, '\x5A');
    cipher.DecryptByte(extended);
    EXPECT_FALSE(cipher.lastFrameOk());
    EXPECT_EQ(toHexText(extended.left(32)), toHexText(plainFrame(0x11223344u, 0x7FFFFFFFu, data)));
}

TEST(BlowfishFrame, SizesAtTheBoundaries) {
    struct Case {
        int dataLength, frameLength;
    };
    // The frame length is (data + 12) rounded up to 8. For example, 4 gives 16 but 5 gives 17 and
    // so 24, and 1021 gives 1033 and so 1040.
    const Case cases[] = {{0, 16},  {4, 16},  {5, 24},      {12, 24},    {13, 32},
                          {20, 32}, {21, 40}, {1020, 1032}, {1021, 1040}};
    // One object is reused for every case, so an earlier frame must not affect the length of a
    // later one.
    clsCrypBlowfish cipher;
    for (const auto &c : cases) {
        QByteArray bytes(c.dataLength, 'x');
        cipher.EncryptByte(bytes);
        EXPECT_EQ(bytes.size(), c.frameLength) << c.dataLength;
        // The hex form is two characters per frame byte, while the plain form below is one
        // character per byte.
        EXPECT_EQ(cipher.EncryptString(QString(c.dataLength, 'y'), QString(), true).size(), 2 * c.frameLength);
        EXPECT_EQ(cipher.EncryptString(QString(c.dataLength, 'y')).size(), c.frameLength);
    }
}

TEST(BlowfishFrame, HexOutputIsUpperCaseDigitsOnly) {
    clsCrypBlowfish cipher;
    const QString hex = cipher.EncryptString(QString::fromUtf8("Encomenda nº 1 — ação"), "k", true);
    // Groups of exactly 16 digits mean the hex covers whole 8-byte blocks, in upper case only.
    EXPECT_TRUE(QRegularExpression("^([0-9A-F]{16})+$").match(hex).hasMatch()) << hex.toStdString();
}

TEST(BlowfishFrame, HexFormIsTheFrameBytesTwoDigitsEach) {
    // Sizes around the internal chunk and buffer steps.
    for (int length : {1, 500, 1012, 1013, 1024, 2036, 5000}) {
        QString text;
        for (int i = 0; i < length; ++i)
            text += QChar(0x20 + (i * 7) % 0x5F);
        clsCrypBlowfish cipher;
        // A fixed head makes both calls produce the same frame, so the hex and plain forms can be
        // compared byte for byte. For example, 1012 data bytes give exactly 1024 frame bytes, and
        // 2036 give 2048.
        cipher.setFixedHead(std::array<std::uint32_t, 2>{7, 9});
        const QString plainForm = cipher.EncryptString(text, "k");
        QString hexForm = cipher.EncryptString(text, "k", true);
        EXPECT_EQ(hexForm.toLatin1(), toHexText(ansi::fromUnicode(plainForm))) << length;
        EXPECT_EQ(cipher.DecryptString(hexForm, "k", true), text) << length;
        // After DecryptString, hexForm holds the decoded frame, which is the plain form's text.
        EXPECT_EQ(hexForm, plainForm) << "the caller's text holds the decoded frame";
    }
}

TEST(BlowfishFrame, RoundTripAllByteValuesAndLengths0To40) {
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    clsCrypBlowfish cipher;
    cipher.Key("Frase de ida e volta");
    for (int length = 0; length <= 40; ++length) {
        // Starts 0, 41, …, 246 are read from all+all, so slices near the end wrap past byte 255
        // back to 0.
        for (int start = 0; start < 256; start += 41) {
            const QByteArray data = (all + all).mid(start, length);
            QByteArray bytes = data;
            cipher.EncryptByte(bytes);
            cipher.DecryptByte(bytes);
            EXPECT_EQ(bytes, data) << length << "@" << start;
            EXPECT_TRUE(cipher.lastFrameOk());
        }
    }
    // Every byte value through the text members, plain and hex.
    const QString text = ansi::toUnicode(all);
    QString frameText = cipher.EncryptString(text);
    EXPECT_EQ(cipher.DecryptString(frameText), text);
    QString hex = cipher.EncryptString(text, QString(), true);
    EXPECT_EQ(cipher.DecryptString(hex, QString(), true), text);
    QByteArray bytes = all;
    cipher.EncryptByte(bytes);
    cipher.DecryptByte(bytes);
    EXPECT_EQ(bytes, all);
}

TEST(BlowfishFrame, HeadWordsAreWholeNumbersFrom0To2147483647) {
    // The first plain block of a frame is its two head words (the chaining value is zero).
    clsCrypBlowfish cipher;
    cipher.Key("k");
    std::set<QByteArray> heads;
    for (int i = 0; i < 200; ++i) {
        QByteArray frame("x");
        cipher.EncryptByte(frame);
        // With a zero chaining value, deciphering the first block alone gives the two head words
        // back.
        const QByteArray head = decipherBlock(cipher, frame.left(8));
        EXPECT_EQ(uchar(head[3]) & 0x80, 0) << "head word 1, little-endian: its top byte is the fourth";
        EXPECT_EQ(uchar(head[7]) & 0x80, 0) << "head word 2";
        heads.insert(head);
    }
    // All 200 heads must differ, so a head is not reused from frame to frame.
    EXPECT_EQ(heads.size(), 200u);
}

TEST(BlowfishFrame, SameTextTwiceGivesDifferentFramesThatBothDecipher) {
    clsCrypBlowfish cipher;
    const QString a = cipher.EncryptString("igual", "k", true);
    const QString b = cipher.EncryptString("igual", "k", true);
    EXPECT_NE(a, b);
    // Each text is a copy, because the hex form of DecryptString overwrites its argument.
    for (QString text : {a, b})
        EXPECT_EQ(cipher.DecryptString(text, "k", true), "igual");
}

TEST(BlowfishFrame, EmptyDataFrameDeciphersToAnEmptyArray) {
    clsCrypBlowfish cipher;
    QByteArray bytes;
    // The key argument keys the object, so the DecryptByte call without a key below uses "k".
    cipher.EncryptByte(bytes, "k");
    ProgressLog log(cipher);
    cipher.DecryptByte(bytes);
    EXPECT_TRUE(bytes.isEmpty());
    EXPECT_TRUE(cipher.lastFrameOk());
    // A 16-byte frame raises 0 and 50 at its two blocks and 100 once the frame check passes.
    EXPECT_EQ(log.events, (std::vector<int>{0, 50, 100}));
}

TEST(BlowfishFrame, PlainTextFormLeavesTheCallersTextAlone) {
    clsCrypBlowfish cipher;
    QString frame = cipher.EncryptString("abc", "k");
    const QString before = frame;
    // With the plain text form, the argument is read but not overwritten, unlike the hex form.
    EXPECT_EQ(cipher.DecryptString(frame, "k", false), "abc");
    EXPECT_EQ(frame, before);
}

// ---- hex reader ----

TEST(BlowfishHexReader, LenientCases) {
    struct Case {
        const char *why;
        QString hex;
        QByteArray decoded;
    };
    // Characters are read in pairs. A pair whose first character is not a hex digit gives 0. If
    // only the second is not a digit, the first digit is read alone. A lone last digit is read as
    // one byte. Every case decodes to fewer than 8 bytes, so deciphering leaves them as they are.
    const Case cases[] = {
        {"upper case", "4E7BFF00", QByteArray::fromHex("4E7BFF00")},
        {"lower case", "4e7bff00", QByteArray::fromHex("4E7BFF00")},
        {"mixed case", "aBcD", QByteArray::fromHex("ABCD")},
        {"digit then letter Z reads the digit", "4Z", QByteArray(1, '\x04')},
        {"letter Z then digit gives 0", "Z4", QByteArray(1, '\0')},
        {"odd length: last digit alone", "41424", QByteArray("AB\x04")},
        {"space first gives 0", " 1", QByteArray(1, '\0')},
        {"second character not hex", "F.", QByteArray(1, '\x0F')},
        {"non-ASCII characters", QString::fromUtf8("é1"), QByteArray(1, '\0')},
        {"empty", "", QByteArray()},
    };
    for (const auto &c : cases) {
        clsCrypBlowfish cipher;
        QString text = c.hex;
        cipher.DecryptString(text, QString(), true);
        // ansi::fromUnicode turns the text's one-character-per-byte form back into the decoded
        // bytes.
        EXPECT_EQ(ansi::fromUnicode(text), c.decoded) << c.why;
    }
}

// ---- failures: DecryptByte reports nothing and leaves the array as it stands ----

TEST(BlowfishFailures, EachRowLeavesTheArrayAsDescribed) {
    // The frame of "abc" under the zero key and zero head, and its plain form.
    const QByteArray abcFrame = fromHexText("4E7B75FEE2CAFBD8BCF6A01C2792C358");
    const QByteArray abcPlain = plainFrame(0, 0, "abc");
    QByteArray damaged = abcFrame;
    // Flipping this bit garbles the whole first plain block, so that block is taken from
    // decipherBlock below.
    damaged[2] = char(damaged[2] ^ 0x01); // chained into byte 10: the size descriptor
    clsCrypBlowfish zeroKeyCipher;
    zeroKeyCipher.Key(zeroKey);
    // The first block is D(damaged block) with a zero chaining value. The second is D(c2) xor the
    // damaged c1, so only plain byte 10 flips.
    QByteArray damagedPlain = decipherBlock(zeroKeyCipher, damaged.left(8)) + abcPlain.mid(8, 8);
    damagedPlain[10] = char(damagedPlain[10] ^ 0x01);

    clsCrypBlowfish wrongKeyCipher;
    wrongKeyCipher.Key("outra chave");
    QByteArray wrongKeyPlain = abcFrame;
    for (int o = 0; o < 16; o += 8) {
        // The expected bytes, block by block: D(block) xor previous cipher block.
        QByteArray block = decipherBlock(wrongKeyCipher, abcFrame.mid(o, 8));
        // The first block has a zero chaining value, so only blocks after it are xored with the
        // previous cipher block.
        for (int i = 0; i < 8 && o > 0; ++i)
            block[i] = char(block[i] ^ abcFrame[o - 8 + i]);
        wrongKeyPlain.replace(o, 8, block);
    }

    struct Case {
        const char *why;
        QString key;
        QByteArray in;
        QByteArray expected;
        std::vector<int> progress;
    };
    // Progress is raised at the start of each block as a truncated percent of the array size. For
    // 19 bytes, the block at 8 raises 8*100/19 = 42. No 100 closes a failed frame, and arrays
    // under 8 bytes raise nothing.
    const Case cases[] = {
        {"wrong key: all bytes deciphered, nothing removed", "outra chave", abcFrame, wrongKeyPlain, {0, 50}},
        {"damaged frame: all bytes deciphered", zeroKey, damaged, damagedPlain, {0, 50}},
        {"not a multiple of 8: whole blocks deciphered, tail unchanged",
         zeroKey,
         abcFrame + "xyz",
         abcPlain + "xyz",
         {0, 42}},
        {"shorter than a block: unchanged", zeroKey, QByteArray("12345"), QByteArray("12345"), {}},
        {"one block: deciphered, no room for a size descriptor", zeroKey, abcFrame.left(8), QByteArray(8, '\0'), {0}},
        {"12 bytes: first block deciphered, last 4 unchanged",
         zeroKey,
         abcFrame.left(12),
         QByteArray(8, '\0') + abcFrame.mid(8, 4),
         {0}},
        {"empty: stays empty, no Progress", zeroKey, QByteArray(), QByteArray(), {}},
    };
    for (const auto &c : cases) {
        clsCrypBlowfish cipher;
        cipher.Key(c.key);
        ProgressLog log(cipher);
        QByteArray bytes = c.in;
        EXPECT_NO_THROW(cipher.DecryptByte(bytes)) << c.why;
        // A fresh object per case means lastFrameOk() must report false after each failed row, not
        // keep an older result.
        EXPECT_FALSE(cipher.lastFrameOk()) << c.why;
        EXPECT_EQ(bytes.size(), c.in.size()) << c.why;
        EXPECT_EQ(toHexText(bytes), toHexText(c.expected)) << c.why;
        EXPECT_EQ(log.events, c.progress) << c.why;
    }
}

TEST(BlowfishFailures, SizeDescriptorIsReadUnsignedAndMustLeave12To19Bytes) {
    clsCrypBlowfish cipher;
    cipher.Key("k");
    // Chains any plain frame, block by block, with the cipher's own block function.
    const auto encipherFrame = [&](const QByteArray &plain) {
        QByteArray out;
        QByteArray previous(8, '\0');
        for (int o = 0; o < plain.size(); o += 8) {
            QByteArray block = plain.mid(o, 8);
            for (int i = 0; i < 8; ++i)
                block[i] = char(block[i] ^ previous[i]);
            previous = encipherBlock(cipher, block);
            out += previous;
        }
        return out;
    };
    ProgressLog log(cipher);
    struct Case {
        int frameLength;
        std::uint32_t descriptor;
        bool valid;
    };
    // A frame is valid only if its length minus the descriptor is between 12 and 19. For example,
    // 16-0 = 16 and 24-5 = 19 pass, but 24-4 = 20 and 16-5 = 11 fail.
    const Case cases[] = {
        {16, 0, true},
        {16, 4, true},
        {16, 5, false},
        {16, 0xFFFFFFFDu, false}, // -3 if it were read signed, which would leave 19
        {16, 0xFFFFFFF9u, false},
        {24, 5, true},
        {24, 12, true},
        {24, 4, false},
        {24, 13, false},
        {32, 13, true},
        {32, 20, true},
        {32, 21, false},
    };
    for (const auto &c : cases) {
        QByteArray plain(c.frameLength, '\0');
        // The data bytes at offsets 12 and up are 'a'+i. They are distinct, so a wrong cut would
        // show in the hex.
        for (int i = 12; i < c.frameLength; ++i)
            plain[i] = char('a' + i);
        // Both head words are below 0x80000000, like the heads EncryptByte draws.
        qToLittleEndian(std::uint32_t(0x12345678u), plain.data());
        qToLittleEndian(std::uint32_t(0x0BCDEF01u), plain.data() + 4);
        qToLittleEndian(c.descriptor, plain.data() + 8);
        QByteArray bytes = encipherFrame(plain);
        log.events.clear();
        cipher.DecryptByte(bytes);
        EXPECT_EQ(cipher.lastFrameOk(), c.valid) << c.frameLength << " / " << c.descriptor;
        // A valid frame is cut to exactly descriptor bytes from offset 12. An invalid one is left
        // as the whole deciphered frame.
        EXPECT_EQ(toHexText(bytes), toHexText(c.valid ? plain.mid(12, int(c.descriptor)) : plain))
            << c.frameLength << " / " << c.descriptor;
        ASSERT_FALSE(log.events.empty());
        // The closing 100 is raised only after a frame passes the check.
        EXPECT_EQ(log.events.back() == 100, c.valid) << c.frameLength << " / " << c.descriptor;
    }
}

TEST(BlowfishFailures, DecryptStringReturnsTheWholeFrameAsTextAfterAFailure) {
    clsCrypBlowfish writer;
    QString hex = writer.EncryptString("conteúdo da mensagem", "chave certa", true);
    clsCrypBlowfish reader;
    // The reader uses a wrong key, so the frame check fails and the whole frame comes back as
    // text.
    const QString result = reader.DecryptString(hex, "chave errada", true);
    EXPECT_FALSE(reader.lastFrameOk());
    EXPECT_EQ(result.size(), hex.size()); // hex was replaced by the decoded frame
    EXPECT_NE(result, QString::fromUtf8("conteúdo da mensagem"));
}

TEST(BlowfishFailures, AFailureAfterASuccessClearsTheFrameCheck) {
    clsCrypBlowfish cipher;
    QString good = cipher.EncryptString("ok", "k", true);
    cipher.DecryptString(good, "k", true);
    EXPECT_TRUE(cipher.lastFrameOk());
    // "00112233" decodes to 4 bytes, less than a block, so this call fails the frame check on an
    // object whose last frame passed.
    QString bad = "00112233";
    cipher.DecryptString(bad, "k", true);
    EXPECT_FALSE(cipher.lastFrameOk());
}

// ---- Progress ----

TEST(BlowfishProgress, SequencesForSmallFrames) {
    struct Case {
        int dataLength;
        std::vector<int> events;
    };
    // The frames are 16, 16, 24, 24 and 64 bytes. Events are block starts as a truncated percent,
    // so 8/24 gives 33 and 8/64 gives 12, followed by 100.
    const Case cases[] = {
        {0, {0, 50, 100}},
        {4, {0, 50, 100}},
        {5, {0, 33, 66, 100}},
        {12, {0, 33, 66, 100}},
        {52, {0, 12, 25, 37, 50, 62, 75, 87, 100}},
    };
    for (const auto &c : cases) {
        clsCrypBlowfish cipher;
        ProgressLog log(cipher);
        QByteArray bytes(c.dataLength, 'p');
        cipher.EncryptByte(bytes, "k");
        EXPECT_EQ(log.events, c.events) << "encrypt " << c.dataLength;
        log.events.clear();
        cipher.DecryptByte(bytes);
        EXPECT_EQ(log.events, c.events) << "decrypt " << c.dataLength;
    }
}

TEST(BlowfishProgress, LargeFramesRaiseAboutOneEventPerPercent) {
    for (int length : {4096, 65536, 100000}) {
        clsCrypBlowfish cipher;
        ProgressLog log(cipher);
        QByteArray bytes(length, 'L');
        cipher.EncryptByte(bytes);
        ASSERT_FALSE(log.events.empty());
        EXPECT_EQ(log.events.front(), 0);
        EXPECT_EQ(log.events.back(), 100);
        EXPECT_TRUE(std::is_sorted(log.events.begin(), log.events.end()));
        EXPECT_EQ(std::adjacent_find(log.events.begin(), log.events.end()), log.events.end()) << "no repeats";
        // Between 95 and 101 events means roughly one per whole percent, with none repeated,
        // whatever the frame size.
        EXPECT_GE(log.events.size(), 95u) << length;
        EXPECT_LE(log.events.size(), 101u) << length;
    }
}

TEST(BlowfishProgress, NextStepRoundsHalvesToTheEvenNeighbour) {
    // 850 bytes (106 whole blocks and 2 left over): after the block at 120 the percent is 14
    // and the next step is 15 / 100 * 850 + 1 = 128.5, which rounds to 128, so the block at
    // 128 raises 15; rounding halves away from zero would wait for 136 and skip to 16.
    clsCrypBlowfish cipher;
    ProgressLog log(cipher);
    QByteArray bytes(850, 'd');
    // 850 bytes of 'd' are no frame, so the call fails. The key argument keys the object before
    // the blocks are deciphered.
    cipher.DecryptByte(bytes, "k");
    EXPECT_FALSE(cipher.lastFrameOk());
    const auto at14 = std::find(log.events.begin(), log.events.end(), 14);
    ASSERT_NE(at14, log.events.end());
    ASSERT_NE(at14 + 1, log.events.end());
    EXPECT_EQ(*(at14 + 1), 15);
    EXPECT_LT(log.events.back(), 100) << "a failed decipherment has no closing 100";
}

TEST(BlowfishProgress, StringMembersRaiseThemToo) {
    clsCrypBlowfish cipher;
    ProgressLog log(cipher);
    QString hex = cipher.EncryptString("abc", "k", true);
    cipher.DecryptString(hex, "k", true);
    // Each three-character text gives a 16-byte frame, so the encrypt and decrypt calls each raise
    // 0, 50 and 100.
    EXPECT_EQ(log.events, (std::vector<int>{0, 50, 100, 0, 50, 100}));
}

} // namespace
