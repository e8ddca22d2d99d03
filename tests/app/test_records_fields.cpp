// Reading and formatting single fields of network message records.

#include "app/records/Brelvix.h"
#include "common/text/currency.h"
#include "platform/error.h"

#include <gtest/gtest.h>

using zp::Brelvix;
using zp::Currency;

namespace {

// A record of `length` blanks with texts placed at 1-based positions.
QString record(int length, std::initializer_list<std::pair<int, QString>> placed) {
    // Positions are 1-based, so position p writes from index p-1. Replace uses the text's own
    // length, so the record keeps its length as long as the text fits. For example, {11, "0099"}
    // fills indexes 10..13.
    QString r(length, QLatin1Char(' '));
    for (const auto &[position, text] : placed)
        r.replace(position - 1, text.size(), text);
    return r;
}

// Parses a decimal text into a Currency and fails the current test when the text does not parse.
Currency cur(const char *text) {
    bool ok = false;
    const Currency c = Currency::fromText(QString::fromLatin1(text), &ok);
    EXPECT_TRUE(ok) << text;
    return c;
}

// The expected QVariant gives both the value and its type, and the test checks both.
struct ReadCase {
    const char *name;
    QString content;
    int field;
    QVariant expected;
};

class CampoVar : public ::testing::TestWithParam<ReadCase> {};

// Header record of 697 characters. The texts sit where the header cases below read them: fields 1,
// 2, 3, 4, 5 and 0 at positions 1, 11, 21, 31 and 35, a number at 250, a date at 260 and an amount
// at 270.
const QString header = record(697, {{1, "0012"},
                                    {11, "0099"},
                                    {21, "2026-12-10"},
                                    {31, "0001"},
                                    {35, "  DOC-1234567890"},
                                    {55, "Fornecedor Lda"},
                                    {250, "12.5abc"},
                                    {260, "2026-01-31"},
                                    {270, "1,234.56"},
                                    {624, "Encomenda ao Fornecedor"}});
// Detail record of 677 characters, read by fields 32 and up. Field 58 reads position 488 and field
// 57 reads position 498.
const QString detail = record(677, {{1, "P-001"},
                                    {16, "Parafuso"},
                                    {86, QString("1,234.5000").rightJustified(20)},
                                    {168, "UNI"},
                                    {488, "antes"},
                                    {498, "depois"}});
// Totals record: the ten-character tag, then four amounts, each right-justified in 20 characters,
// 90 characters in all. Fields 74 and 76 read past its end.
const QString totals =
    QStringLiteral("TOTAIS$$$$") + QString("7.25").rightJustified(20) + QString("0").rightJustified(20).repeated(3);

// Text fields come back trimmed, dates turn yyyy-MM-dd into dd-MM-yyyy, and number fields read
// their leading number as a double. Amount fields give a Currency, which is 0 when empty or out of
// reach. A field read from another kind of record, or outside the range of field numbers, gives an
// empty text. A header field is read straight across a CR LF into the next record.
const ReadCase readCases[] = {
    {"HeaderTextTrimmed", header + "\r\n" + detail, 1, QString("0012")},
    {"DocumentNumberFirstTenAt35", header, 5, QString("DOC-1234")},
    {"ReplyTextFiftyAt35", header, 0, QString("DOC-1234567890    Fornecedor Lda")},
    {"DateFieldAsDayMonthYear", header, 3, QString("10-12-2026")},
    {"SecondDateField", header, 15, QString("31-01-2026")},
    {"EmptyDateField", record(697, {}), 3, QString("")},
    {"NumberFieldLeadingNumber", header, 14, 12.5},
    {"AmountFieldGroupedThousands", header, 16, QVariant::fromValue(cur("1234.56"))},
    {"EmptyAmountIsZero", header, 17, QVariant::fromValue(Currency(0))},
    {"HeaderFieldRunsIntoNextRecord", QStringLiteral("0012      0099") + "\r\n" + "ABCDEFG", 2,
     QString("0099\r\nABCD")},
    {"DetailProductCode", detail + "\r\n" + totals, 32, QString("P-001")},
    {"DetailQuantity", detail, 34, QVariant::fromValue(cur("1234.5"))},
    {"DetailUnit", detail, 41, QString("UNI")},
    {"Field58BeforeField57", detail, 58, QString("antes")},
    {"Field57AfterField58", detail, 57, QString("depois")},
    {"RawFieldKeepsBlanks", detail, 39, QString("  ")},
    {"BlankProductCodeShiftsFields", QStringLiteral("     Parafuso"), 32, QString("Parafuso")},
    {"TotalsAmount", totals, 70, QVariant::fromValue(cur("7.25"))},
    {"TotalsBeyondRecordZero", totals, 74, QVariant::fromValue(Currency(0))},
    {"TotalsTextBeyondRecordEmpty", totals, 76, QString("")},
    {"TotalsFieldOfDetailRecord", detail, 70, QString("")},
    {"DetailFieldOfTotalsRecord", totals, 32, QString("")},
    {"FieldAboveRange", header, 94, QString("")},
    {"FieldBelowRange", header, -1, QString("")},
    {"EmptyContentTextField", QString(), 5, QString("")},
    {"EmptyContentAmountField", QString(), 34, QVariant::fromValue(Currency(0))},
};

TEST_P(CampoVar, ReadsFieldOfItsKind) {
    const ReadCase &c = GetParam();
    const QVariant got = Brelvix::instance().Campo_var(c.content, c.field);
    // The types are compared first, so that a double can never pass where a Currency is expected.
    // Currency values are then taken out of the variant and compared directly.
    ASSERT_EQ(got.metaType(), c.expected.metaType()) << c.name;
    if (c.expected.metaType() == QMetaType::fromType<Currency>())
        EXPECT_EQ(got.value<Currency>(), c.expected.value<Currency>()) << c.name;
    else
        EXPECT_EQ(got, c.expected) << c.name << ": " << got.toString().toStdString();
}

// Each case's name becomes its test name, so case names must stay plain letters and digits.
INSTANTIATE_TEST_SUITE_P(Fields, CampoVar, ::testing::ValuesIn(readCases),
                         [](const auto &info) { return std::string(info.param.name); });

// The value and the alignment are passed by reference and changed by the call; the width is passed
// the same way but must come back unchanged.
struct FormatCase {
    const char *name;
    QVariant value;
    qint16 width;
    const char *alignment;
    QString expected;
    QVariant valueAfter; // what the caller's variable holds afterwards
    const char *alignmentAfter;
};

// E aligns left, D aligns right, and a lower-case letter is written back in upper case. Left
// alignment trims the value, turns CR and LF into blanks, and pads or cuts the text to the width,
// writing the trimmed or cut text back. Right alignment keeps the value as it stands. A null value
// becomes an empty text. Any other letter gives an empty result.
const FormatCase formatCases[] = {
    {"LeftPadded", QString("abc"), 5, "e", "abc  ", QString("abc"), "E"},
    {"LeftCut", QString("abcdefgh"), 5, "E", "abcde", QString("abcde"), "E"},
    {"LeftTrimsFirst", QString("  abc  "), 5, "E", "abc  ", QString("abc"), "E"},
    {"LeftLineBreaksAsBlanks", QString("A\r\nB"), 5, "E", "A  B ", QString("A  B"), "E"},
    {"LeftNumberText", 0, 3, "E", "0  ", QString("0"), "E"},
    {"RightNull", QVariant(), 3, "D", "   ", QString(""), "D"},
    {"RightNumberZero", 0, 20, "D", QString(19, QLatin1Char(' ')) + "0", 0, "D"},
    {"RightText", QString(" 1,234.5000 "), 12, "d", "  1,234.5000", QString(" 1,234.5000 "), "D"},
    {"RightExactWidth", QString("abcde"), 5, "D", "abcde", QString("abcde"), "D"},
    {"RightKeepsLineBreaks", QString("a\r\nb"), 5, "D", " a\r\nb", QString("a\r\nb"), "D"},
    {"RightEmptyWidthZero", QString(""), 0, "D", "", QString(""), "D"},
    {"OtherLetterGivesEmpty", QString("x"), 5, "c", "", QString("x"), "C"},
};

class FormataCampos : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormataCampos, WritesFieldAndWritesBack) {
    const FormatCase &c = GetParam();
    QVariant value = c.value;
    qint16 width = c.width;
    QString alignment = QString::fromLatin1(c.alignment);
    const QString got = Brelvix::instance().Formata_Campos(value, width, alignment);
    EXPECT_EQ(got, c.expected) << c.name;
    EXPECT_EQ(value.toString(), c.valueAfter.toString()) << c.name;
    EXPECT_EQ(alignment, QString::fromLatin1(c.alignmentAfter)) << c.name;
    // The width is passed in, but it must come back unchanged.
    EXPECT_EQ(width, c.width) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Fields, FormataCampos, ::testing::ValuesIn(formatCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(FormataCamposErrors, RightAlignedTextLongerThanWidthIsInvalidArgument) {
    QVariant value = QString("abcdefgh");
    qint16 width = 5;
    QString alignment = QStringLiteral("D");
    try {
        Brelvix::instance().Formata_Campos(value, width, alignment);
        FAIL() << "no error";
    } catch (const zp::Error &e) {
        // A right-aligned text longer than the width is refused with this error number and some
        // description, and the value is left as it was.
        EXPECT_EQ(e.number(), zp::errors::InvalidProcedureCall);
        EXPECT_FALSE(e.description().isEmpty());
    }
    EXPECT_EQ(value.toString(), QStringLiteral("abcdefgh"));
}

TEST(FormataCamposErrors, CurrencyValueWrittenInPlainDecimalForm) {
    QVariant value = QVariant::fromValue(Currency::fromText(QStringLiteral("-1234.5")));
    qint16 width = 10;
    QString alignment = QStringLiteral("D");
    // A Currency is written as plain -1234.5, without thousands grouping, and padded on the left
    // to 10.
    EXPECT_EQ(Brelvix::instance().Formata_Campos(value, width, alignment), QStringLiteral("   -1234.5"));
}

TEST(CampoVarRoundTrip, FieldsWrittenLeftReadBackTrimmed) {
    // A header written field by field through Formata_Campos reads back.
    Brelvix &b = Brelvix::instance();
    auto put = [&](const QString &text, qint16 width) {
        QVariant v = text;
        QString a = QStringLiteral("E");
        return b.Formata_Campos(v, width, a);
    };
    // The fields start at 1, 11, 21, 31 and 35; field 4 is the bare four characters at 31..34. The
    // text is only 44 characters long, shorter than a full header, and the date written as
    // yyyy-MM-dd reads back as dd-MM-yyyy.
    const QString head = put("0012", 10) + put("0099", 10) + put("2026-12-10", 10) + "0001" + put("N-77", 10);
    EXPECT_EQ(b.Campo_var(head, 1).toString(), QStringLiteral("0012"));
    EXPECT_EQ(b.Campo_var(head, 2).toString(), QStringLiteral("0099"));
    EXPECT_EQ(b.Campo_var(head, 3).toString(), QStringLiteral("10-12-2026"));
    EXPECT_EQ(b.Campo_var(head, 4).toString(), QStringLiteral("0001"));
    EXPECT_EQ(b.Campo_var(head, 5).toString(), QStringLiteral("N-77"));
}

} // namespace
