// Padding, splitting, key look-up and cleaning of texts.

#include "common/text/filenames.h"
#include "common/text/strings.h"
#include "errornumber.h"
#include "platform/error.h"

#include <gtest/gtest.h>

namespace Tessun = zp::Tessun;
namespace Gerex = zp::Gerex;

using zp::test::errorNumber;

namespace {

// Builds a QStringList from UTF-8 literals, so that expected results fit on one line of a case
// table.
QStringList list(std::initializer_list<const char *> items) {
    QStringList out;
    for (const char *item : items)
        out.append(QString::fromUtf8(item));
    return out;
}

} // namespace

TEST(TextBlanks, OnlySpacesCountAsBlank) {
    EXPECT_TRUE(zp::text::isBlank(QString()));
    EXPECT_TRUE(zp::text::isBlank(QStringLiteral("   ")));
    // Only the space character counts as blank, so a tab makes the text non-blank. trimBlanks
    // likewise strips spaces but leaves tabs, CR and LF.
    EXPECT_FALSE(zp::text::isBlank(QStringLiteral(" \t ")));
    EXPECT_EQ(zp::text::trimBlanks(QStringLiteral("  \ta b\r\n  ")), QStringLiteral("\ta b\r\n"));
    // Each character is upper-cased on its own, so ß stays one character instead of growing into
    // two.
    EXPECT_EQ(zp::text::upperPerChar(QStringLiteral("ação straße")), QStringLiteral("AÇÃO STRAßE"));
}

// Zerar takes width and fill by reference. Width is raised to the trimmed text's length when that
// is longer, and an empty fill is written back as "0". Only the first character of a longer fill
// is used. For "  42 " at width 5, the text trims to "42" and gains three zeros on the left.
TEST(TextZerar, PadsNeverCutsAndWritesWidthAndFillBack) {
    const struct {
        const char *name;
        const char *text;
        int width;
        const char *fill;
        bool left;
        const char *expected;
        int widthOut;
        const char *fillOut;
    } cases[] = {
        {"trimmed and left-filled", "  42 ", 5, "", true, "00042", 5, "0"},
        {"right fill, first char only", "abc", 5, "xy", false, "abcxx", 5, "xy"},
        {"longer text raises width", "123456", 4, "0", true, "123456", 6, "0"},
        {"empty at width 0", "", 0, "", true, "", 0, "0"},
        {"negative width", " ab ", -3, "", true, "ab", 2, "0"},
        {"blank fill pads with blanks", "x", 3, "  ", true, "  x", 3, "  "},
        {"tabs are not trimmed", "\t1", 3, "", true, "0\t1", 3, "0"},
        {"time stamp passes unchanged", "10_20_30", 2, "", true, "10_20_30", 8, "0"},
        {"code to nine", "12345", 9, "", true, "000012345", 9, "0"},
    };
    for (const auto &c : cases) {
        int width = c.width;
        QString fill = QString::fromUtf8(c.fill);
        EXPECT_EQ(Tessun::Zerar(QString::fromUtf8(c.text), width, fill, c.left), QString::fromUtf8(c.expected))
            << c.name;
        EXPECT_EQ(width, c.widthOut) << c.name;
        EXPECT_EQ(fill, QString::fromUtf8(c.fillOut)) << c.name;
        // The second call repeats each case with fresh values, so the result does not depend on
        // what the first call wrote back.
        EXPECT_EQ(Tessun::Zerar(QString::fromUtf8(c.text), c.width, QString::fromUtf8(c.fill), c.left),
                  QString::fromUtf8(c.expected))
            << c.name;
    }
    EXPECT_EQ(Tessun::Zerar(QStringLiteral("7"), 3), QStringLiteral("007"));
    // A text of 40000 characters overflows, while 32767 passes through unchanged, since Zerar
    // never cuts.
    EXPECT_EQ(errorNumber([] { Tessun::Zerar(QString(40000, QLatin1Char('a')), 2); }), zp::errors::Overflow);
    EXPECT_EQ(Tessun::Zerar(QString(32767, QLatin1Char('a')), 2).size(), 32767);
}

