// The value field and its fixed-width number formatter.

#include "common/controls/FuncCtrl.h"
#include "common/controls/Valor.h"
#include "platform/ui/dialogs.h"

#include <QApplication>
#include <QClipboard>
#include <QFocusEvent>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace zp;

namespace {

// Builds a Currency from decimal text; every case below is ASCII, so Latin-1 suffices.
Currency amount(const char *text) { return Currency::fromText(QString::fromLatin1(text)); }

// Every result is 30 characters: align 1 pads on the right, 2 on the left, and 0 or 3 gives 30 NUL
// characters. Rounding is to the decimals, 0.125 going up to 0.13; with 0 decimals the decimal
// separator still ends the number, empty separators become spaces, only the first character of a
// longer separator is used, and -3 decimals behaves as 0, so 1234567.5 becomes 1,234,568.
TEST(FormataValorAlinhado, FixedWidthTexts) {
    struct Case {
        const char *value;
        int align;
        int decimals;
        const char *dec;
        const char *thou;
        QString expected;
    } cases[] = {
        {"1234.5", 2, 2, ",", ".", QString(22, ' ') + "1.234,50"},
        {"1234.5", 1, 2, ",", ".", "1.234,50" + QString(22, ' ')},
        {"1234.5", 3, 2, ",", ".", QString(30, QChar(0))},
        {"1234.5", 0, 2, ",", ".", QString(30, QChar(0))},
        {"0.125", 1, 2, ".", ",", "0.13" + QString(26, ' ')},
        {"-1234.567", 1, 2, ".", ",", "-1,234.57" + QString(21, ' ')},
        {"1234", 1, 0, ".", ",", "1,234." + QString(24, ' ')},
        {"1234", 1, 0, "", "", "1 234 " + QString(24, ' ')},
        {"1234567.5", 2, -3, "..", ",,", QString(20, ' ') + "1,234,568."},
        {"0.5", 1, 6, ".", ",", "0.500000" + QString(22, ' ')},
        {"922337203685477.5807", 1, 12, ".", ",", "922,337,203,685,477.5807000000"},
        // Ends of the currency range rounded past them.
        {"922337203685477.5807", 1, 0, ".", ",", "922,337,203,685,478." + QString(10, ' ')},
        {"-922337203685477.5808", 2, 0, ".", ",", QString(9, ' ') + "-922,337,203,685,478."},
        {"-922337203685477.5808", 1, 3, ".", ",", "-922,337,203,685,477.581" + QString(6, ' ')},
        {"-0.004", 1, 2, ".", ",", "0.00" + QString(26, ' ')},
    };
    // Past Currency's four places the digits are zeros, as the 12-decimal case shows, and -0.004
    // rounded to 0.00 loses its sign.
    for (const Case &c : cases) {
        const QString got = FuncCtrl::Formata_Valor_Alinhado_str(
            amount(c.value), c.align, c.decimals, QString::fromLatin1(c.dec), QString::fromLatin1(c.thou));
        EXPECT_EQ(got.size(), 30) << c.value;
        EXPECT_EQ(got, c.expected) << c.value << " align " << c.align << " decimals " << c.decimals;
    }
}

TEST(ValorDisplay, FormattedFromTheValue) {
    struct Case {
        const char *value;
        int decimals;
        const char *dec;
        const char *thou;
        const char *shown;
    } cases[] = {
        {"1234.5", 2, ".", ",", "1,234.50"}, {"0.125", 2, ".", ",", "0.13"}, {"-1234.567", 2, ".", ",", "-1,234.57"},
        {"1234", 0, ".", ",", "1,234."},     {"1234", 0, "", "", "1 234"},   {"1234.5", 2, ",", ".", "1.234,50"},
    };
    // The setters run thousands separator, decimal separator, decimals, then value, so the value
    // is formatted with all three; 1234 with 0 decimals shows '1,234.' but '1 234' when both
    // separators are empty.
    for (const Case &c : cases) {
        Valor v;
        v.setSepMilhares(QString::fromLatin1(c.thou));
        v.setSeparador(QString::fromLatin1(c.dec));
        v.setDecimais(c.decimals);
        v.setValor(amount(c.value));
        EXPECT_EQ(v.text1()->text(), QString::fromLatin1(c.shown)) << c.value;
        EXPECT_EQ(v.Texto(), QString::fromLatin1(c.shown)) << c.value;
    }
    Valor v;
    EXPECT_EQ(v.text1()->text(), QStringLiteral("0"));
    v.setValor(amount("1234.5"));
    v.setSepMilhares(QStringLiteral("."));
    EXPECT_EQ(v.text1()->text(), QStringLiteral("1,234.50")) << "a thousands separator waits for the next formatting";
    // setTexto leaves the text alone, while setDecimais reformats, now using the waiting '.'
    // thousands separator beside the '.' decimal one.
    v.setTexto(QStringLiteral("ignored"));
    EXPECT_EQ(v.Texto(), QStringLiteral("1,234.50"));
    v.setDecimais(1);
    EXPECT_EQ(v.text1()->text(), QStringLiteral("1.234.5"));
}

TEST(ValorValue, RoundedToTheDecimalsAndDecimaisFromAnyValue) {
    Valor v;
    // The value is kept rounded to the decimals, two by default, so 2.345 becomes 2.35.
    v.setValor(amount("2.345"));
    EXPECT_EQ(v.getValor(), amount("2.35"));
    struct Case {
        QVariant in;
        int out;
    } cases[] = {{QStringLiteral("abc"), 0}, {2.5, 2}, {3.5, 4}, {QStringLiteral("1"), 1}};
    // Decimais takes any QVariant: text that is no number gives 0, and halves go to the even
    // number, 2.5 to 2 and 3.5 to 4.
    for (const Case &c : cases) {
        v.setDecimais(c.in);
        EXPECT_EQ(v.Decimais(), c.out) << c.in.toString().toStdString();
    }
    ui::DialogScript script;
    v.setDecimais(5);
    EXPECT_EQ(v.getValor(), Currency()); // the rounding routine refuses 5 decimals
    EXPECT_EQ(script.count(ui::ShownBox::Message), 1);
}

class ValorOnWindow : public ::testing::Test {
protected:
    // Answers any box a test did not expect, so none can wait for a user.
    ui::DialogScript unexpected;
    // Runs after each test body, so a box from any step fails the test.
    void TearDown() override { EXPECT_TRUE(unexpected.shown().empty()) << "a box no test expected"; }
    void SetUp() override {
        auto *layout = new QVBoxLayout(&window);
        other = new QLineEdit(&window);
        v = new Valor(&window);
        layout->addWidget(other);
        layout->addWidget(v);
        box = v->text1();
        window.show();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        // Focus starts on the sibling edit, so enter() causes a real focus-in on the value field.
        other->setFocus();
    }
    void enter() {
        v->setFocus();
        QCoreApplication::processEvents();
        ASSERT_TRUE(box->hasFocus());
    }
    void leave() {
        other->setFocus();
        QCoreApplication::processEvents();
    }
    QWidget window;
    QLineEdit *other = nullptr;
    Valor *v = nullptr;
    QLineEdit *box = nullptr;
};

// Entering swaps the display form for the plain number with '.' as decimal point, all selected;
// leaving restores the thousands separators.
TEST_F(ValorOnWindow, EditFormOnEnteringAndDisplayFormOnLeaving) {
    v->setValor(amount("1234.5"));
    enter();
    EXPECT_EQ(box->text(), QStringLiteral("1234.50"));
    EXPECT_EQ(box->selectedText(), box->text());
    leave();
    EXPECT_EQ(box->text(), QStringLiteral("1,234.50"));
    // A click in the field selects the plain number too.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(3, box->height() / 2));
    QCoreApplication::processEvents();
    EXPECT_EQ(box->selectedText(), QStringLiteral("1234.50"));
    // Other separators: the decimal one becomes ".", the thousands one goes.
    leave();
    // The field is left first; setSeparador then reformats, taking the waiting thousands separator
    // along.
    v->setSepMilhares(QStringLiteral("."));
    v->setSeparador(QStringLiteral(","));
    EXPECT_EQ(box->text(), QStringLiteral("1.234,50"));
    enter();
    EXPECT_EQ(box->text(), QStringLiteral("1234.50"));
}

TEST_F(ValorOnWindow, NumberBeingTypedKeepsItsPointWhenThousandsSeparatorIsAPoint) {
    v->setSepMilhares(QStringLiteral("."));
    v->setSeparador(QStringLiteral(","));
    v->setValor(amount("1234.5"));
    enter();
    ASSERT_EQ(box->text(), QStringLiteral("1234.50"));
    // The typed '.' must stay a decimal point even though '.' is also the thousands separator, so
    // 9876.25 is read as typed.
    QTest::keyClicks(box, QStringLiteral("9876.25"));
    ASSERT_EQ(v->getValor(), amount("9876.25"));

    // A click while typing selects the whole number but leaves it as typed.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(3, box->height() / 2));
    QCoreApplication::processEvents();
    EXPECT_EQ(box->text(), QStringLiteral("9876.25"));
    EXPECT_EQ(box->selectedText(), QStringLiteral("9876.25"));

    // The window loses and regains the activation (or a menu closes).
    box->end(false);
    // Focus lost and regained through window activation or a popup leaves the typed text unchanged
    // and unselected.
    for (Qt::FocusReason reason : {Qt::ActiveWindowFocusReason, Qt::PopupFocusReason}) {
        QFocusEvent out(QEvent::FocusOut, reason);
        QApplication::sendEvent(box, &out);
        QFocusEvent in(QEvent::FocusIn, reason);
        QApplication::sendEvent(box, &in);
        EXPECT_EQ(box->text(), QStringLiteral("9876.25")) << reason;
        EXPECT_TRUE(box->selectedText().isEmpty()) << reason;
    }
    // Backspace removes the last 5, and its release reads 9876.2.
    QTest::keyClick(box, Qt::Key_Backspace);
    EXPECT_EQ(v->getValor(), amount("9876.2"));
    leave();
    EXPECT_EQ(box->text(), QStringLiteral("9.876,20"));

    // Coming back to the formatted text still gives the plain number.
    QFocusEvent in(QEvent::FocusIn, Qt::ActiveWindowFocusReason);
    QApplication::sendEvent(box, &in);
    EXPECT_EQ(box->text(), QStringLiteral("9876.20"));
}

// Every key release reads the text into the value and raises KeyUp, five for '-12.5'; leaving then
// shows -12 with the default two decimals.
TEST_F(ValorOnWindow, TypedValueIsTakenAtEveryKeyRelease) {
    enter();
    QSignalSpy ups(v, &Valor::KeyUp);
    QTest::keyClicks(box, QStringLiteral("-12.5"));
    EXPECT_EQ(box->text(), QStringLiteral("-12.5"));
    EXPECT_EQ(v->getValor(), amount("-12.5"));
    EXPECT_EQ(ups.count(), 5);
    QTest::keyClick(box, Qt::Key_Backspace);
    EXPECT_EQ(v->getValor(), amount("-12"));
    leave();
    EXPECT_EQ(box->text(), QStringLiteral("-12.00"));
}

TEST_F(ValorOnWindow, KeyFilterRefusesWhatMakesNoNumber) {
    enter();
    QTest::keyClicks(box, QStringLiteral("12"));
    box->setCursorPosition(0);
    // Letters, comma, space and plus are refused and the caret is sent to the end;
    // setCursorPosition(0) puts it back before the next try.
    for (const QString &bad : {QStringLiteral("a"), QStringLiteral(","), QStringLiteral(" "), QStringLiteral("+")}) {
        QTest::keyClicks(box, bad);
        QCoreApplication::processEvents();
        EXPECT_EQ(box->text(), QStringLiteral("12")) << bad.toStdString();
        EXPECT_EQ(box->cursorPosition(), 2) << "caret sent to the end";
        box->setCursorPosition(0);
    }
    // Pasting with Ctrl+V is refused too, so the clipboard's 999 never reaches the text.
    QApplication::clipboard()->setText(QStringLiteral("999"));
    QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
    QCoreApplication::processEvents();
    EXPECT_EQ(box->text(), QStringLiteral("12"));
}

TEST_F(ValorOnWindow, DeleteKeyEditsTheNumber) {
    enter();
    QTest::keyClicks(box, QStringLiteral("125"));
    // The caret sits after the 1, so Delete removes the 2.
    box->setCursorPosition(1);
    // X11 gives the Delete key the text DEL (127); it is no typed character.
    QTest::sendKeyEvent(QTest::Click, box, Qt::Key_Delete, QStringLiteral("\x7f"), Qt::NoModifier);
    QCoreApplication::processEvents();
    EXPECT_EQ(box->text(), QStringLiteral("15"));
    EXPECT_EQ(box->cursorPosition(), 1) << "the caret was not sent to the end";
    EXPECT_EQ(v->getValor(), amount("15"));
}

TEST_F(ValorOnWindow, NumbersAtTheEndOfTheRangeFormatOnEnterAndLeaving) {
    // Comprimento 0 lifts the length limit, and 0 decimals makes Return and focus-out both round
    // to a whole number one past the range's end.
    v->setComprimento(0);
    v->setDecimais(0);
    enter();
    QTest::keyClicks(box, QStringLiteral("-922337203685477.5")); // rounds to one past the range
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(box->text(), QStringLiteral("-922,337,203,685,478."));
    box->selectAll();
    QTest::keyClicks(box, QStringLiteral("-922337203685477.5"));
    // Leaving formats the same rounded text as Return did.
    leave();
    EXPECT_EQ(box->text(), QStringLiteral("-922,337,203,685,478."));
}

TEST_F(ValorOnWindow, LengthLimit) {
    v->setComprimento(0);
    enter();
    const QString longText = QStringLiteral("12345678901234.5-");
    QTest::keyClicks(box, longText);
    EXPECT_EQ(box->text(), longText) << "no limit with Comprimento 0";

    // A text longer than Comprimento without a point: every key but the
    // point is refused (caret sent to the end); the point passes the filter
    // and meets the box's own length limit.
    v->setComprimento(10);
    const QString eleven = QStringLiteral("12345678901");
    for (const QString &k : {QStringLiteral("5"), QStringLiteral("-")}) {
        box->setText(eleven);
        box->setCursorPosition(0);
        QTest::keyClicks(box, k);
        QCoreApplication::processEvents();
        EXPECT_EQ(box->text(), eleven) << k.toStdString();
        EXPECT_EQ(box->cursorPosition(), 11) << k.toStdString();
    }
    box->setCursorPosition(0);
    QTest::keyClicks(box, QStringLiteral("."));
    QCoreApplication::processEvents();
    EXPECT_EQ(box->text(), eleven);
    EXPECT_EQ(box->cursorPosition(), 0);
    // With a point in the text the filter lets digits through up to the limit.
    box->setText(QStringLiteral("1.2"));
    box->end(false);
    // The ten digits typed after '1.2' stop once the text is ten characters long.
    QTest::keyClicks(box, QStringLiteral("3456789012"));
    EXPECT_EQ(box->text(), QStringLiteral("1.23456789"));
}

TEST_F(ValorOnWindow, LargestNumberAndBeyond) {
    // Comprimento 0 lets all fifteen digits be typed.
    v->setComprimento(0);
    enter();
    // The largest whole number Currency holds is taken as it is.
    QTest::keyClicks(box, QStringLiteral("922337203685477"));
    EXPECT_EQ(v->getValor(), Currency::fromInteger(922337203685477));
    ui::DialogScript script;
    QTest::keyClicks(box, QStringLiteral("8")); // 9223372036854778
    // One box with only OK reports the limit, and both the text and the value go back to 0.
    ASSERT_EQ(script.count(ui::ShownBox::Message), 1);
    EXPECT_EQ(script.shown().front().text,
              QStringLiteral("Número demasiado Grande !\ro Máximo é 922,337,203,685,477.00"));
    EXPECT_EQ(script.shown().front().style, ui::mb::OKOnly);
    EXPECT_EQ(box->text(), QStringLiteral("0"));
    EXPECT_EQ(v->getValor(), Currency());
}

TEST_F(ValorOnWindow, EnterFormatsThenRaisesEnterAndKeyPress) {
    enter();
    QTest::keyClicks(box, QStringLiteral("1234.5"));
    std::vector<QString> events;
    // Enter is emitted after formatting, so its handler sees '1,234.50'; KeyPress follows with 13.
    QObject::connect(v, &Valor::Enter, v, [&] { events.push_back(QStringLiteral("Enter ") + box->text()); });
    QObject::connect(v, &Valor::KeyPress, v, [&](int &KeyAscii) {
        events.push_back(QStringLiteral("KeyPress %1").arg(KeyAscii));
        KeyAscii = 0; // a copy: no effect
    });
    QSignalSpy returns(box, &QLineEdit::returnPressed);
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(events, (std::vector<QString>{QStringLiteral("Enter 1,234.50"), QStringLiteral("KeyPress 13")}));
    EXPECT_EQ(returns.count(), 1) << "the box still gets its Enter";
    // Releases while the formatted text is shown keep the value it was made from.
    EXPECT_EQ(v->getValor(), amount("1234.5"));
    // A key release over the formatted text keeps the value instead of reading '1,234.50' back.
    QTest::keyClick(box, Qt::Key_Shift);
    EXPECT_EQ(v->getValor(), amount("1234.5"));
    // Typing again takes the value from the text.
    box->selectAll();
    QTest::keyClicks(box, QStringLiteral("8"));
    EXPECT_EQ(v->getValor(), amount("8"));
}

TEST_F(ValorOnWindow, ArrowKeysRaiseKeyDownAndLeaveTheTextSelected) {
    v->setValor(amount("7"));
    enter();
    box->setCursorPosition(1);
    QSignalSpy downs(v, &Valor::KeyDown);
    QSignalSpy ups(v, &Valor::KeyUp);
    // Up raises KeyDown on the press and selects the whole text; the release raises KeyUp; a click
    // of Down then raises one of each.
    QTest::keyPress(box, Qt::Key_Up);
    ASSERT_EQ(downs.count(), 1);
    EXPECT_EQ(box->selectedText(), box->text());
    QTest::keyRelease(box, Qt::Key_Up);
    ASSERT_EQ(ups.count(), 1);
    QTest::keyClick(box, Qt::Key_Down);
    EXPECT_EQ(downs.count(), 2);
    EXPECT_EQ(ups.count(), 2);
}

TEST(ValorDesign, StoredPropertiesRoundTrip) {
    Valor fresh;
    PropertyBag defaults;
    // A fresh Valor writes only Fontes, and its decimal separator is '.'.
    fresh.WriteProperties(defaults);
    EXPECT_EQ(defaults.names(), QStringList{QStringLiteral("Fontes")});
    EXPECT_EQ(fresh.Separador(), QStringLiteral("."));

    // Each separator, empty and two-character ones included, comes back unchanged; the value comes
    // back rounded to the 3 decimals, 12.3456 to 12.346.
    for (const QString &separator : {QStringLiteral(","), QString(), QStringLiteral("."), QStringLiteral("ab")}) {
        Valor designed;
        designed.setComprimento(0);
        designed.setDecimais(3);
        designed.setSeparador(separator);
        designed.setValor(amount("12.3456"));
        designed.setLocked(true);
        designed.setForeCor(255);
        PropertyBag bag;
        designed.WriteProperties(bag);
        Valor loaded;
        loaded.ReadProperties(bag);
        EXPECT_EQ(loaded.Separador(), separator);
        EXPECT_EQ(loaded.Comprimento(), 0);
        EXPECT_EQ(loaded.Decimais(), 3);
        EXPECT_EQ(loaded.getValor(), amount("12.346"));
        EXPECT_TRUE(loaded.Locked());
        EXPECT_EQ(loaded.ForeCor(), 255);
    }
    PropertyBag order;
    Valor designed;
    designed.setLocked(true);
    designed.setSepMilhares(QStringLiteral("."));
    // Locked and the thousands separator are written after the font, the latter under a lower-case
    // name.
    designed.WriteProperties(order);
    EXPECT_EQ(order.names(), QStringList({"Fontes", "Locked", "sepmilhares"}));
}

} // namespace
