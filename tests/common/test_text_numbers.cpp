// Currency value type, number-text reading, rounding and fixed-width number texts.

#include "common/text/currency.h"
#include "common/text/numbers.h"
#include "errornumber.h"
#include "platform/error.h"
#include "platform/ui/dialogs.h"

#include <cmath>
#include <gtest/gtest.h>

using zp::Currency;

namespace zp {
// Failure messages show the value as text.
void PrintTo(const Currency &value, std::ostream *os) { *os << value.toText().toStdString(); }
} // namespace zp
namespace Tessun = zp::Tessun;

using zp::test::errorNumber;

namespace {

// This helper parses exact decimal text, and the test fails if the text is rejected. Expected
// values are therefore written as text rather than doubles.
Currency cur(const char *text) {
    bool ok = false;
    const Currency c = Currency::fromText(QString::fromUtf8(text), &ok);
    EXPECT_TRUE(ok) << text;
    return c;
}

} // namespace

// Currency stores ten-thousandths in a qint64, so 1234.5 has raw 12345000. The range is the qint64
// range divided by 10000, and a fifth decimal rounds half to even: 0.00015 gives raw 2. toText and
// CurToSQL write the shortest form, dropping a plus sign and trailing zeros and adding a leading
// 0. The text -922337203685477.58085 rounds to the even 5808, which is exactly the minimum.
TEST(TextCurrency, TextRoundTripsAtTheEdgesOfTheRange) {
    const struct {
        const char *text;
        qint64 raw;
        const char *shortest;
    } cases[] = {
        {"0", 0, "0"},
        {"1234.5", 12345000, "1234.5"},
        {"-0.25", -2500, "-0.25"},
        {"12", 120000, "12"},
        {"1.2345", 12345, "1.2345"},
        {"-3", -30000, "-3"},
        {"+7.10", 71000, "7.1"},
        {".5", 5000, "0.5"},
        {"922337203685477.5807", std::numeric_limits<qint64>::max(), "922337203685477.5807"},
        {"-922337203685477.5808", std::numeric_limits<qint64>::min(), "-922337203685477.5808"},
        {"0.00005", 0, "0"}, // exact half goes to the even digit
        {"0.00015", 2, "0.0002"},
        {"0.000250001", 3, "0.0003"},
        {"-922337203685477.58085", std::numeric_limits<qint64>::min(), "-922337203685477.5808"},
    };
    for (const auto &c : cases) {
        bool ok = false;
        const Currency value = Currency::fromText(QString::fromUtf8(c.text), &ok);
        EXPECT_TRUE(ok) << c.text;
        EXPECT_EQ(value.raw(), c.raw) << c.text;
        EXPECT_EQ(value.toText(), QString::fromUtf8(c.shortest)) << c.text;
        EXPECT_EQ(Tessun::CurToSQL(value), QString::fromUtf8(c.shortest)) << c.text;
    }
    // Rejected texts include those one step above the maximum, those rounding below the minimum,
    // comma groups, two dots and exponents. Each returns Currency() and clears ok.
    for (const char *bad : {"", "abc", "1,234", "1.2.3", "922337203685477.5808", "-922337203685477.58086", "1e3"}) {
        // ok starts true, so the check below sees that it was cleared.
        bool ok = true;
        EXPECT_EQ(Currency::fromText(QString::fromUtf8(bad), &ok), Currency()) << bad;
        EXPECT_FALSE(ok) << bad;
    }
}

TEST(TextCurrency, DoublesConvertByTheirShortestDecimalText) {
    // The double is read as the decimal it prints, so 2.345 becomes exactly 23450, and 0.00015
    // rounds half to even to 2.
    EXPECT_EQ(Currency::fromDouble(2.345).raw(), 23450);
    EXPECT_EQ(Currency::fromDouble(-0.1).raw(), -1000);
    EXPECT_EQ(Currency::fromDouble(0.00005).raw(), 0);
    EXPECT_EQ(Currency::fromDouble(0.00015).raw(), 2);
    EXPECT_DOUBLE_EQ(cur("1234.5678").toDouble(), 1234.5678);
    EXPECT_DOUBLE_EQ(cur("-0.0001").toDouble(), -0.0001);
    // NaN, infinity and magnitudes beyond about 9.22e14 do not fit. tryFromDouble then returns
    // false and leaves out unchanged, while fromDouble raises Overflow.
    for (double bad : {std::nan(""), std::numeric_limits<double>::infinity(), 1e15, -1e16}) {
        Currency out = Currency(5);
        EXPECT_FALSE(Currency::tryFromDouble(bad, out)) << bad;
        EXPECT_EQ(out, Currency(5));
        EXPECT_EQ(errorNumber([&] { Currency::fromDouble(bad); }), zp::errors::Overflow) << bad;
    }
}

