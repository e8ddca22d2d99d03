// cPrinter's style and drawing members on the recording engine: what reaches
// the engine, in which order, and what is refused before anything is drawn.

#include "printing/cPrinter.h"
#include "printing/engine/displaylistengine.h"
#include "printing/support/recordingengine.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>

using zp::cPrinter;
using zp::printing::testing::RecordingEngine;

namespace {

// Each test gets a fresh engine with margins of 1000 and 500 twips and a pen width of 7, so
// expected positions are offsets from these margins and a restored pen shows up as setPenWidth(7).
// clearLog drops the setup calls, leaving only what the tested member sends.
struct Fixture {
    RecordingEngine engine;
    cPrinter printer;
    Fixture() {
        engine.setMarginLeft(1000);
        engine.setMarginTop(500);
        engine.setPenWidth(7);
        printer.bindEngine(&engine);
        engine.clearLog();
    }
};

// Twips as cPrinter computes them (single precision), printed as the log prints doubles.
QString twText(double mm) { return QString::number(double(float(mm * 56.7))); }
// E.g. at(1000, 20) is 1000 + float(1134), printed "2134"; QString::number keeps 6 significant
// digits, so twText(0.5) prints as "28.35".
QString at(double margin, double mm) { return QString::number(margin + double(float(mm * 56.7))); }

} // namespace

