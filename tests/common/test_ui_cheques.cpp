// Cheque printing: what one cheque prints and where, read back from a PDF.

#include "common/text/extenso.h"
#include "common/ui/cheques.h"
#include "errornumber.h"
#include "platform/error.h"
#include "support/testsupport.h"

#include <QFile>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QRegularExpression>
#include <functional>
#include <gtest/gtest.h>

using namespace zp;
using zp::test::errorNumber;

namespace {

using zp::test::u;

// Builds the layout from fixed cheque data: page height 8 and width 17, the amount at (120, 8),
// the place at (60, 20), the date with its position given as the texts "110" and "20", the words
// at (20, 40) and the payee at (20, 30).
Tessun::ChequeLayout layoutFor(double amount, const QString &date = u("05-03-2007")) {
    return Tessun::chequeLayout(8, 17, Currency::fromDouble(amount), 120, 8, u("Lisboa"), 60, 20, date, u("110"),
                                u("20"), 20, 40, u("Fulano de Tal"), 20, 30);
}

// Records a test failure when the program runs past 30 seconds or exits non-zero, but still
// returns whatever it wrote to standard output.
QString run(const QString &program, const QStringList &arguments) {
    QProcess p;
    p.start(program, arguments);
    EXPECT_TRUE(p.waitForFinished(30000)) << program.toStdString();
    EXPECT_EQ(p.exitCode(), 0) << program.toStdString() << " " << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

struct Word {
    QString text;
    double xMm, yMm;
};

// The words pdftotext finds, with their top-left corners in millimetres.
QList<Word> wordsOf(const QString &pdf) {
    // pdftotext -bbox writes each word with its box in points. Only the top-left corner and the
    // text are captured, then converted at 25.4 / 72 millimetres per point.
    const QString html = run(u("pdftotext"), {u("-bbox"), pdf, u("-")});
    static const QRegularExpression word(
        u("<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"[\\d.]+\" yMax=\"[\\d.]+\">([^<]*)</word>"));
    QList<Word> out;
    constexpr double mmPerPoint = 25.4 / 72;
    for (auto it = word.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        out.append({m.captured(3), m.captured(1).toDouble() * mmPerPoint, m.captured(2).toDouble() * mmPerPoint});
    }
    return out;
}

// Prints the same cheque data to a PDF file through a high-resolution QPrinter; between tests,
// only the copies, boldness, font size and page width vary.
void print(const QString &file, qint16 copies, bool bold = false, qint16 size = 10, float width = 17) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(file);
    Tessun::ImpCheques(printer, 8, width, Currency::fromDouble(1234.56), 120, 8, u("Lisboa"), 60, 20, u("05-03-2007"),
                       u("110"), u("20"), 20, 40, u("Fulano de Tal"), 20, 30, copies, u("Courier new"), bold, size);
}

} // namespace

TEST(ChequeLayout, TextsAndPositions) {
    const Tessun::ChequeLayout l = layoutFor(1234.56);
    EXPECT_EQ(l.pageTwips, QSizeF(9639, 4536)); // round(17 * 567) x round(8 * 567)
    ASSERT_EQ(l.texts.size(), 6);
    struct {
        const char *text;
        double x, y;
    } expected[] = {
        {"      1,234.56", 120, 8},
        {"Lisboa", 60, 20},
        {"5   3  2007", 110, 20},
        {"Fulano de Tal", 20, 30},
        {"Mil Duzentos e Trinta e Quatro Euros e ", 20, 40},
        {"Cinquenta e Seis Centimos", 20, 45},
    };
    // The amount is padded to 14 characters with a thousands comma. The date drops leading zeros
    // and puts three blanks after the day and two after the month.
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(l.texts.at(i).text, u(expected[i].text)) << i;
        EXPECT_DOUBLE_EQ(l.texts.at(i).xMm, expected[i].x) << i;
        EXPECT_DOUBLE_EQ(l.texts.at(i).yMm, expected[i].y) << i;
    }
    // A yyyy-MM-dd date gives the same day-month-year text.
    EXPECT_EQ(layoutFor(1234.56, u("2007-12-25")).texts.at(2).text, u("25   12  2007"));
    // The date position arrives as text and is read as a decimal number, with surrounding blanks
    // ignored.
    const Tessun::ChequeLayout decimals =
        Tessun::chequeLayout(8, 17, Currency(1), 0, 0, {}, 0, 0, u("01-01-2020"), u("10.5"), u(" 7 "), 0, 0);
    EXPECT_DOUBLE_EQ(decimals.texts.at(2).xMm, 10.5);
    EXPECT_DOUBLE_EQ(decimals.texts.at(2).yMm, 7);
}

