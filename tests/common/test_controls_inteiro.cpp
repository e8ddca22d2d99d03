// The integer field: steps by buttons and arrow keys within the limits,
// clamping when the focus leaves, Enter, layout and stored design data.

#include "common/controls/Inteiro.h"
#include "common/controls/Valor.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/twips.h"

#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace zp;

namespace {

// Each test gets a window holding a plain line edit and an Inteiro limited to 2..60, so moving
// focus between the two runs the field's own focus-in and focus-out handling.
class InteiroOnWindow : public ::testing::Test {
protected:
    // Answers any box a test did not expect, so none can wait for a user.
    ui::DialogScript unexpected;
    // Runs after the test body, so a box shown by any step, not only the last, fails the test.
    void TearDown() override { EXPECT_TRUE(unexpected.shown().empty()) << "a box no test expected"; }
    void SetUp() override {
        auto *layout = new QVBoxLayout(&window);
        other = new QLineEdit(&window);
        field = new Inteiro(&window);
        field->setObjectName(QStringLiteral("eintSegundos"));
        layout->addWidget(other);
        layout->addWidget(field);
        field->setMinimo(2);
        field->setMaximo(60);
        window.show();
        QApplication::setActiveWindow(&window);
        // Focus calls only move focus in the active window, so without this wait focusField and
        // leaveField would not trigger the clamping on leave.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        // The children are named Text1, Up and Down inside Inteiro; if a name changes, the ASSERT
        // below stops the test before a null pointer is used.
        box = field->findChild<QLineEdit *>(QStringLiteral("Text1"));
        up = field->findChild<QToolButton *>(QStringLiteral("Up"));
        down = field->findChild<QToolButton *>(QStringLiteral("Down"));
        ASSERT_TRUE(box && up && down);
    }
    // Valor() is a Currency whose raw value is the number times Currency::Scale, so dividing gives
    // the whole number, dropping any fraction toward zero.
    int number() const { return int(field->Valor().raw() / Currency::Scale); }
    void focusField() {
        field->setFocus();
        QCoreApplication::processEvents();
        ASSERT_TRUE(box->hasFocus());
    }
    void leaveField() {
        other->setFocus();
        QCoreApplication::processEvents();
    }
    QWidget window;
    QLineEdit *other = nullptr;
    Inteiro *field = nullptr;
    QLineEdit *box = nullptr;
    QToolButton *up = nullptr, *down = nullptr;
};

// Starting at the maximum 60, Up cannot step yet still emits Change; Down then steps to 59, emits
// again and rewrites the edit's text.
TEST_F(InteiroOnWindow, ButtonsStepWithinTheLimitsAndAlwaysRaiseChange) {
    field->setValor(60);
    QSignalSpy changes(field, &Inteiro::Change);
    QTest::mouseClick(up, Qt::LeftButton);
    EXPECT_EQ(number(), 60);
    EXPECT_GE(changes.count(), 1);
    const int afterUp = changes.count();
    QTest::mouseClick(down, Qt::LeftButton);
    EXPECT_EQ(number(), 59);
    EXPECT_GT(changes.count(), afterUp);
    EXPECT_EQ(box->text(), QStringLiteral("59"));
}

TEST_F(InteiroOnWindow, AButtonHeldDownKeepsSteppingUpToTheLimit) {
    field->setValor(10);
    QSignalSpy changes(field, &Inteiro::Change);
    QTest::mousePress(up, Qt::LeftButton);
    // The wait covers the repeat delay and about six repeat intervals, so several steps happen;
    // each step adds one Change, so the count equals the rise from 10 (16 would give 6).
    QTest::qWait(up->autoRepeatDelay() + 6 * up->autoRepeatInterval());
    QTest::mouseRelease(up, Qt::LeftButton);
    EXPECT_GT(number(), 11);
    EXPECT_LE(number(), 60);
    EXPECT_EQ(changes.count(), number() - 10);
}

TEST_F(InteiroOnWindow, ArrowKeysStepAndSelectTheText) {
    field->setValor(2);
    focusField();
    QSignalSpy changes(field, &Inteiro::Change);
    // At the minimum 2, Down leaves the number but still raises one Change.
    QTest::keyClick(box, Qt::Key_Down);
    EXPECT_EQ(number(), 2);
    EXPECT_EQ(changes.count(), 1);
    box->setCursorPosition(0);
    // The number already steps on the press; after the release the whole text is selected although
    // the caret was put at 0.
    QTest::keyPress(box, Qt::Key_Up);
    EXPECT_EQ(number(), 3);
    QTest::keyRelease(box, Qt::Key_Up);
    EXPECT_EQ(box->text(), QStringLiteral("3"));
    EXPECT_EQ(box->selectedText(), QStringLiteral("3"));
    EXPECT_EQ(changes.count(), 2);
}

TEST_F(InteiroOnWindow, ArrowKeysAtTheEndOfTheCurrencyRangeLeaveTheNumber) {
    field->setMinimo(-32768);
    focusField();
    box->selectAll();
    // The text ends in .4, so the whole number read is -922337203685477; one step down would leave
    // Currency's range, so Down keeps it while still raising Change.
    QTest::keyClicks(box, QStringLiteral("-922337203685477.4"));
    QSignalSpy changes(field, &Inteiro::Change);
    QTest::keyClick(box, Qt::Key_Down); // one below cannot be held
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(field->Valor(), Currency::fromInteger(-922337203685477));
    box->selectAll();
    QTest::keyClicks(box, QStringLiteral("-922337203685477.5")); // no whole number holds it
    QTest::keyClick(box, Qt::Key_Up);
    EXPECT_EQ(changes.count(), 2);
    EXPECT_EQ(field->Valor(), Currency()); // read as 0
    // Leaving shows the typed amount rounded to a whole number, not clamped to Minimo.
    leaveField();
    EXPECT_EQ(box->text(), QStringLiteral("-922 337 203 685 478")); // empty separators are spaces
}

TEST_F(InteiroOnWindow, LeavingTheFieldClampsTheTypedNumber) {
    struct Case {
        const char *typed;
        int result;
    } cases[] = {{"75", 60}, {"0", 2}, {"7.6", 8}, {"-5", 2}, {"30", 30}};
    for (const Case &c : cases) {
        focusField();
        box->selectAll();
        QTest::keyClicks(box, QString::fromLatin1(c.typed));
        QSignalSpy changes(field, &Inteiro::Change);
        leaveField();
        EXPECT_EQ(number(), c.result) << c.typed;
        EXPECT_EQ(box->text(), QString::number(c.result)) << c.typed;
        EXPECT_EQ(changes.count(), 0) << "no event when clamping";
    }
}

TEST_F(InteiroOnWindow, ANumberWrittenFromCodeIsNotClampedUntilTheFocusLeaves) {
    // setValor does not clamp, so 100 is shown and held above Maximo; Up at 100 keeps it, Down
    // steps to 99, and only a focus-in and focus-out pair brings it to 60.
    field->setValor(100);
    EXPECT_EQ(box->text(), QStringLiteral("100"));
    EXPECT_EQ(number(), 100);
    QTest::mouseClick(up, Qt::LeftButton);
    EXPECT_EQ(number(), 100);
    QTest::mouseClick(down, Qt::LeftButton);
    EXPECT_EQ(number(), 99);
    focusField();
    leaveField();
    EXPECT_EQ(number(), 60);
    // With Minimo above Maximo the number ends at Maximo.
    field->setMinimo(70);
    field->setValor(5);
    focusField();
    leaveField();
    EXPECT_EQ(number(), 60);
}

TEST_F(InteiroOnWindow, EnterRaisesKeyPressWith13) {
    focusField();
    std::vector<int> seen;
    QObject::connect(field, &Inteiro::KeyPress, field, [&](int &KeyAscii) { seen.push_back(KeyAscii); });
    // The handler takes KeyAscii by reference, as a host may change it; Return arrives exactly
    // once, as 13.
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(seen, std::vector<int>{13});
}

TEST_F(InteiroOnWindow, LayoutPlacesTheButtonsRightOfTheField) {
    auto *upDown = field->findChild<UpDownButtons *>(QStringLiteral("UpDown1"));
    auto *valor1 = field->findChild<Valor *>(QStringLiteral("Valor1"));
    ASSERT_TRUE(upDown && valor1);
    // The buttons are 240 twips wide; the asked height of 100 twips is replaced by 315 twips, and
    // Valor1 takes the width left of the buttons while UpDown1 sits right of it at the same
    // height.
    const int buttons = ui::twipsToPixelsX(240, field);
    EXPECT_EQ(upDown->width(), buttons);
    field->resize(ui::twipsToPixelsX(1005, field), ui::twipsToPixelsY(100, field));
    EXPECT_EQ(field->height(), ui::twipsToPixelsY(315, field));
    EXPECT_EQ(valor1->geometry(), QRect(0, 0, field->width() - buttons, field->height()));
    EXPECT_EQ(upDown->geometry(), QRect(valor1->width(), 0, buttons, valor1->height()));
}

// A fresh field's limits are 0 and 10, and its font is passed down to the edit inside Valor1.
TEST(InteiroDesign, StoredPropertiesInOrderAndLimitsAfterTheNumber) {
    Inteiro fresh;
    EXPECT_EQ(fresh.Minimo(), 0);
    EXPECT_EQ(fresh.Maximo(), 10);
    // The value field's own design font.
    EXPECT_EQ(fresh.Fonte().family(), QStringLiteral("MS Sans Serif"));
    EXPECT_DOUBLE_EQ(fresh.Fonte().pointSizeF(), 8.25);
    EXPECT_EQ(fresh.findChild<QWidget *>(QStringLiteral("Valor1"))->findChild<QLineEdit *>()->font(), fresh.Fonte());
    PropertyBag bag;
    fresh.setBackCor(16777215);
    fresh.setForeCor(0);
    // With these two colours set, WriteProperties writes only fonte, Maximo and Minimo, in that
    // order, so these colour values are ones it leaves out.
    fresh.WriteProperties(bag);
    EXPECT_EQ(bag.names(), QStringList({"fonte", "Maximo", "Minimo"}));

    // The settings window's stored design: the number is not checked on loading.
    PropertyBag stored;
    // Names are read in lower case, and VALOR 75 loads as 75 although maximo is 60; writing back
    // then puts valor, backcor and forecor ahead of the font and limits.
    stored.WriteProperty(QStringLiteral("VALOR"), QStringLiteral("75"));
    stored.WriteProperty(QStringLiteral("backcor"), -2147483643);
    stored.WriteProperty(QStringLiteral("forecor"), -2147483640);
    stored.WriteProperty(QStringLiteral("maximo"), 60);
    stored.WriteProperty(QStringLiteral("minimo"), 5);
    Inteiro loaded;
    loaded.ReadProperties(stored);
    EXPECT_EQ(loaded.Valor(), Currency(75));
    EXPECT_EQ(loaded.Maximo(), 60);
    EXPECT_EQ(loaded.Minimo(), 5);
    EXPECT_EQ(loaded.BackCor(), -2147483643);
    PropertyBag again;
    loaded.WriteProperties(again);
    EXPECT_EQ(again.names(), QStringList({"valor", "backcor", "forecor", "fonte", "Maximo", "Minimo"}));
}

} // namespace