// Every case expects either an exact log or an error number. When a case has an error, its empty
// log shows that the check happens before any call reaches the engine. The logs show the argument
// order: pLine(1, 2, 3, 4) draws from 2 mm right of the left margin and 1 mm below the top to 4 mm
// and 3 mm, so the first of each pair is vertical.
TEST(CPrinterDrawing, MembersDriveTheEngineAsATable) {
    const double nan = std::nan("");
    struct Case {
        const char *what;
        std::function<void(RecordingEngine &)> before;
        std::function<void(cPrinter &)> call;
        QStringList log; // empty with error: nothing reached the engine
        int error = 0;
    };
    // pBox's expected rectangle is left and top from its second and first arguments, right and
    // bottom adding the third and fourth as width and height. Its pen is 5 tenths, 0.5 mm.
    const Case cases[] = {
        {"PColor", {}, [](cPrinter &p) { EXPECT_EQ(p.PColor(255), 0); }, {QStringLiteral("setTextColor(255)")}},
        {"PFill defaults",
         {},
         [](cPrinter &p) { EXPECT_EQ(p.PFill(), 0); },
         {QStringLiteral("setBrushColor(16777215)"), QStringLiteral("setBrushStyle(0)"),
          QStringLiteral("setPenColor(0)"), QStringLiteral("setPenStyle(0)"),
          QStringLiteral("setPenWidth(%1)").arg(twText(0.1))}},
        {"PFill NaN width", {}, [&](cPrinter &p) { p.PFill(1, 0, 0, 0, nan); }, {}, 13},
        {"pBox: pen width Exp/10 mm, then restored",
         {},
         [](cPrinter &p) { EXPECT_FALSE(p.pBox(10, 20, 30, 40, 5, 60, 70).isValid()); },
         {QStringLiteral("setPenWidth(%1)").arg(twText(0.5)),
          QStringLiteral("drawRectangle(%1, %2, %3, %4, 60, 70)")
              .arg(at(1000, 20), at(500, 10),
                   QString::number(1000 + double(float(20 * 56.7)) + double(float(30 * 56.7))),
                   QString::number(500 + double(float(10 * 56.7)) + double(float(40 * 56.7)))),
          QStringLiteral("setPenWidth(7)")}},
        {"pBox NaN", {}, [&](cPrinter &p) { p.pBox(nan, 0, 1, 1); }, {}, 13},
        {"pLine solid pen uses Exp",
         {},
         [](cPrinter &p) { EXPECT_EQ(p.pLine(1, 2, 3, 4, 2), 0); },
         {QStringLiteral("setPenWidth(%1)").arg(twText(0.2)),
          QStringLiteral("drawLine(%1, %2, %3, %4)").arg(at(1000, 2), at(500, 1), at(1000, 4), at(500, 3)),
          QStringLiteral("setPenWidth(7)")}},
        {"pLine under a non-solid pen: width 0",
         [](RecordingEngine &e) { e.setPenStyle(2); },
         [](cPrinter &p) { p.pLine(1, 2, 3, 4, 9); },
         {QStringLiteral("setPenWidth(0)"),
          QStringLiteral("drawLine(%1, %2, %3, %4)").arg(at(1000, 2), at(500, 1), at(1000, 4), at(500, 3)),
          QStringLiteral("setPenWidth(7)")}},
        {"pLine without Y2", {}, [](cPrinter &p) { p.pLine(1, 2, std::nullopt, 4); }, {}, 13},
        {"pLine without x2", {}, [](cPrinter &p) { p.pLine(1, 2, 3); }, {}, 13},
        {"pCircle",
         {},
         [](cPrinter &p) { EXPECT_EQ(p.pCircle(10, 20, 5), 0); },
         {QStringLiteral("setPenWidth(%1)").arg(twText(0.1)),
          QStringLiteral("drawCircle(%1, %2, %3)").arg(at(1000, 20), at(500, 10), twText(5)),
          QStringLiteral("setPenWidth(7)")}},
        {"pCircle with a non-solid pen still uses Exp",
         [](RecordingEngine &e) { e.setPenStyle(1); },
         [](cPrinter &p) { p.pCircle(10, 20, 5, 3); },
         {QStringLiteral("setPenWidth(%1)").arg(twText(0.3)),
          QStringLiteral("drawCircle(%1, %2, %3)").arg(at(1000, 20), at(500, 10), twText(5)),
          QStringLiteral("setPenWidth(7)")}},
        {"PFont in its order",
         {},
         [](cPrinter &p) {
             // A named optional, because PFont writes the size back to the caller's variable, as
             // the next test shows.
             std::optional<double> size = 11.5;
             p.PFont(QStringLiteral("Arial"), size, true, false, true);
         },
         {QStringLiteral("setFontBold(true)"), QStringLiteral("setFontName(Arial)"),
          QStringLiteral("setFontSize(11.5)"), QStringLiteral("setFontItalic(false)"),
          QStringLiteral("setFontUnderline(true)")}},
        {"PFont nothing given changes nothing", {}, [](cPrinter &p) { EXPECT_EQ(p.PFont(), 0); }, {}},
        {"PFont size NaN", {}, [&](cPrinter &p) { p.PFont(QStringLiteral("Arial"), nan); }, {}, 13},
    };
    // SCOPED_TRACE labels any failure with the case's name.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        if (c.before) {
            c.before(f.engine);
            f.engine.clearLog();
        }
        // A case that expects no error fails on the number if it throws; one that expects an error
        // fails with "no error raised" if it does not throw.
        try {
            c.call(f.printer);
            EXPECT_EQ(c.error, 0) << "no error raised";
        } catch (const zp::Error &e) {
            EXPECT_EQ(e.number(), c.error) << e.what();
        }
        EXPECT_EQ(f.engine.log(), c.log);
    }
}

// A size of 0 reaches the engine as 8 and is written back into the caller's optional.
TEST(CPrinterDrawing, FontSizeZeroBecomesEightInTheCallersVariable) {
    Fixture f;
    std::optional<double> size = 0.0;
    f.printer.PFont(std::nullopt, size);
    ASSERT_TRUE(size.has_value());
    EXPECT_DOUBLE_EQ(*size, 8);
    EXPECT_EQ(f.engine.log(), QStringList{QStringLiteral("setFontSize(8)")});
}

