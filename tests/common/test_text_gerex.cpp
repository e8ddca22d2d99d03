// Further text, number and date routines, periods, weekdays and paths of the
// general utility class.

#include "common/text/dates.h"
#include "common/text/numbers.h"
#include "common/text/paths.h"
#include "common/text/periods.h"
#include "common/text/strings.h"
#include "errornumber.h"
#include "platform/error.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <functional>
#include <gtest/gtest.h>

using namespace zp;
using zp::test::errorNumber;

namespace {

using zp::test::u;

} // namespace

// Tirar_Espacos_str removes each occurrence of a pattern, which defaults to a blank. The last two
// checks show that an empty or a two-character pattern leaves the text unchanged, even where that
// pattern occurs.
TEST(GerexStrings, RemovingAndCountingCharacters) {
    EXPECT_EQ(Gerex::Tirar_Espacos_str(u(" a b ")), u("ab"));
    EXPECT_EQ(Gerex::Tirar_Espacos_str(u("a-b-c"), u("-")), u("abc"));
    EXPECT_EQ(Gerex::Tirar_Espacos_str(u("   ")), QString());
    EXPECT_EQ(Gerex::Tirar_Espacos_str(u("a-b"), u("")), u("a-b"));
    EXPECT_EQ(Gerex::Tirar_Espacos_str(u("a-b"), u("-b")), u("a-b"));

    // TiraPontos deletes the dots and trims the ends, but keeps inner blanks: "a . b" becomes "a
    // b".
    struct {
        const char *in, *out;
    } pontos[] = {
        {"21.1.2", "2112"}, {"1.2  ", "12"}, {"", ""}, {"   ", ""}, {"  1.2", "12"}, {"a . b", "a  b"},
    };
    for (const auto &c : pontos)
        EXPECT_EQ(Gerex::TiraPontos(u(c.in)), u(c.out)) << c.in;

    // Only the digits survive. A text without digits becomes empty.
    EXPECT_EQ(Gerex::Tira_Letras_dos_Numeros(u("12a-3 b4")), u("1234"));
    EXPECT_EQ(Gerex::Tira_Letras_dos_Numeros(u("abc")), QString());

    // ContaLetras_lng counts the letter regardless of case and writes it back upper-cased. For
    // example, ç counts the ç in Açúcar and the Ç in ÇA, giving 2. A letter of two characters, a
    // blank or an empty letter counts 0, and a blank is written back unchanged.
    QString letter = u("a");
    EXPECT_EQ(Gerex::ContaLetras_lng(u("Banana"), letter), 3);
    EXPECT_EQ(letter, u("A"));
    letter = u("ç");
    EXPECT_EQ(Gerex::ContaLetras_lng(u("Açúcar ÇA"), letter), 2);
    EXPECT_EQ(letter, u("Ç"));
    for (const char *none : {"an", " ", ""}) {
        letter = u(none);
        EXPECT_EQ(Gerex::ContaLetras_lng(u("Banana an"), letter), 0) << none;
    }
    letter = u(" ");
    Gerex::ContaLetras_lng(u("a b"), letter);
    EXPECT_EQ(letter, u(" "));
}

// Tirar_Palavras_str replaces the word regardless of case, even inside longer words: "Dado"
// becomes "de" followed by "do". Matches are taken left to right without overlap, so "aaa" with
// "aa" gives "ba". The word argument is written back upper-cased. A text of only blanks becomes
// empty.
TEST(GerexStrings, ReplacingWords) {
    struct {
        const char *text, *word, *replacement, *result, *wordBack;
    } cases[] = {
        {"Rua da Paz", "DA", "de", "Rua de Paz", "DA"},
        {"Dado", "da", "de", "dedo", "DA"},
        {"aaa", "aa", "b", "ba", "AA"},
        {"Ação e AÇÃO", "ção", "X", "AX e AX", "ÇÃO"},
        {"  ", "x", "y", "", "X"},
        {"sem nada", "", "y", "sem nada", ""}, // an empty word changes nothing
    };
    for (const auto &c : cases) {
        QString word = u(c.word);
        EXPECT_EQ(Gerex::Tirar_Palavras_str(u(c.text), word, u(c.replacement)), u(c.result)) << c.text;
        EXPECT_EQ(word, u(c.wordBack)) << c.text;
    }
}