TEST(TextSplit, StripStringKeepsEmptiesAndFastStripStringDropsThem) {
    const struct {
        const char *name;
        const char *text;
        const char *sep;
        QStringList strip;
        QStringList fast;
        // fastResult is false only for empty or blank text; even then FastStripString leaves one
        // empty piece.
        bool fastResult;
    } cases[] = {
        {"trimmed pieces", "a; b ;c", ";", list({"a", "b", "c"}), list({"a", " b ", "c"}), true},
        {"empty pieces", "a;;b;", ";", list({"a", "", "b", ""}), list({"a", "b"}), true},
        {"leading separator", ",a", ",", list({"", "a"}), list({"a"}), true},
        {"separators only", ",,,", ",", list({"", "", "", ""}), list({""}), true},
        {"no separator", "  whole text  ", ",", list({"whole text"}), list({"  whole text  "}), true},
        {"blank text", "   ", ",", list({""}), list({""}), false},
        {"empty text", "", ",", list({""}), list({""}), false},
        {"two-character separator", "xabyabz", "ab", list({"x", "y", "z"}), list({"x", "y", "z"}), true},
        {"CR LF lines", "L1\r\nL2\r\n", "\r\n", list({"L1", "L2", ""}), list({"L1", "L2"}), true},
        {"LF lines", "a\nb", "\n", list({"a", "b"}), list({"a", "b"}), true},
        {"case matters", "aXbxc", "x", list({"aXb", "c"}), list({"aXb", "c"}), true},
        {"no overlapping", "a;;;b", ";;", list({"a", ";b"}), list({"a", ";b"}), true},
        {"command line", "sqlite:/tmp/b.db;ana;", ";", list({"sqlite:/tmp/b.db", "ana", ""}),
         list({"sqlite:/tmp/b.db", "ana"}), true},
    };
    for (const auto &c : cases) {
        // The output lists start filled, so each case proves that the call replaces them rather
        // than appending.
        QStringList strip = list({"earlier", "contents"});
        EXPECT_TRUE(Tessun::StripString(QString::fromUtf8(c.text), QString::fromUtf8(c.sep), strip)) << c.name;
        EXPECT_EQ(strip, c.strip) << c.name;
        QStringList fast = list({"earlier", "contents"});
        EXPECT_EQ(Tessun::FastStripString(QString::fromUtf8(c.text), QString::fromUtf8(c.sep), fast), c.fastResult)
            << c.name;
        EXPECT_EQ(fast, c.fast) << c.name;
    }
}

TEST(TextSplit, SeparatorRules) {
    QStringList out;
    // StripString trims its separator; FastStripString takes it as it stands.
    EXPECT_TRUE(Tessun::StripString(QStringLiteral("a ; b"), QStringLiteral(" ; "), out));
    EXPECT_EQ(out, list({"a", "b"}));
    // The doubled and trailing spaces make empty pieces, which FastStripString drops.
    EXPECT_TRUE(Tessun::FastStripString(QStringLiteral("one  two three "), QStringLiteral(" "), out));
    EXPECT_EQ(out, list({"one", "two", "three"}));
    // An empty separator leaves the whole text as a single piece.
    EXPECT_TRUE(Tessun::FastStripString(QStringLiteral("abc"), QString(), out));
    EXPECT_EQ(out, list({"abc"}));
    // StripString trims the separator first, so an empty or all-space separator leaves nothing to
    // split on and raises InvalidProcedureCall.
    for (const char *blank : {"", "  "})
        EXPECT_EQ(errorNumber([&] { Tessun::StripString(QStringLiteral("a b"), QString::fromUtf8(blank), out); }),
                  zp::errors::InvalidProcedureCall);
}