// Slot 0 holds an empty picture from the start, and PNewImg hands out the next number even for a
// null image. Number 0 in PDrawImg means the last one registered and is written back.
TEST(CPrinterDrawing, PicturesAreRegisteredAndDrawnByNumber) {
    Fixture f;
    EXPECT_EQ(f.printer.pictures().size(), 1u); // slot 0, empty
    EXPECT_TRUE(f.printer.pictures()[0].isNull());
    QImage small(10, 20, QImage::Format_RGB32), large(30, 40, QImage::Format_RGB32);
    EXPECT_EQ(f.printer.PNewImg(small), 1);
    EXPECT_EQ(f.printer.PNewImg(QImage()), 2); // an entry without a picture
    EXPECT_EQ(f.printer.PNewImg(large), 3);

    // Must be a variable, because PDrawImg writes the number it used back into it.
    qint16 number = 0; // 0: the last, written back
    EXPECT_EQ(f.printer.PDrawImg(number, 10, 20, 30.0, 40.0, 4, 1.0), 0);
    EXPECT_EQ(number, 3);
    EXPECT_EQ(f.engine.log(), QStringList{QStringLiteral("drawPicture(image 30x40, %1, %2, %3, %4, 4, 1)")
                                              .arg(at(1000, 20), at(500, 10), twText(30), twText(40))});
    f.engine.clearLog();
    f.printer.PDrawImg(1, 0, 0); // own size: both left out
    // With both coordinates 0 the position is the margins themselves, and a size left out logs as
    // "-".
    EXPECT_EQ(f.engine.log(), QStringList{QStringLiteral("drawPicture(image 10x20, 1000, 500, -, -, 0, 0)")});
    f.engine.clearLog();
    // This draws nothing, so the log stays empty for the check after the refused calls.
    EXPECT_EQ(f.printer.PDrawImg(2, 0, 0), 0); // no picture: nothing drawn

    struct Refused {
        const char *what;
        std::function<void()> call;
        int error;
    };
    const double nan = std::nan("");
    const Refused refused[] = {
        {"past the last", [&] { f.printer.PDrawImg(4, 0, 0); }, 9},
        {"negative", [&] { f.printer.PDrawImg(-1, 0, 0); }, 9},
        {"width only", [&] { f.printer.PDrawImg(1, 0, 0, 10.0, std::nullopt); }, 13},
        {"height only", [&] { f.printer.PDrawImg(1, 0, 0, std::nullopt, 10.0); }, 13},
        {"Y not a number", [&] { f.printer.PDrawImg(1, nan, 0); }, 13},
    };
    // Each refused call must throw its number; the empty log afterwards shows none of them reached
    // the engine.
    for (const Refused &r : refused) {
        SCOPED_TRACE(r.what);
        try {
            r.call();
            ADD_FAILURE() << "accepted";
        } catch (const zp::Error &e) {
            EXPECT_EQ(e.number(), r.error);
        }
    }
    EXPECT_TRUE(f.engine.log().isEmpty());
}

// Conversion uses 56.7 twips per millimetre in single precision: 10 mm gives 567, 567 twips give
// 10 mm, and 1/3 mm gives float(56.7 / 3). A missing or NaN value raises 13. With no engine bound,
// VSPrinter() returns null.
TEST(CPrinterDrawing, ConversionsAndTheEngine) {
    cPrinter printer;
    EXPECT_EQ(printer.VSPrinter(), nullptr);
    EXPECT_FLOAT_EQ(printer.ConvertmmTW(10), 567.0f);
    EXPECT_FLOAT_EQ(printer.ConvertTWmm(567), 10.0f);
    EXPECT_EQ(printer.ConvertmmTW(1.0 / 3), float(56.7 / 3));
    for (auto call : {std::function<void()>([&] { printer.ConvertmmTW(std::nullopt); }),
                      std::function<void()>([&] { printer.ConvertTWmm(std::nan("")); })}) {
        try {
            call();
            ADD_FAILURE() << "converted";
        } catch (const zp::Error &e) {
            EXPECT_EQ(e.number(), 13);
        }
    }
    // On the real engine a refused code passes through to the caller.
    zp::printing::DisplayListEngine engine;
    printer.bindEngine(&engine);
    EXPECT_EQ(printer.VSPrinter(), &engine);
    try {
        // Brush style 9 comes back from the display-list engine as error 380.
        printer.PFill(9);
        ADD_FAILURE() << "brush style 9 accepted";
    } catch (const zp::Error &e) {
        EXPECT_EQ(e.number(), 380);
    }
    // The printer listens to the engine: let go of it before the engine goes.
    printer.bindEngine(nullptr);
}