// Each CR or LF becomes a blank and outer blanks are trimmed, while a tab is kept. The limit is
// 32767 characters; one more raises Overflow.
TEST(TessunStrings, StripVBCRLFString) {
    EXPECT_EQ(Tessun::StripVBCRLFString(u("texto\r\n")), u("texto"));
    EXPECT_EQ(Tessun::StripVBCRLFString(u("a\r\nb")), u("a  b"));
    EXPECT_EQ(Tessun::StripVBCRLFString(u(" \na\rb\t ")), u("a b\t"));
    EXPECT_EQ(Tessun::StripVBCRLFString(QString(32767, u'x')).size(), 32767);
    EXPECT_EQ(errorNumber([] { Tessun::StripVBCRLFString(QString(32768, u'x')); }), errors::Overflow);
}

TEST(GerexNumbers, FormataTextoValor) {
    struct Case {
        QVariant value;
        int decimals;
        bool grouping;
        const char *result;
    } cases[] = {
        {1234.5, 2, true, "1,234.50"},
        {1234.5, 2, false, "1234.50"},
        {1234.5, 0, true, "1,235"},
        {2.5, 0, false, "3"},
        {0.5, 1, false, "0.5"},
        {1.005, 2, false, "1.01"},  // the decimal the double shows
        {-2.5, 0, false, "-3"},     // halves away from zero
        {-0.004, 2, false, "0.00"}, // never "-0"
        {1234567.891, 10, true, "1,234,567.8910000000"},
        {1234.5, 11, true, "1,235"}, // outside 0..10: no decimals
        {1234.5, -1, false, "1235"},
        {QVariant(qlonglong(123456789012LL)), 1, true, "123,456,789,012.0"},
        {u("1,234.5"), 2, true, "1,234.50"},
        {u(" -12.345 "), 2, false, "-12.35"},
        {u("2.675"), 2, false, "2.68"},
        {u(".5"), 1, false, "0.5"},
    };
    for (const Case &c : cases) {
        QVariant v = c.value;
        EXPECT_EQ(Gerex::Formata_Texto_Valor(v, c.decimals, c.grouping), u(c.result))
            << c.value.toString().toStdString();
        // A readable value leaves the argument untouched.
        EXPECT_EQ(v, c.value);
    }
    // An unreadable value gives 0.00 and replaces the argument with the int 0. This includes ",5",
    // although ".5" is accepted.
    for (const QVariant &bad : {QVariant(u("abc")), QVariant(u("12abc")), QVariant(u("")), QVariant(u("1.2.3")),
                                QVariant(), QVariant(u(",5"))}) {
        QVariant v = bad;
        EXPECT_EQ(Gerex::Formata_Texto_Valor(v, 2, false), u("0.00")) << bad.toString().toStdString();
        EXPECT_EQ(v, QVariant(0));
        EXPECT_EQ(v.typeId(), QMetaType::Int);
    }
}