TEST(TextCurrency, ArithmeticRoundsAndNeverWraps) {
    // Adding and subtracting are exact. A Currency product is rounded to four decimals, half to
    // even, and division returns a double.
    EXPECT_EQ(cur("1.5") + cur("2.25"), cur("3.75"));
    EXPECT_EQ(cur("1.5") - cur("2.25"), cur("-0.75"));
    EXPECT_EQ(cur("2.5") * cur("0.0001"), cur("0.0002")); // 0.00025 -> even
    EXPECT_EQ(cur("3.5") * cur("0.0001"), cur("0.0004")); // 0.00035 -> even
    EXPECT_EQ(cur("-1.5") * qint64(3), cur("-4.5"));
    EXPECT_DOUBLE_EQ(cur("1") / cur("4"), 0.25);
    // 922337203685477 times 10000 is the largest whole amount that fits, so one more overflows.
    EXPECT_EQ(Currency::fromInteger(922337203685477).raw(), 9223372036854770000);
    // Results out of range raise Overflow instead of wrapping.
    EXPECT_EQ(errorNumber([] { Currency::max() + Currency::fromRaw(1); }), zp::errors::Overflow);
    EXPECT_EQ(errorNumber([] { -Currency::min(); }), zp::errors::Overflow);
    EXPECT_EQ(errorNumber([] { Currency::max() * qint64(2); }), zp::errors::Overflow);
    EXPECT_EQ(errorNumber([] { Currency::fromInteger(922337203685478); }), zp::errors::Overflow);
    // Dividing by a zero Currency raises error number 11.
    EXPECT_EQ(errorNumber([] { cur("1") / Currency(); }), 11);
}

