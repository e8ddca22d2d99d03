// The keyless character scrambler and its binary-digit texts.

#include "common/text/scrambler.h"
#include "errornumber.h"
#include "platform/ansi.h"
#include "platform/error.h"

#include <functional>
#include <gtest/gtest.h>

using namespace zp;
using zp::test::errorNumber;

namespace {

// Maps a byte code to its character through ansi::toUnicode, so each check can be written in codes
// 0 to 255 rather than in literal characters.
QString ofCode(int code) { return ansi::toUnicode(QByteArray(1, char(code))); }

} // namespace

TEST(Scrambler, KnownTexts) {
    const QString abc = QStringLiteral("abc");
    const QString scrambled = QString::fromUtf8("éÙÉ");
    EXPECT_EQ(Tessun::Encrypt(abc), scrambled);
    EXPECT_EQ(Tessun::Decrypt(scrambled), abc);
    // Encrypt applied to its own output gives the input back, so Encrypt and Decrypt perform the
    // same mapping.
    EXPECT_EQ(Tessun::Encrypt(scrambled), abc);
    EXPECT_EQ(Tessun::Encrypt(QString()), QString());
    EXPECT_EQ(Tessun::Encrypt(ofCode(0)), ofCode(255));
    EXPECT_EQ(Tessun::Encrypt(ofCode(255)), ofCode(0));
    // "€" is 0x80 and becomes 0xF7 ("÷"); outside Windows-1252 a character
    // counts as "?" (0x3F), which becomes 0x0C.
    EXPECT_EQ(Tessun::Encrypt(QString::fromUtf8("€ж")), QString::fromUtf8("÷") + QChar(12));
}

TEST(Scrambler, EveryCodeByTheFormulaAndBack) {
    int fixed = 0;
    for (int code = 0; code < 256; ++code) {
        // The expected code swaps the two hexadecimal digits and takes each from 15: code 0x12 has
        // h = 1, l = 2 and gives 16 * 13 + 14 = 0xDE.
        const int h = code / 16, l = code % 16;
        const int expected = 16 * (15 - l) + (15 - h);
        const QString once = Tessun::Encrypt(ofCode(code));
        ASSERT_EQ(once, ofCode(expected)) << code;
        EXPECT_EQ(Tessun::Decrypt(once), ofCode(code)) << code;
        // A code maps to itself only when h + l = 15, which happens once for each value of h,
        // hence the count of 16.
        if (expected == code) {
            EXPECT_EQ(h, 15 - l) << code;
            ++fixed;
        }
    }
    EXPECT_EQ(fixed, 16);
    // Stepping by 0x0F from 0x0F to 0xF0 visits exactly those 16 fixed codes.
    for (int code = 0x0F; code <= 0xF0; code += 0x0F)
        EXPECT_EQ(Tessun::Encrypt(ofCode(code)), ofCode(code)) << code;
}

TEST(Scrambler, BinaryTexts) {
    struct {
        int in;
        const char *digits;
        int back;
    } cases[] = {
        {5, "00000101", 0}, {0, "00000000", 0}, {-7, "00000000", -7}, {255, "11111111", 0}, {300, "100101100", 0},
    };
    for (const auto &c : cases) {
        // DecToBin writes back through its argument. Non-negative values end at 0, while a
        // negative one is left as it was and yields only zeros.
        qint16 n = qint16(c.in);
        EXPECT_EQ(Tessun::DecToBin(n), QString::fromLatin1(c.digits)) << c.in;
        EXPECT_EQ(n, c.back) << c.in;
    }

    struct {
        const char *in, *out;
    } inverted[] = {
        {"10110001", "11100100"}, {"00000000", "11111111"}, {"1111000011", "11110000"},
        {"101100", "110100"},     {"1x01", "0010"},         {"", ""},
    };
    // Inputs longer than eight digits come back as eight digits; shorter ones keep their length.
    for (const auto &c : inverted)
        EXPECT_EQ(Tessun::InverteBin(QString::fromLatin1(c.in)), QString::fromLatin1(c.out)) << c.in;
    // A character other than 0 or 1 in the first position comes back as a NUL character.
    EXPECT_EQ(Tessun::InverteBin(QStringLiteral("x1011")), QStringLiteral("0") + QChar(0) + QStringLiteral("010"));

    struct {
        const char *in;
        int value;
    } decimal[] = {
        {"11111111", 255}, {"", 0}, {"1a1", 5}, {"100000000000000", 16384}, {"0111111111111111", 32767},
    };
    // Characters other than 1 count as 0, as "1a1" giving 5 shows. Sixteen digits reach 32767 at
    // most, and setting the top bit overflows.
    for (const auto &c : decimal)
        EXPECT_EQ(Tessun::BinToDec(QString::fromLatin1(c.in)), c.value) << c.in;
    EXPECT_EQ(errorNumber([] { Tessun::BinToDec(QStringLiteral("1000000000000000")); }), errors::Overflow);
    // Only the length is checked here: 32768 zeros overflow although their value is 0.
    EXPECT_EQ(errorNumber([] { Tessun::BinToDec(QString(32768, u'0')); }), errors::Overflow);
    EXPECT_EQ(Tessun::BinToDec(QString(32767, u'0')), 0);
    EXPECT_EQ(errorNumber([] { Tessun::Encrypt(QString(32767, u'a')); }), errors::Overflow);
    EXPECT_EQ(Tessun::Encrypt(QString(32766, u'a')).size(), 32766);
    EXPECT_EQ(errorNumber([] { Tessun::InverteBin(QString(32767, u'0')); }), errors::Overflow);
}