// The decimal and group separators are given explicitly. A count of 7 or -1 acts as 0, yet the
// decimal separator is still written, as in "1.235,". An empty group separator means no grouping,
// and 1e20 is written out in full.
TEST(GerexNumbers, FormatValoresAndAcertaDecimais) {
    struct {
        double value;
        int decimals;
        const char *dec, *group, *result;
    } cases[] = {
        {1234567.891, 2, ",", ".", "1.234.567,89"},
        {0.5, 3, ".", ",", "0.500"},
        {1234.5, 0, ",", ".", "1.235,"},
        {1234.5, 7, ",", ".", "1.235,"},
        {1234.5, -1, ",", ".", "1.235,"},
        {1234567.5, 1, ".", "", "1234567.5"},
        {1.005, 2, ".", ",", "1.01"},
        {-0.001, 2, ".", ",", "0.00"},
        {-1234.5, 0, ".", " ", "-1 235."},
        {1e20, 0, ".", ",", "100,000,000,000,000,000,000."},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Gerex::FormatValores_str(c.value, c.decimals, u(c.dec), u(c.group)), u(c.result)) << c.value;

    // AcertaDecimais pads to six decimals after a dot or a comma and writes the result back.
    // Longer fractions are kept, and "12." gains six zeros.
    struct {
        const char *in, *out;
    } decimals[] = {
        {"12.5", "12.500000"}, {"123", "123.000000"}, {"0.1234567", "0.1234567"}, {"12,5", "12,500000"},
        {"-5", "-5.000000"},   {"12.", "12.000000"},  {"-12.5", "-12.500000"},    {"1.123456", "1.123456"},
    };
    for (const auto &c : decimals) {
        QString value = u(c.in);
        EXPECT_EQ(Gerex::AcertaDecimais(value), u(c.out)) << c.in;
        EXPECT_EQ(value, u(c.out)) << c.in;
    }
}

// FormataHora accepts four digits, a bare hour or h:m, and pads each part to two digits. Three
// digits, hour 25 or minute 75 give 00:00 and leave the text alone. Hours 24:xx are allowed.
// Minute 60 carries into the next hour and rewrites the text: "0860" becomes 09:00, with "9:00"
// written back.
TEST(GerexTimes, FormataHora) {
    struct {
        const char *in, *out, *back;
    } cases[] = {
        {"1230", "12:30", "1230"},   {"9", "09:00", "9"},         {"9:5", "09:05", "9:5"},
        {"930", "00:00", "930"},     {"25:00", "00:00", "25:00"}, {"12:75", "00:00", "12:75"},
        {"", "00:00", ""},           {"24:00", "24:00", "24:00"}, {"24:30", "24:30", "24:30"},
        {"12:60", "13:00", "13:00"}, {"23:60", "24:00", "24:00"}, {"0860", "09:00", "9:00"},
        {" 7:15", "07:15", " 7:15"},
    };
    for (const auto &c : cases) {
        QString text = u(c.in);
        EXPECT_EQ(Gerex::FormataHora(text), u(c.out)) << c.in;
        EXPECT_EQ(text, u(c.back)) << c.in;
    }
    QString bad = u("8:60");
    // "8:60" raises TypeMismatch instead of carrying like "12:60", and the text stays as given.
    EXPECT_EQ(errorNumber([&] { Gerex::FormataHora(bad); }), errors::TypeMismatch);
    EXPECT_EQ(bad, u("8:60"));
}

// The result is hours times 60 plus minutes: "12:30" gives 750. Unreadable parts add nothing, as
// in "ab:30", which gives 30.
TEST(GerexTimes, ConverteHoraMinutos) {
    struct {
        const char *in;
        int minutes;
    } cases[] = {
        {"00:45", 45}, {"12:30", 750}, {"1230", 750}, {"ab:30", 30}, {"12:xx", 720}, {"", 0}, {"2: 5", 5},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Gerex::ConverteHora_Minutos(u(c.in)), c.minutes) << c.in;
}