// Entries have the form key:value; and keys match case-insensitively, accented ones included. The
// first match wins, and its value runs from the first colon to the semicolon.
TEST(TextEselChave, LooksKeysUpIgnoringCase) {
    const struct {
        const char *key;
        const char *list;
        const char *expected;
    } cases[] = {
        {"2", "1:Um;2:Dois;", "Dois"},
        {"a", "A:x;", "x"},
        {"é", "É:acento;", "acento"},
        {"z", "1:Um;2:Dois;", ""},
        {"1", "", ""},
        {"1", "1:Um", ""},          // no ";": no entry
        {"3", "1:Um;2:Dois;3", ""}, // after the last ";" is ignored
        {"a", "a:b:c;", "b:c"},     // text after the first ":"
        {" a", "a:x;", ""},         // keys are not trimmed
        {"", ":vazio;", "vazio"},
        {"k", "k:first;K:second;", "first"},
        {"k", "k:;", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Tessun::eselChave(QString::fromUtf8(c.key), QString::fromUtf8(c.list)), QString::fromUtf8(c.expected))
            << c.key << " in " << c.list;
    // The malformed entry lies after the matching "1:Um", so the whole list is checked, not only
    // the part up to the match.
    EXPECT_EQ(errorNumber([] { Tessun::eselChave(QStringLiteral("1"), QStringLiteral("1:Um;sem dois pontos;")); }),
              zp::errors::InvalidProcedureCall);
    EXPECT_EQ(errorNumber([] { Tessun::eselChave(QStringLiteral("1"), QStringLiteral("1:Um;;")); }),
              zp::errors::InvalidProcedureCall);
    // 8192 copies of the four-character entry make 32768 characters, which overflows.
    EXPECT_EQ(errorNumber([] { Tessun::eselChave(QStringLiteral("1"), QStringLiteral("1:x;").repeated(8192)); }),
              zp::errors::Overflow);
}

// The target must be exactly one character and is matched case-sensitively; an empty or longer
// target leaves the text as it was. A text of spaces only comes back empty rather than having its
// spaces replaced.
TEST(TextCleaning, TirarLetrasReplacesOneExactCharacter) {
    const struct {
        const char *text;
        const char *target;
        const char *with;
        const char *expected;
    } cases[] = {
        {"13-12-2026", "-", "", "13122026"},
        {" a ", " ", "x", "xax"},
        {"   ", " ", "x", ""},
        {"Abc", "a", "x", "Abc"},
        {"Abc", "bc", "x", "Abc"},
        {"Abc", "", "x", "Abc"},
        {"a-b", "-", "--", "a--b"},
        {"  keep  ", "z", "y", "  keep  "},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Gerex::Tirar_Letras_e_Substituir_str(QString::fromUtf8(c.text), QString::fromUtf8(c.target),
                                                       QString::fromUtf8(c.with)),
                  QString::fromUtf8(c.expected))
            << c.text;
    // When only the text is given, each backtick becomes an apostrophe.
    EXPECT_EQ(Gerex::Tirar_Letras_e_Substituir_str(QStringLiteral("it`s `x`")), QStringLiteral("it's 'x'"));
}

// Each CR and LF becomes one space, so every other character keeps its position; tabs are
// untouched.
TEST(TextCleaning, TiraEnterKeepsTheLength) {
    const struct {
        const char *text;
        const char *expected;
    } cases[] = {
        {"a\r\nb", "a  b"}, {"  no breaks  ", "  no breaks  "}, {"", ""}, {"\n\r", "  "}, {"x\ty", "x\ty"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Gerex::Tira_Enter_Texto_str(QString::fromUtf8(c.text)), QString::fromUtf8(c.expected)) << c.text;
}

TEST(TextFileNames, ValidaNomeFicheiroRemovesUnsafeCharactersAndWritesBack) {
    const struct {
        const char *name;
        bool keepStar;
        const char *expected;
    } cases[] = {
        {"ped|01:a?.txt", false, "ped01a.txt"},
        {"PED*.TXT", true, "PED*.TXT"},
        {"PED*.TXT", false, "PED.TXT"},
        {"   ", false, ""},
        {" | ", true, ""},
        {"a\"b.txt", false, "a\"b.txt"},
        {"  a.txt ", false, "  a.txt "},
        {"C:\\dir\\<file>.txt", false, "Cdirfile.txt"},
        {"../etc/passwd", false, "..etcpasswd"},
        {"..", false, ""},
        {".", true, ""},
        {"/..", false, ""},
        {".|.", false, ""},
        {"..\\", false, ""},
        {"...", false, "..."},
        {"a\tb\nc\x01.txt", false, "abc.txt"},
        {" \x01 ", false, ""},
        {"<>:?|\\/*", false, ""},
        {"*", true, "*"},
    };
    for (const auto &c : cases) {
        QString name = QString::fromUtf8(c.name);
        EXPECT_EQ(Gerex::Valida_Nome_Ficheiro(name, c.keepStar), QString::fromUtf8(c.expected)) << c.name;
        EXPECT_EQ(name, QString::fromUtf8(c.expected)) << c.name;
        EXPECT_EQ(Gerex::Valida_Nome_Ficheiro(QString::fromUtf8(c.name), c.keepStar), QString::fromUtf8(c.expected))
            << c.name;
    }
}
