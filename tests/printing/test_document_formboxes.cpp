// Boxes of pre-printed forms on the recording engine: the cells each
// character goes to (as the item log records them) and the tick box.

#include "printing/cPrinter.h"
#include "printing/itemlog.h"
#include "printing/support/recordingengine.h"
#include "support/testsupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

using zp::cPrinter;
using zp::printing::PrintedItem;
using zp::printing::testing::RecordingEngine;

namespace {

using zp::test::tw;

// Members are built in order: the folder, then the saved TMPDIR, then engine and printer. The
// constructor body repoints TMPDIR before Init, so the log lands in the folder. The destructor
// body restores TMPDIR before the members go.
struct Form {
    QTemporaryDir dir;
    QByteArray oldTmp = qgetenv("TMPDIR");
    RecordingEngine engine;
    cPrinter printer;
    Form() {
        qputenv("TMPDIR", QFile::encodeName(dir.path()));
        EXPECT_EQ(printer.Init(&engine, QStringLiteral("Form"), 0, QStringLiteral("S")), 0);
        engine.clearLog();
    }
    ~Form() { qputenv("TMPDIR", oldTmp); }
    // "text@x" for each logged item, in order.
    QStringList cells() const {
        QStringList out;
        for (const PrintedItem &item : zp::printing::ReadItemLog(printer.itemLogPath()))
            if (!item.ItemKey.isEmpty())
                out << item.Content.toString() + QLatin1Char('@') + QString::number(double(item.PosX));
        return out;
    }
};

} // namespace

TEST(CPrinterForms, CellsOfStringsAndGroupsAsATable) {
    struct Case {
        const char *what;
        std::function<void(cPrinter &)> call;
        QStringList cells;
    };
    // The string case starts at 100 - 4 = 96 and steps 5 mm leftwards, dropping '.' and ','.
    // Leading and trailing spaces are dropped, inner ones kept. Groups leave wider gaps between
    // blocks of three. Negatives get ")" at 99.5 and "(" before the first digit. Zero prints
    // nothing unless the last flag is false.
    const Case cases[] = {
        {"string right to left, separators dropped",
         [](cPrinter &p) { p.PrintStringNosBuracos(QStringLiteral("12.345,6"), 50, 100, 5, 4); },
         {"6@96", "5@91", "4@86", "3@81", "2@76", "1@71"}},
        {"string left to right",
         [](cPrinter &p) { p.PrintStringNosBuracos(QStringLiteral(" a b "), 50, 10, 5, 4, "l"); },
         {"a@10", " @15", "b@20"}},
        {"groups with decimals",
         [](cPrinter &p) { p.PrintGruposNosBuracos(QStringLiteral("1.234.567,89"), 3, 50, 100, 5, 20, true, 2, 12); },
         {"9@95", "8@90", "7@83", "6@78", "5@73", "4@63", "3@58", "2@53", "1@43"}},
        {"negative in parentheses",
         [](cPrinter &p) { p.PrintGruposNosBuracos(QStringLiteral("-1.234,00"), 3, 50, 100, 5, 20, true, 2, 12); },
         {")@99.5", "0@95", "0@90", "4@83", "3@78", "2@73", "1@63", "(@58"}},
        {"negative with separators kept",
         [](cPrinter &p) { p.PrintGruposNosBuracos(QStringLiteral("-1.234,00"), 3, 50, 100, 5, 20, false, 2, 12); },
         {")@99.5", "0@95", "0@90", "4@83", "3@78", "2@63", "1@58", "-@43", "(@38"}},
        {"zero filtered", [](cPrinter &p) { p.PrintGruposNosBuracos(QStringLiteral("0,00"), 3, 50, 100, 5, 20); }, {}},
        {"zero printed",
         [](cPrinter &p) { p.PrintGruposNosBuracos(QStringLiteral("0,00"), 3, 50, 100, 5, 20, false, 0, 0, false); },
         {"0@95", "0@90", "0@75"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Form form;
        c.call(form.printer);
        EXPECT_EQ(form.cells(), c.cells);
    }

    Form form;
    QString sentido = QStringLiteral("x");
    // An unknown direction is written back upper-cased and prints no box at all.
    form.printer.PrintStringNosBuracos(QStringLiteral("123"), 50, 100, 5, 4, sentido);
    EXPECT_EQ(sentido, QStringLiteral("X"));
    EXPECT_TRUE(form.engine.log().filter(QStringLiteral("textBox(")).isEmpty());
}

TEST(CPrinterForms, CheckBoxDrawsItsCrossAndPutsTheStyleBack) {
    Form form;
    RecordingEngine &e = form.engine;
    // Non-default brush and pen values that the check box must restore after drawing.
    e.setBrushStyle(3);
    e.setBrushColor(0x123456);
    e.setPenStyle(2);
    e.setPenColor(0x654321);
    const double ml = e.marginLeft(), mt = e.marginTop();
    e.clearLog();
    form.printer.PrintCheckBox(true, 10, 20, 5, 6, true, 2, 3);
    const auto lines = e.callsNamed(QStringLiteral("drawLine"));
    ASSERT_EQ(lines.size(), 2u);
    // The two diagonals of the cross, offset by the page margins read before the call.
    EXPECT_EQ(lines[0].args, (QVariantList{ml + tw(21), mt + tw(11), ml + tw(25), mt + tw(14)}));
    EXPECT_EQ(lines[1].args, (QVariantList{ml + tw(21), mt + tw(14), ml + tw(25), mt + tw(11)}));
    EXPECT_EQ(e.callsNamed(QStringLiteral("drawRectangle")).size(), 1u);
    EXPECT_EQ(e.brushStyle(), 3);
    EXPECT_EQ(e.brushColor(), 0x123456);
    EXPECT_EQ(e.penStyle(), 2);
    EXPECT_EQ(e.penColor(), 0x654321);

    e.setPenWidth(99);
    e.clearLog();
    // An unticked box draws nothing, yet still leaves the pen width at tw(0.1), replacing the 99
    // set above.
    form.printer.PrintCheckBox(false, 10, 20, 5, 6);
    EXPECT_TRUE(e.callsNamed(QStringLiteral("drawLine")).empty());
    EXPECT_TRUE(e.callsNamed(QStringLiteral("drawRectangle")).empty());
    EXPECT_EQ(e.penWidth(), tw(0.1));
}
