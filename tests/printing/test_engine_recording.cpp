// The recording engine's own contract, which the document-layer tests rely on.

#include "printing/support/recordingengine.h"

#include <gtest/gtest.h>
#include <optional>

using zp::printing::EngineObservation;
using zp::printing::PrintEngine;
using zp::printing::PrintEngineObserver;
using zp::printing::testing::RecordingEngine;

namespace {

// Each notification is recorded with the page current when it is raised, so both order and page
// numbers are checked in one list.
struct Trace : PrintEngineObserver {
    QStringList seen;
    void pageStarted(PrintEngine &e) override { seen << QStringLiteral("started %1").arg(e.currentPage()); }
    void pageEnded(PrintEngine &e) override { seen << QStringLiteral("ended %1").arg(e.currentPage()); }
    void documentEnded(PrintEngine &) override { seen << QStringLiteral("document ended"); }
    void layoutLine(PrintEngine &) override { seen << QStringLiteral("layout"); }
};

} // namespace

// The log shows numbers in short form, such as 56.7 and 4.5, and a size set through font() is
// logged as setFontSize, so changes made through the font object are recorded too.
TEST(EngineRecording, LogsWritesAndReadsThemBack) {
    RecordingEngine engine;
    engine.setPenWidth(56.7);
    engine.setFontName(QStringLiteral("Arial"));
    engine.font().setSize(12);
    engine.drawLine(1, 2, 3, 4.5);
    EXPECT_EQ(engine.log(), QStringList({QStringLiteral("setPenWidth(56.7)"), QStringLiteral("setFontName(Arial)"),
                                         QStringLiteral("setFontSize(12)"), QStringLiteral("drawLine(1, 2, 3, 4.5)")}));
    EXPECT_DOUBLE_EQ(engine.penWidth(), 56.7);
    EXPECT_DOUBLE_EQ(engine.fontSize(), 12);
    EXPECT_EQ(engine.callsNamed(QStringLiteral("drawLine")).size(), 1u);
}

// startDoc starts page 1, newPage ends 1 and starts 2, raiseLayoutLine adds layout on request, and
// endDoc ends page 2 and then the document. After reset, raisePageStarted reaches nobody, so the
// six entries stay.
TEST(EngineRecording, DocumentNotificationsInOrderAndOnRequest) {
    RecordingEngine engine;
    Trace trace;
    std::optional<EngineObservation> watchTrace;
    watchTrace.emplace(engine, trace);
    engine.startDoc();
    engine.newPage();
    engine.raiseLayoutLine();
    engine.endDoc();
    EXPECT_EQ(trace.seen,
              QStringList({QStringLiteral("started 1"), QStringLiteral("ended 1"), QStringLiteral("started 2"),
                           QStringLiteral("layout"), QStringLiteral("ended 2"), QStringLiteral("document ended")}));
    watchTrace.reset();
    engine.raisePageStarted();
    EXPECT_EQ(trace.seen.size(), 6);
}

// The width is the widest line, 5 × 100 = 500, and the height is 2 lines × 200 = 400. With no
// margins a 1000-twip line holds 1000 / 100 = 10 characters, so 25 characters take 3 lines, or
// 600.
TEST(EngineRecording, MeasuresWithFixedSizes) {
    RecordingEngine engine;
    engine.charWidth = 100;
    engine.lineHeight = 200;
    EXPECT_DOUBLE_EQ(engine.textWidth(QStringLiteral("abc\nabcde")), 500);
    EXPECT_DOUBLE_EQ(engine.textHeight(QStringLiteral("abc\nabcde")), 400);
    engine.setMarginLeft(0);
    engine.setMarginRight(0);
    engine.setPageWidth(1000);
    engine.setParagraphToMeasure(QString(25, QLatin1Char('x')));
    EXPECT_DOUBLE_EQ(engine.paragraphHeight(), 600); // 10 characters a line
}