TEST(ChequeLayout, WordsSplitAtTheLastBlankWithin48) {
    struct {
        double amount;
        const char *line1, *line2;
    } cases[] = {
        {0, "Zero Euros", ""},
        {150.75, "Cento e Cinquenta Euros e Setenta e Cinco ", "Centimos"},
    };
    for (const auto &c : cases) {
        const Tessun::ChequeLayout l = layoutFor(c.amount);
        EXPECT_EQ(l.texts.at(4).text, u(c.line1)) << c.amount;
        EXPECT_EQ(l.texts.at(5).text, u(c.line2)) << c.amount;
    }
    // Words of exactly 48 characters stay on line 1; 49 split.
    for (int length : {48, 49}) {
        double found = -1;
        // Amounts are tried in steps of 7 cents until the words reach exactly the wanted length.
        for (int cents = 100; cents < 1000000 && found < 0; cents += 7)
            if (Tessun::Extenso(Currency::fromDouble(cents / 100.0)).trimmed().size() == length)
                found = cents / 100.0;
        ASSERT_GE(found, 0) << length;
        const QString words = Tessun::Extenso(Currency::fromDouble(found)).trimmed();
        const Tessun::ChequeLayout l = layoutFor(found);
        if (length == 48) {
            EXPECT_EQ(l.texts.at(4).text, words);
            EXPECT_EQ(l.texts.at(5).text, QString());
        } else {
            EXPECT_TRUE(l.texts.at(4).text.endsWith(u(" "))) << words.toStdString();
            EXPECT_LE(l.texts.at(4).text.size(), 48);
            EXPECT_EQ(l.texts.at(4).text + l.texts.at(5).text, words);
            // The next blank lies beyond character 48.
            const qsizetype next = words.indexOf(u(" "), l.texts.at(4).text.size());
            EXPECT_TRUE(next < 0 || next >= 48) << words.toStdString();
        }
    }
}

// Negative amounts and 1e9 raise InvalidProcedureCall, while impossible or worded dates and
// non-numeric positions raise TypeMismatch. In every case the PDF file is never created.
TEST(ChequeLayout, BadInputFailsBeforePrinting) {
    struct {
        double amount;
        const char *date, *x, *y;
        int error;
    } cases[] = {
        {-1, "05-03-2007", "110", "20", errors::InvalidProcedureCall},
        {1e9, "05-03-2007", "110", "20", errors::InvalidProcedureCall},
        {10, "32-03-2007", "110", "20", errors::TypeMismatch},
        {10, "amanhã", "110", "20", errors::TypeMismatch},
        {10, "05-03-2007", "a", "20", errors::TypeMismatch},
        {10, "05-03-2007", "110", "", errors::TypeMismatch},
    };
    test::TempFolder temp;
    for (const auto &c : cases) {
        const QString file = temp.file(u("mau.pdf"));
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(file);
        EXPECT_EQ(errorNumber([&] {
                      Tessun::ImpCheques(printer, 8, 17, Currency::fromDouble(c.amount), 120, 8, u("Lisboa"), 60, 20,
                                         u(c.date), u(c.x), u(c.y), 20, 40);
                  }),
                  c.error)
            << c.amount << " " << c.date << " " << c.x << " " << c.y;
        EXPECT_FALSE(QFile::exists(file)) << c.date;
    }
}