// Both roundings agree except on an exact half. For example, 2.345 to two places gives 2.35 away
// from zero but 2.34 to even. Four decimals leaves a value unchanged.
TEST(TextCurrency, RoundingHalvesAwayFromZeroOrToEven) {
    const struct {
        const char *value;
        int decimals;
        const char *away;
        const char *even;
    } cases[] = {
        {"2.345", 2, "2.35", "2.34"},
        {"-2.345", 2, "-2.35", "-2.34"},
        {"2.5", 0, "3", "2"},
        {"3.5", 0, "4", "4"},
        {"0.5", 0, "1", "0"},
        {"-0.5", 0, "-1", "0"},
        {"1.2346", 3, "1.235", "1.235"},
        {"1.2344", 3, "1.234", "1.234"},
        {"1.2345", 4, "1.2345", "1.2345"},
        {"0.4999", 0, "0", "0"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(cur(c.value).roundedHalfAwayFromZero(c.decimals), cur(c.away)) << c.value << " " << c.decimals;
        EXPECT_EQ(cur(c.value).roundedHalfToEven(c.decimals), cur(c.even)) << c.value << " " << c.decimals;
    }
}

// readCurrency reads the number at the start of the text and stops at the first character that
// does not fit. Blanks, tabs and line feeds are ignored anywhere, and a sign, an E or D exponent,
// and &H or &O prefixes are accepted. A hex fraction is ignored, so &hff.5 gives 255. No digits
// gives 0, still in range. A value beyond the range gives 0 with inRange false, while 1e-400
// simply becomes 0.
TEST(TextNumberReader, ReadsTheNumberAtTheStartOfTheText) {
    const struct {
        const char *text;
        const char *expected;
        bool inRange;
    } cases[] = {
        {"1234.56", "1234.56", true},
        {" 12.5", "12.5", true},
        {"12abc", "12", true},
        {"abc", "0", true},
        {"", "0", true},
        {"1 2\t3\n4", "1234", true}, // blanks, tabs and line feeds ignored
        {"- 7.25", "-7.25", true},
        {"+5", "5", true},
        {"--5", "0", true},
        {".5", "0.5", true},
        {"1.2.3", "1.2", true},
        {"1.5E3", "1500", true},
        {"1.5d2x", "150", true},
        {"25e-2", "0.25", true},
        {"2e", "2", true},
        {"2E+", "2", true},
        {"&H1F", "31", true},
        {"&hff.5", "255", true},
        {"&O17", "15", true},
        {"&Hxyz", "0", true},
        {"0.00005", "0", true},
        {"0.00015", "0.0002", true},
        {"922337203685477.5807", "922337203685477.5807", true},
        {"922337203685477.58075", "0", false}, // rounds past the top of the range
        {"999999999999999999", "0", false},
        {"1e400", "0", false},
        {"&HFFFFFFFFFFFFFFFFFF", "0", false},
        {"1e-400", "0", true},
    };
    for (const auto &c : cases) {
        // inRange starts opposite to the expected value, so the check proves that the call wrote
        // it.
        bool inRange = !c.inRange;
        EXPECT_EQ(zp::text::readCurrency(QString::fromUtf8(c.text), &inRange), cur(c.expected)) << c.text;
        EXPECT_EQ(inRange, c.inRange) << c.text;
    }
    // readNumber applies the same leading-number rule but returns a double, which is not limited
    // to the Currency range.
    EXPECT_DOUBLE_EQ(zp::text::readNumber(QStringLiteral("12.5abc")), 12.5);
    EXPECT_DOUBLE_EQ(zp::text::readNumber(QStringLiteral("-3e-2")), -0.03);
    EXPECT_DOUBLE_EQ(zp::text::readNumber(QStringLiteral("123456789012345678901234")), 1.2345678901234568e23);
    EXPECT_DOUBLE_EQ(zp::text::readNumber(QStringLiteral("x1")), 0.0);
}

// Every group separator is removed before the decimal separator is mapped. So "12,5" with a comma
// group becomes 125. Four decimals are kept with halves to even, and a value out of range gives 0
// without raising.
TEST(TextNumberReader, TextoParaValorDropsGroupsAndMapsTheDecimalSeparator) {
    const struct {
        const char *text;
        const char *mil;
        const char *dec;
        const char *expected;
    } cases[] = {
        {"1,234.56", ",", ".", "1234.56"},
        {"1,234.50", ",", ".", "1234.5"},
        {" 12.5", ",", ".", "12.5"},
        {"12abc", ",", ".", "12"},
        {"abc", ",", ".", "0"},
        {"-1,000,000.125", ",", ".", "-1000000.125"},
        {"1.234,56", ".", ",", "1234.56"},
        {"1 234,5", " ", ",", "1234.5"},
        {"12,5", ",", ".", "125"}, // a comma is always a group separator here
        {"1,234.56789", ",", ".", "1234.5679"},
        {"0.00025", ",", ".", "0.0002"},            // exact half to the even digit
        {"999,999,999,999,999,999", ",", ".", "0"}, // beyond the range: 0, no error
    };
    for (const auto &c : cases)
        EXPECT_EQ(zp::MainMod::Texto_Para_Valor_cur(QString::fromUtf8(c.text), QString::fromUtf8(c.mil),
                                                    QString::fromUtf8(c.dec)),
                  cur(c.expected))
            << c.text;
}

// Arredonda rounds halves away from zero, so 9.99995 at four decimals becomes 10. A comp of 0 is
// written back as 12, while another value such as 7 is left alone.
TEST(TextArredonda, RoundsHalvesAwayFromZeroAndWritesCompBack) {
    const struct {
        const char *value;
        int decimals;
        const char *expected;
    } cases[] = {
        {"2.345", 2, "2.35"}, {"-2.345", 2, "-2.35"}, {"1.2346", 3, "1.235"},  {"2.5", 0, "3"},      {"0.5", 0, "1"},
        {"-0.5", 0, "-1"},    {"1.2344", 3, "1.234"}, {"9.9999", 4, "9.9999"}, {"9.99995", 4, "10"}, {"-0.04", 1, "-0"},
    };
    // DialogScript records the message boxes shown, so the end of the test can require that none
    // appeared.
    zp::ui::DialogScript script;
    for (const auto &c : cases) {
        int comp = 0;
        EXPECT_EQ(Tessun::Arredonda(cur(c.value), c.decimals, comp), cur(c.expected)) << c.value;
        EXPECT_EQ(comp, 12);
        int seven = 7;
        EXPECT_EQ(Tessun::Arredonda(cur(c.value), c.decimals, seven), cur(c.expected)) << c.value;
        EXPECT_EQ(seven, 7);
        EXPECT_EQ(Tessun::Arredonda(cur(c.value), c.decimals), cur(c.expected)) << c.value;
    }
    EXPECT_TRUE(script.shown().empty());
}

// A count of 5 or -1 returns zero and shows exactly one OK-only box with the application title.
TEST(TextArredonda, DecimalsOutsideZeroToFourShowTheMessageAndGiveZero) {
    for (int decimals : {5, -1}) {
        zp::ui::DialogScript script;
        EXPECT_EQ(Tessun::Arredonda(cur("1.2345"), decimals), Currency());
        ASSERT_EQ(script.shown().size(), 1u);
        EXPECT_EQ(script.shown()[0].text, QStringLiteral("O Número de casas Decimais tem que ser  entre (0 e 4)"));
        EXPECT_EQ(script.shown()[0].style, zp::ui::mb::OKOnly);
        EXPECT_EQ(script.shown()[0].title, zp::ui::applicationTitle());
    }
}

TEST(TextArredonda, FailuresPassToTheCaller) {
    zp::ui::DialogScript script;
    int negative = -1;
    // A negative comp raises InvalidProcedureCall, and rounding the maximum to a whole number
    // overflows. Neither shows a box.
    EXPECT_EQ(errorNumber([&] { Tessun::Arredonda(cur("1"), 2, negative); }), zp::errors::InvalidProcedureCall);
    EXPECT_EQ(errorNumber([] { Tessun::Arredonda(Currency::max(), 0); }), zp::errors::Overflow);
    EXPECT_TRUE(script.shown().empty());
}

// FDNum fills a fixed field. comp 1 is 8 characters wide, comp 2 is 14, and comp 3 or 0 is 18; any
// other width gives an empty text. align 2 is right-aligned and any other value is left-aligned.
// Text too long for the field is cut from the right, whatever the alignment. Halves round away
// from zero, and a negative that rounds to zero loses its sign. An upper-case SSM separator turns
// grouping off.
TEST(TextFDNum, FormatsRoundsAlignsAndCutsToTheField) {
    const QString b = QStringLiteral(" ");
    const struct {
        const char *name;
        const char *value;
        int dec, align, comp;
        const char *mil, *sep;
        QString expected;
    } cases[] = {
        {"grouped right-aligned in 14", "1234567.891", 2, 2, 2, ".", ",", b.repeated(2) + "1.234.567,89"},
        {"no decimals keeps the point", "0.5", 0, 0, 0, "", "", "1." + b.repeated(16)},
        {"cut to 8 keeps the left", "-1234.5", 2, 1, 1, "", "", "-1,234.5"},
        {"SSM joins the groups", "1234.5", 4, 0, 0, "SSM", "", "1234.5000" + b.repeated(9)},
        {"too long, left aligned", "12345678.9", 2, 1, 1, "", "", "12,345,6"},
        {"too long, right aligned", "12345678.9", 2, 2, 1, "", "", "12,345,6"},
        {"record quantity", "1234.5", 4, 0, 0, ",", ".", "1,234.5000" + b.repeated(8)},
        {"zero", "0", 4, 0, 0, ",", ".", "0.0000" + b.repeated(12)},
        {"small negative", "-0.25", 2, 2, 1, "", "", b.repeated(3) + "-0.25"},
        {"negative rounding to zero", "-0.004", 2, 1, 1, "", "", "0.00" + b.repeated(4)},
        {"half away from zero", "-2.345", 2, 1, 2, "", "", "-2.35" + b.repeated(9)},
        {"separators inserted whole", "1234567", 0, 1, 3, "<>", "", "1<>234<>567." + b.repeated(6)},
        {"exact groups of three", "123456", 1, 2, 3, "", "", b.repeated(9) + "123,456.0"},
        {"largest value", "922337203685477.5807", 0, 1, 3, "SSM", "", "922337203685478." + b.repeated(2)},
        {"smallest value", "-922337203685477.5808", 4, 1, 3, "", "", "-922,337,203,685,4"},
        {"other field width", "1", 2, 1, 4, "", "", ""},
        {"other alignment is left", "1", 2, 5, 1, "", "", "1.00" + b.repeated(4)},
    };
    for (const auto &c : cases) {
        int dec = c.dec, align = c.align, comp = c.comp;
        QString mil = QString::fromUtf8(c.mil), sep = QString::fromUtf8(c.sep);
        EXPECT_EQ(Tessun::FDNum(cur(c.value), dec, align, comp, mil, sep), c.expected) << c.name;
        // The overload taking plain values must match the one that normalises its arguments by
        // reference.
        EXPECT_EQ(
            Tessun::FDNum(cur(c.value), c.dec, c.align, c.comp, QString::fromUtf8(c.mil), QString::fromUtf8(c.sep)),
            c.expected)
            << c.name;
    }
}

// FDNum accepts 0 to 6 decimals. Beyond Currency's four it pads with zeros, and at 0 it keeps the
// point, so 2.5 becomes "3.".
TEST(TextFDNum, EveryDecimalCountFromZeroToSix) {
    const char *expected[] = {"1.", "1.2", "1.23", "1.235", "1.2345", "1.23450", "1.234500"};
    const char *halves[] = {"3.", "2.5", "2.50", "2.500", "2.5000", "2.50000", "2.500000"};
    for (int dec = 0; dec <= 6; ++dec) {
        EXPECT_EQ(Tessun::FDNum(cur("1.2345"), dec).trimmed(), QString::fromUtf8(expected[dec])) << dec;
        EXPECT_EQ(Tessun::FDNum(cur("2.5"), dec).trimmed(), QString::fromUtf8(halves[dec])) << dec;
    }
}

// Normalisation writes back what it changes. Decimals are clamped to 0..6, align 0 becomes 1, comp
// 0 becomes 3, a blank group separator becomes a comma and a blank decimal separator becomes a
// dot. align 7, comp 9 and lower-case ssm stay as given.
TEST(TextFDNum, WritesItsNormalisedArgumentsBack) {
    const struct {
        int dec, align, comp;
        const char *mil, *sep;
        int decOut, alignOut, compOut;
        const char *milOut, *sepOut;
    } cases[] = {
        {2, 0, 0, "", "", 2, 1, 3, ",", "."},
        {9, 2, 1, " ", "  ", 6, 2, 1, ",", "."},
        {-1, 1, 2, "SSM", ",", 0, 1, 2, "SSM", ","},
        {4, 7, 9, "ssm", "x", 4, 7, 9, "ssm", "x"},
    };
    for (const auto &c : cases) {
        int dec = c.dec, align = c.align, comp = c.comp;
        QString mil = QString::fromUtf8(c.mil), sep = QString::fromUtf8(c.sep);
        Tessun::FDNum(cur("1234.5"), dec, align, comp, mil, sep);
        EXPECT_EQ(dec, c.decOut);
        EXPECT_EQ(align, c.alignOut);
        EXPECT_EQ(comp, c.compOut);
        EXPECT_EQ(mil, QString::fromUtf8(c.milOut));
        EXPECT_EQ(sep, QString::fromUtf8(c.sepOut));
    }
    int dec = 9, align = 0, comp = 0;
    QString mil = QStringLiteral(" "), sep;
    // Decimals 9 clamp to 6 and the blank group separator becomes a comma: "1,234.500000" padded
    // to 18.
    EXPECT_EQ(Tessun::FDNum(cur("1234.5"), dec, align, comp, mil, sep), QStringLiteral("1,234.500000      "));
    int dec2 = 2, align2 = 0, comp2 = 0;
    QString ssm = QStringLiteral("ssm"), sep2;
    // Lower-case ssm is not the SSM switch, so it is written as the group separator itself.
    EXPECT_EQ(Tessun::FDNum(cur("1234.5"), dec2, align2, comp2, ssm, sep2).trimmed(), QStringLiteral("1ssm234.50"));
}