TEST(GerexPeriods, ListAndCounts) {
    // Each period is a KEY:label pair ended by a semicolon, the last included.
    EXPECT_EQ(Gerex::Periodicidade_Lista(),
              u("DIA:Diário;SEMANA:Semanal;QUINZE:Quinzenal;MES:Mensal;TRIMESTRE:Trimestral;"
                "QUADRIMESTRE:Quadrimestral;SEMESTRE:Semestral;ANO:Anual;"));
    // Periodicidade_Dias counts periods between two dates in either order. Keys ignore case but
    // are not trimmed. For DIA the count is the day difference plus one: 1 to 5 March gives 5, and
    // 5 to 1 March gives -4 + 1 = -3. A blank start date or an unknown key gives 0.
    struct {
        const char *key, *from, *to;
        int count;
    } cases[] = {
        {"DIA", "01-03-2008", "05-03-2008", 5},
        {"dia", "2008-03-01", "2008-03-05", 5},
        {"DIA", "05-03-2008", "01-03-2008", -3},
        {"SEMANA", "05-03-2008", "16-03-2008", 2},
        {"QUINZE", "05-03-2008", "16-03-2008", 1},
        {"MES", "31-01-2008", "01-02-2008", 2},
        {"QUADRIMESTRE", "01-01-2008", "01-03-2008", 0},
        {"QUADRIMESTRE", "01-01-2008", "01-07-2008", 2},
        {"TRIMESTRE", "01-01-2008", "01-05-2008", 1},
        {"SEMESTRE", "01-01-2008", "01-04-2008", 0}, // a half goes to the even number
        {"ANO", "31-12-2007", "01-01-2008", 1},
        {"DIA", "  ", "01-01-2008", 0},
        {"HORA", "01-01-2008", "05-01-2008", 0},
        {" DIA", "01-01-2008", "05-01-2008", 0}, // keys are not trimmed
    };
    for (const auto &c : cases)
        EXPECT_EQ(Gerex::Periodicidade_Dias(u(c.key), u(c.from), u(c.to)), c.count) << c.key << " " << c.from;
    // A date that does not exist raises TypeMismatch rather than returning 0.
    EXPECT_EQ(errorNumber([] { Gerex::Periodicidade_Dias(u("DIA"), u("32-01-2008"), u("01-02-2008")); }),
              errors::TypeMismatch);
}

// The result is the day count to the same date one period later. The day is clamped to the month's
// end: 31 January 2008 plus one month is 29 February, 29 days. Likewise 29 February 2008 plus one
// year is 365 days. A blank date gives the fixed counts listed, which do not depend on today.
TEST(GerexPeriods, NextDate) {
    struct {
        const char *key, *date;
        int days;
    } cases[] = {
        {"MES", "31-01-2008", 29},
        {"SEMESTRE", "01-01-2008", 182},
        {"TRIMESTRE", "01-01-2008", 91},
        {"ANO", "01-01-2008", 366},
        {"ANO", "29-02-2008", 365},
        {"QUINZE", "05-03-2008", 14},
        {"QUINZE", "", 15},
        {"ANO", "", 364},
        {"DIA", "2008-03-05", 1},
        {"semana", "05-03-2008", 7},
        {"QUADRIMESTRE", "31-10-2008", 120},
        {"HORA", "  ", 0},
        {"MES", "", 30},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Gerex::Periodicidade_Salta_Dias_por_Tipo_Peiodicidade(u(c.key), u(c.date)), c.days)
            << c.key << " " << c.date;
    // An unknown key gives 0 with a blank date, but raises TypeMismatch with a real date, as an
    // unreadable date also does.
    EXPECT_EQ(errorNumber([] { Gerex::Periodicidade_Salta_Dias_por_Tipo_Peiodicidade(u("HORA"), u("01-01-2008")); }),
              errors::TypeMismatch);
    EXPECT_EQ(errorNumber([] { Gerex::Periodicidade_Salta_Dias_por_Tipo_Peiodicidade(u("MES"), u("amanhã")); }),
              errors::TypeMismatch);
}