// 17 cm by 8 cm is about 482 by 227 points, and each copy prints one page. Zero or negative copies
// produce no file at all.
TEST(ImpCheques, PagesAndPageSize) {
    test::TempFolder temp;
    for (int copies : {1, 3}) {
        const QString file = temp.file(QStringLiteral("cheques%1.pdf").arg(copies));
        print(file, qint16(copies));
        const QString info = run(u("pdfinfo"), {file});
        EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+%1\\n").arg(copies))))
            << info.toStdString();
        EXPECT_TRUE(info.contains(QRegularExpression(u("Page size:\\s+482 x 227 pts")))) << info.toStdString();
    }
    for (int copies : {0, -1}) {
        const QString file = temp.file(QStringLiteral("nenhum%1.pdf").arg(copies));
        print(file, qint16(copies));
        EXPECT_FALSE(QFile::exists(file));
    }
}

TEST(ImpCheques, TextsStandWhereTheLayoutPutsThem) {
    test::TempFolder temp;
    const QString file = temp.file(u("cheque.pdf"));
    print(file, 1);
    const QList<Word> words = wordsOf(file);
    const double charMm = 0.6 * 10 * 25.4 / 72; // a 10-point monospaced character
    struct {
        const char *word;
        double x, y;
    } expected[] = {
        {"1,234.56", 120 + 6 * charMm, 8},  {"Lisboa", 60, 20}, {"5", 110, 20},  {"3", 110 + 4 * charMm, 20},
        {"2007", 110 + 7 * charMm, 20},     {"Fulano", 20, 30}, {"Mil", 20, 40}, {"Cinquenta", 20, 45},
        {"Centimos", 20 + 17 * charMm, 45},
    };
    for (const auto &e : expected) {
        const auto it = std::find_if(words.begin(), words.end(), [&](const Word &w) { return w.text == u(e.word); });
        ASSERT_NE(it, words.end()) << e.word;
        EXPECT_NEAR(it->xMm, e.x, 1.0) << e.word;
        EXPECT_NEAR(it->yMm, e.y, 1.0) << e.word;
    }
}

// The PDF is expected to use LiberationMono-Bold for the Courier new bold request. At 20 points
// each character is twice as wide, so the year starts seven 20-point characters after x = 110.
TEST(ImpCheques, FontNameBoldnessAndSizeApply) {
    test::TempFolder temp;
    const QString file = temp.file(u("negrito.pdf"));
    print(file, 1, true, 20);
    const QString fonts = run(u("pdffonts"), {file});
    EXPECT_TRUE(fonts.contains(u("LiberationMono-Bold"))) << fonts.toStdString();
    const QList<Word> words = wordsOf(file);
    const auto year = std::find_if(words.begin(), words.end(), [](const Word &w) { return w.text == u("2007"); });
    ASSERT_NE(year, words.end());
    EXPECT_NEAR(year->xMm, 110 + 7 * 0.6 * 20 * 25.4 / 72, 1.0);
}

TEST(ImpCheques, RefusedPageOrMissingPrinterPrintsNothing) {
    test::TempFolder temp;
    const QString file = temp.file(u("vazio.pdf"));
    // A page width of 0 raises error 482 and leaves no file behind.
    EXPECT_EQ(errorNumber([&] { print(file, 1, false, 10, 0); }), 482);
    EXPECT_FALSE(QFile::exists(file));
    // Bad input is refused before any printer is looked for.
    EXPECT_EQ(errorNumber([] {
                  Tessun::ImpCheques(8, 17, Currency(10), 0, 0, u("Lisboa"), 0, 0, u("hoje"), u("1"), u("1"), 0, 0);
              }),
              errors::TypeMismatch);
    // The missing-printer path can only be checked where no default printer exists. There, the
    // ImpCheques form without a QPrinter raises 482.
    if (!QPrinterInfo::defaultPrinter().isNull())
        GTEST_SKIP() << "this machine has a printer";
    EXPECT_EQ(errorNumber([] {
                  Tessun::ImpCheques(8, 17, Currency(10), 0, 0, u("Lisboa"), 0, 0, u("05-03-2007"), u("1"), u("1"), 0,
                                     0);
              }),
              482);
}
