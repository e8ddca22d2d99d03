// Date texts, default dates and the wait on the clock.

#include "common/text/dates.h"
#include "common/text/wait.h"

#include <QLocale>
#include <gtest/gtest.h>

namespace Tessun = zp::Tessun;

// GData gives dd-MM-yyyy and PData gives yyyy-MM-dd. Both accept either day order with dashes,
// day-first with slashes, single-digit parts (padded to two), and a trailing time after a blank or
// a T, which is dropped. Blanks around the text are trimmed. Any text that is not a real calendar
// date comes back unchanged: 30 February, 29 February 2007, day 32, mixed separators, no
// separators, a bare serial number, words and year zero.
TEST(TextDates, GDataAndPDataReadTheFixedForms) {
    // Each row holds an input, the GData result expected for it, and the PData result expected for
    // it.
    const struct {
        const char *text;
        const char *g;
        const char *p;
    } cases[] = {
        {"2026-12-13", "13-12-2026", "2026-12-13"},
        {"13-12-2026", "13-12-2026", "2026-12-13"},
        {"5-3-2008", "05-03-2008", "2008-03-05"},
        {"2008-3-5", "05-03-2008", "2008-03-05"},
        {"13/12/2026", "13-12-2026", "2026-12-13"},
        {"2026-12-13 10:20:30", "13-12-2026", "2026-12-13"},
        {"2026-12-13T10:20:30.000", "13-12-2026", "2026-12-13"},
        {"13-12-2026 23:59", "13-12-2026", "2026-12-13"},
        {" 2008-02-29 ", "29-02-2008", "2008-02-29"},
        {"", "", ""},
        {"2026-02-30", "2026-02-30", "2026-02-30"},
        {"2007-02-29", "2007-02-29", "2007-02-29"},
        {"32-01-2026", "32-01-2026", "32-01-2026"},
        {"2026-12/13", "2026-12/13", "2026-12/13"},
        {"20261213", "20261213", "20261213"},
        {"45000", "45000", "45000"},
        {"hello", "hello", "hello"},
        {"0000-01-01", "0000-01-01", "0000-01-01"},
    };
    for (const auto &c : cases) {
        // Streaming c.text names the input that failed, since one loop covers every row.
        EXPECT_EQ(Tessun::GData(QString::fromUtf8(c.text)), QString::fromUtf8(c.g)) << c.text;
        EXPECT_EQ(Tessun::PData(QString::fromUtf8(c.text)), QString::fromUtf8(c.p)) << c.text;
    }
}

// Each date must convert between the ISO and day-first forms in both directions. The system
// locale's short text, with or without a time, must read back to the ISO form through PData and to
// the same QDate through readDate. The locale is the machine's own, so this also checks forms the
// fixed table cannot list.
TEST(TextDates, RoundTripsThroughBothFormsAndThePlatformText) {
    const QLocale locale = QLocale::system();
    for (const QDate &date : {QDate(2026, 12, 13), QDate(2008, 2, 29), QDate(1930, 1, 1), QDate(1999, 12, 31),
                              QDate(2029, 7, 4), QDate(2000, 10, 1)}) {
        const QString iso = date.toString(QStringLiteral("yyyy-MM-dd"));
        const QString dmy = date.toString(QStringLiteral("dd-MM-yyyy"));
        EXPECT_EQ(Tessun::GData(iso), dmy);
        // Converting ISO to day-first and back must reproduce the original text exactly.
        EXPECT_EQ(Tessun::PData(Tessun::GData(iso)), iso);
        EXPECT_EQ(Tessun::GData(Tessun::PData(dmy)), dmy);
        const QString own = locale.toString(date, QLocale::ShortFormat);
        EXPECT_EQ(Tessun::PData(own), iso) << own.toStdString();
        // A time is added here so that PData must drop whatever time part the locale writes after
        // the date.
        const QString ownWithTime = locale.toString(QDateTime(date, QTime(17, 45, 12)), QLocale::ShortFormat);
        EXPECT_EQ(Tessun::PData(ownWithTime), iso) << ownWithTime.toStdString();
        EXPECT_EQ(zp::text::readDate(own), date);
    }
}