// Dias_Semana_str returns a three-letter Portuguese weekday for either date order. Text that is
// not a valid date gives an empty string.
TEST(GerexPeriods, Weekdays) {
    struct {
        const char *date, *name;
    } cases[] = {
        {"10-03-2008", "SEG"},
        {"11-03-2008", "TER"},
        {"12-03-2008", "QUA"},
        {"13-03-2008", "QUI"},
        {"14-03-2008", "SEX"},
        {"15-03-2008", "SAB"},
        {"16-03-2008", "DOM"},
        {"2008-03-16", "DOM"},
        {"3", ""},
        {"", ""},
        {"31-02-2008", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Gerex::Dias_Semana_str(u(c.date)), u(c.name)) << c.date;
}

// Nome_do_Ficheiro_str keeps the text after the last backslash or slash. A trailing separator
// gives an empty result, while a text of only blanks comes back as given.
TEST(GerexPaths, SplittingPaths) {
    EXPECT_EQ(Gerex::Nome_do_Ficheiro_str(u("C:\\Pedidos\\ped01.txt")), u("ped01.txt"));
    EXPECT_EQ(Gerex::Nome_do_Ficheiro_str(u("ped01.txt")), u("ped01.txt"));
    EXPECT_EQ(Gerex::Nome_do_Ficheiro_str(u("C:\\Pedidos\\")), QString());
    EXPECT_EQ(Gerex::Nome_do_Ficheiro_str(u("/srv/pedidos/ped01.txt")), u("ped01.txt"));
    EXPECT_EQ(Gerex::Nome_do_Ficheiro_str(u("  ")), u("  "));

    // Directorio_Actual keeps the last part of the path; Directorio_Completo keeps everything up
    // to and including the last separator.
    EXPECT_EQ(Gerex::Directorio_Actual(u("C:\\Pedidos\\Entrada")), u("Entrada"));
    EXPECT_EQ(Gerex::Directorio_Completo(u("C:\\Pedidos\\Entrada")), u("C:\\Pedidos\\"));
    EXPECT_EQ(Gerex::Directorio_Actual(u("a/b/c"), u("/")), u("c"));
    EXPECT_EQ(Gerex::Directorio_Completo(u("abc")), QString());
    EXPECT_EQ(Gerex::Directorio_Actual(u("abc")), u("abc"));
    EXPECT_EQ(Gerex::Directorio_Actual(u("a\\b\\")), QString());
    EXPECT_EQ(Gerex::Directorio_Actual(u(" ")), QString());
    EXPECT_EQ(Gerex::Directorio_Completo(u(" ")), QString());
    // No separator given: the last of either slash.
    EXPECT_EQ(Gerex::Directorio_Actual(u("/srv/a\\b/c")), u("c"));
    EXPECT_EQ(Gerex::Directorio_Completo(u("/srv/pedidos/entrada")), u("/srv/pedidos/"));
    // A separator given matches exactly; one of another length never matches.
    EXPECT_EQ(Gerex::Directorio_Actual(u("a/b\\c"), u("\\")), u("c"));
    EXPECT_EQ(Gerex::Directorio_Completo(u("a/b\\c"), u("/")), u("a/"));
    EXPECT_EQ(Gerex::Directorio_Actual(u("a/b"), u("")), u("a/b"));
    EXPECT_EQ(Gerex::Directorio_Completo(u("a//b"), u("//")), QString());
}

// Cria_Directorio returns true only when it creates the folder. It returns false if the folder
// already exists, if a file has that name, if the parent is missing (the parent is not made
// either) and for an empty path.
TEST(GerexPaths, CriaDirectorio) {
    test::TempFolder temp;
    const QString folder = temp.file(u("Entrada"));
    EXPECT_TRUE(Gerex::Cria_Directorio(folder));
    EXPECT_TRUE(QDir(folder).exists());
    EXPECT_FALSE(Gerex::Cria_Directorio(folder)); // already there
    temp.write(u("ficheiro"), "x");
    EXPECT_FALSE(Gerex::Cria_Directorio(temp.file(u("ficheiro")))); // a file of that name
    EXPECT_TRUE(QFileInfo(temp.file(u("ficheiro"))).isFile());
    const QString deep = temp.file(u("falta/Entrada"));
    EXPECT_FALSE(Gerex::Cria_Directorio(deep)); // never the missing parents
    EXPECT_FALSE(QDir(temp.file(u("falta"))).exists());
    EXPECT_FALSE(Gerex::Cria_Directorio(QString()));
}