// defaultDate takes the day, month and year texts by reference, plus today's date. Each part that
// is empty or only blanks is filled from today and written back padded: with today 5 March 2008
// and only month 6 given, the parts become 05, 6, 2008 and the result is 05-06-2008. Parts that
// were given stay exactly as typed. If the parts do not form a valid date, the result is today and
// no part is rewritten. Invalid here includes 31 February, a non-number, month 13, day 0, a
// three-digit day and the two-digit year 08.
TEST(TextDates, DefaultDateFillsBlankPartsFromToday) {
    // A fixed today keeps every expected text independent of the day the test runs.
    const QDate today(2008, 3, 5);
    const struct {
        const char *name;
        const char *dia, *mes, *ano;
        const char *expected;
        const char *diaOut, *mesOut, *anoOut;
    } cases[] = {
        {"all blank", "", "", "", "05-03-2008", "05", "03", "2008"},
        {"blanks only", "  ", " ", "   ", "05-03-2008", "05", "03", "2008"},
        {"parts given", "7", " 3", "2008", "07-03-2008", "7", " 3", "2008"},
        {"leap day", "29", "2", "2008", "29-02-2008", "29", "2", "2008"},
        {"no 31 February", "31", "2", "2008", "05-03-2008", "31", "2", "2008"},
        {"no leap day", "29", "2", "2007", "05-03-2008", "29", "2", "2007"},
        {"month only", "", "6", "", "05-06-2008", "05", "6", "2008"},
        {"not a number", "ab", "3", "2008", "05-03-2008", "ab", "3", "2008"},
        {"month 13", "1", "13", "2008", "05-03-2008", "1", "13", "2008"},
        {"day never cut", "123", "3", "2008", "05-03-2008", "123", "3", "2008"},
        {"two-digit year", "7", "3", "08", "05-03-2008", "7", "3", "08"},
        {"year with a blank before", "7", "3", " 2009", "07-03-2009", "7", "3", " 2009"},
        {"day zero", "0", "3", "2008", "05-03-2008", "0", "3", "2008"},
    };
    // dia, mes and ano are fresh copies for each row, because defaultDate may rewrite them.
    for (const auto &c : cases) {
        QString dia = QString::fromUtf8(c.dia), mes = QString::fromUtf8(c.mes), ano = QString::fromUtf8(c.ano);
        EXPECT_EQ(zp::text::defaultDate(dia, mes, ano, today), QString::fromUtf8(c.expected)) << c.name;
        EXPECT_EQ(dia, QString::fromUtf8(c.diaOut)) << c.name;
        EXPECT_EQ(mes, QString::fromUtf8(c.mesOut)) << c.name;
        EXPECT_EQ(ano, QString::fromUtf8(c.anoOut)) << c.name;
    }
}

TEST(TextDates, DataDefeitoGivesTodayForBlankParts) {
    // Reading the date before and after the calls lets the check pass even if midnight falls
    // between them.
    const QDate before = QDate::currentDate();
    QString dia, mes, ano;
    const QString result = zp::Gerex::Data_Defeito_edat(dia, mes, ano);
    const QString shortcut = zp::Gerex::Data_Defeito_edat();
    const QDate after = QDate::currentDate();
    for (const QString &text : {result, shortcut})
        EXPECT_TRUE(text == before.toString(QStringLiteral("dd-MM-yyyy")) ||
                    text == after.toString(QStringLiteral("dd-MM-yyyy")))
            << text.toStdString();
    // The parts written back, joined year first, must equal PData of the result, so they come back
    // zero-padded.
    EXPECT_EQ(ano + QLatin1Char('-') + mes + QLatin1Char('-') + dia, Tessun::PData(result));
}

namespace {

// A clock that returns the given readings in turn, repeating the last one.
struct ScriptedClock {
    // Readings in milliseconds since the epoch. There must be at least one, since the index below
    // subtracts one from the size.
    std::vector<qint64> msecs;
    // Counts every call, including the reads made after the script runs out.
    std::size_t reads = 0;
    QDateTime operator()() {
        // The index stops at the last entry, so once the script is used up every further read
        // repeats the final reading.
        const qint64 ms = msecs[std::min(reads, msecs.size() - 1)];
        ++reads;
        // UTC keeps the readings free of any time-zone shift.
        return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
    }
};

} // namespace

// The first read fixes the start; the wait ends once a reading reaches the start's whole second
// plus the given seconds. A start of 100900 with one second gives a target of 101000, so the reads
// are 100900, 100950, 100999 and 101000: four in all. When the clock goes back, the target stays
// where it was: in that row the fifth read, 101000, ends the wait. Zero or negative seconds read
// nothing.
TEST(TextEspera, WaitsForTheClockToPassTheStartBySeconds) {
    const struct {
        const char *name;
        int seconds;
        std::vector<qint64> clock;
        // The expected number of clock reads, counting the first read that fixes the start.
        std::size_t reads;
    } cases[] = {
        {"zero returns at once", 0, {1000}, 0},
        {"negative returns at once", -3, {1000}, 0},
        {"one second ends at the next whole second", 1, {100900, 100950, 100999, 101000, 101500}, 4},
        {"late start still one whole second", 1, {100999, 101000}, 2},
        {"two seconds", 2, {100100, 101900, 102000}, 3},
        {"clock set back", 1, {100500, 99000, 99999, 100700, 101000, 102000}, 5},
    };
    for (const auto &c : cases) {
        ScriptedClock clock{c.clock};
        // std::ref passes this clock object itself, so the reads counted are the ones checked
        // below; a copy would leave clock.reads at zero.
        zp::text::waitWholeSeconds(c.seconds, std::ref(clock));
        EXPECT_EQ(clock.reads, c.reads) << c.name;
    }
}

// This uses the real clock. After Espera(1), the second-resolution stamps taken before and after
// must differ.
TEST(TextEspera, TimeStampsTakenAroundOneSecondDiffer) {
    const QString before = QDateTime::currentDateTime().toString(QStringLiteral("hh_mm_ss"));
    Tessun::Espera(1);
    const QString after = QDateTime::currentDateTime().toString(QStringLiteral("hh_mm_ss"));
    EXPECT_NE(before, after);
}
