// Keyboard conventions: the character filter, Enter/Esc navigation on
// controls tagged "1", synthetic keys and the key preview of a window.

#include "common/ui/keyboard.h"
#include "platform/error.h"

#include <QApplication>
#include <QCheckBox>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace zp;

namespace {

// ControlEnter rewrites the code in place from the code and the control's tag. Apostrophe 39
// always becomes grave 96, and the lone accents 126, 94, 96, 180 and 168 become 0. Enter 13 and
// Esc 27 become 0 only when the tag is exactly "1", so "1 ", " 1" and "0" leave them alone. Every
// other code passes through unchanged.
TEST(ControlEnter, FilterTable) {
    struct Case {
        int in;
        const char *tag;
        int out;
    } cases[] = {
        {39, "", 96},   {39, "1", 96},                                                 // apostrophe -> grave accent
        {126, "", 0},   {94, "", 0},     {96, "", 0},    {180, "", 0},   {168, "", 0}, // lone accents dropped
        {225, "", 225}, {227, "1", 227}, {65, "1", 65},  {8, "1", 8},                  // others unchanged
        {13, "", 13},   {27, "", 27},    {13, "1 ", 13}, {27, " 1", 27}, {13, "0", 13}, {13, "1", 0}, {27, "1", 0},
    };
    for (const Case &c : cases) {
        int code = c.in;
        // The code is an in-out argument, so the check reads the same variable afterwards; the tag
        // goes in as text.
        Tessun::ControlEnter(code, QString::fromLatin1(c.tag));
        EXPECT_EQ(code, c.out) << c.in << " tag '" << c.tag << "'";
    }
    // Handling them here keeps them from being delivered while a later test runs.
    QCoreApplication::processEvents(); // drop the Tab keys queued above (no focus widget)
}

// A code below 0 or above 255 must raise Error with number Overflow; the three values are
// negative, just past a byte and far past it.
TEST(MandaTeclas, RefusesCodesOutsideAByte) {
    for (int bad : {-1, 256, 100000}) {
        try {
            Tessun::MandaTeclas(bad);
            // Reached only when MandaTeclas returned without throwing.
            ADD_FAILURE() << bad;
        } catch (const Error &e) {
            EXPECT_EQ(e.number(), errors::Overflow);
        }
    }
}

// Each pair is checked in both directions. Qt::Key_Enter from the keypad also maps to 13, but 13
// maps back to Key_Return, so the two mappings are not mirror images for that key.
TEST(VirtualKeys, MapBothWays) {
    const int pairs[][2] = {{35, Qt::Key_End}, {38, Qt::Key_Up}, {40, Qt::Key_Down}, {13, Qt::Key_Return},
                            {65, Qt::Key_A},   {48, Qt::Key_0},  {112, Qt::Key_F1},  {46, Qt::Key_Delete}};
    for (auto &p : pairs) {
        EXPECT_EQ(ui::virtualKeyCode(p[1]), p[0]);
        EXPECT_EQ(ui::qtKeyOfVirtualKey(p[0]), p[1]);
    }
    EXPECT_EQ(ui::virtualKeyCode(Qt::Key_Enter), 13);
    // shiftState folds Qt modifier flags into one number; Shift together with Alt must give 5.
    EXPECT_EQ(ui::shiftState(Qt::ShiftModifier | Qt::AltModifier), 5);
}

// keyAsciiOf gives the character code of a press: 13 for Return or keypad Enter and 27 for Esc
// even with no text, and 22 for Ctrl+V from its control text. It gives 0 for Delete, with or
// without the 0x7f text, and 0 for arrows.
TEST(KeyAscii, CharacterCodeOfAKeyPress) {
    struct Case {
        const char *what;
        int key;
        QString text;
        Qt::KeyboardModifiers mods;
        int code;
    } cases[] = {
        {"letter", Qt::Key_A, QStringLiteral("a"), Qt::NoModifier, 'a'},
        {"Enter without text", Qt::Key_Return, QString(), Qt::NoModifier, 13},
        {"keypad Enter", Qt::Key_Enter, QStringLiteral("\r"), Qt::KeypadModifier, 13},
        {"Esc", Qt::Key_Escape, QString(), Qt::NoModifier, 27},
        {"Backspace", Qt::Key_Backspace, QStringLiteral("\b"), Qt::NoModifier, 8},
        {"Ctrl+V", Qt::Key_V, QStringLiteral("\x16"), Qt::ControlModifier, 22},
        {"Delete as X11 sends it", Qt::Key_Delete, QStringLiteral("\x7f"), Qt::NoModifier, 0},
        {"Delete without text", Qt::Key_Delete, QString(), Qt::NoModifier, 0},
        {"arrow", Qt::Key_Left, QString(), Qt::NoModifier, 0},
    };
    for (const Case &c : cases) {
        // The event is only built, never sent, so keyAsciiOf is tested on the event's key,
        // modifiers and text alone.
        const QKeyEvent event(QEvent::KeyPress, c.key, c.mods, c.text);
        EXPECT_EQ(ui::keyAsciiOf(&event), c.code) << c.what;
    }
}

// A previewing window with three text boxes; the middle one is the one typed in.
class KeyPreviewWindow : public ::testing::Test {
protected:
    // Three boxes in a column, with the filter on the window. The window must be shown and active
    // before setFocus takes, since hasFocus is false in an inactive window, so both steps are
    // asserted.
    void SetUp() override {
        auto *layout = new QVBoxLayout(&window);
        for (QLineEdit **e : {&first, &middle, &last}) {
            *e = new QLineEdit(&window);
            layout->addWidget(*e);
        }
        middle->setObjectName(QStringLiteral("txtMeio"));
        // The filter sits on the window, so presses in any of its boxes pass through it.
        ui::installControlEnter(&window);
        window.show();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        middle->setFocus();
        ASSERT_TRUE(middle->hasFocus());
    }
    // Sends a press and a release with the given text to the middle box, then runs pending events
    // so keys the filter posts are handled before the caller checks. With Key_unknown the text is
    // the only input.
    void type(const QString &character, Qt::Key key = Qt::Key_unknown) {
        QTest::sendKeyEvent(QTest::Click, middle, key, character, Qt::NoModifier);
        QCoreApplication::processEvents();
    }
    QWidget window;
    QLineEdit *first = nullptr, *middle = nullptr, *last = nullptr;
};

// Typed text passes the filter: the apostrophe arrives as a grave accent, each lone accent is
// swallowed, and precomposed letters such as á and ã go through. Input method commits are filtered
// the same way.
TEST_F(KeyPreviewWindow, ApostropheBecomesGraveAndLoneAccentsAreDropped) {
    type(QStringLiteral("a"), Qt::Key_A);
    type(QStringLiteral("'"), Qt::Key_Apostrophe);
    EXPECT_EQ(middle->text(), QStringLiteral("a`"));
    // Sent with Key_unknown, so only their text can make the filter drop them.
    for (const QString &accent :
         {QStringLiteral("~"), QStringLiteral("^"), QStringLiteral("`"), QString(QChar(180)), QString(QChar(168))})
        type(accent);
    EXPECT_EQ(middle->text(), QStringLiteral("a`"));
    type(QStringLiteral("á"));
    type(QStringLiteral("ã"));
    EXPECT_EQ(middle->text(), QStringLiteral("a`áã"));
    // An accent committed alone by an input method is dropped too.
    QInputMethodEvent alone;
    alone.setCommitString(QString(QChar(180)));
    QApplication::sendEvent(middle, &alone);
    // A commit of a composed letter is not a lone accent and reaches the box.
    QInputMethodEvent composed;
    composed.setCommitString(QStringLiteral("é"));
    QApplication::sendEvent(middle, &composed);
    EXPECT_EQ(middle->text(), QStringLiteral("a`áãé"));
}

// Only the exact tag "1" turns Enter into a move to the next box and Esc into a move to the
// previous one. A null, empty, "1 " or "0" tag leaves Enter to the box, which then emits
// returnPressed once. With any tag, neither key adds text.
TEST_F(KeyPreviewWindow, EnterAndEscMoveTheFocusOnlyWithTagOne) {
    struct Case {
        QVariant tag;
        bool navigates;
    } cases[] = {
        {QStringLiteral("1"), true},   {QVariant(), false},          {QStringLiteral(""), false},
        {QStringLiteral("1 "), false}, {QStringLiteral("0"), false},
    };
    for (const Case &c : cases) {
        middle->setProperty("Tag", c.tag);
        // A new spy for each case, so its count covers only this case's Enter.
        QSignalSpy returns(middle, &QLineEdit::returnPressed);
        middle->setFocus();
        // Focus starts in the middle box, so with navigation Enter lands in last and Esc lands in
        // first.
        type(QStringLiteral("\r"), Qt::Key_Return);
        // A further pass for events posted while the key was being handled.
        QCoreApplication::processEvents();
        EXPECT_EQ(last->hasFocus(), c.navigates) << c.tag.toString().toStdString();
        // With navigation the filter consumes Enter, so the box never sees it.
        EXPECT_EQ(returns.count(), c.navigates ? 0 : 1) << "Enter reaches the box only without navigation";
        middle->setFocus();
        type(QStringLiteral("\x1b"), Qt::Key_Escape);
        QCoreApplication::processEvents();
        EXPECT_EQ(first->hasFocus(), c.navigates) << c.tag.toString().toStdString();
        EXPECT_TRUE(middle->text().isEmpty());
    }
}

// controlTag takes the Tag of the control a widget belongs to. The line edit inside control gets
// its parent's "1", but a box placed straight on the window gets an empty tag even when the window
// carries "1".
TEST_F(KeyPreviewWindow, TagOfAnInnerWidgetIsItsControls) {
    auto *control = new QWidget(&window);
    control->setProperty("Tag", QStringLiteral("1"));
    auto *inner = new QLineEdit(control);
    EXPECT_EQ(ui::controlTag(inner), QStringLiteral("1"));
    window.setProperty("Tag", QStringLiteral("1"));
    EXPECT_EQ(ui::controlTag(first), QString()); // the window's own Tag is not a control's
}

// A preview callback on another window gets KeyAscii by reference along with the focused widget.
// Changing KeyAscii changes what is inserted, so typing "ax" leaves "ay", and the widget passed in
// is the box.
TEST_F(KeyPreviewWindow, OwnHandlerSeesTheActiveControl) {
    QWidget other;
    auto *box = new QLineEdit(&other);
    QWidget *seen = nullptr;
    ui::installKeyPreview(&other, [&](int &KeyAscii, QWidget *active) {
        seen = active;
        if (KeyAscii == 'x')
            KeyAscii = 'y';
    });
    other.show();
    QApplication::setActiveWindow(&other);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    box->setFocus();
    QTest::keyClicks(box, QStringLiteral("ax"));
    EXPECT_EQ(box->text(), QStringLiteral("ay"));
    EXPECT_EQ(seen, box);
}

// With one previewing window inside another, a key in the inner box reaches only the inner
// callback. That callback applies ControlEnter with an empty tag, so the apostrophe arrives as a
// grave accent and the outer count stays 0. A key in one of the outer window's own boxes still
// reaches the outer callback.
TEST_F(KeyPreviewWindow, OnlyTheInnermostPreviewingWindowSeesAKey) {
    // An inner window (an MDI child, say) placed inside a previewing window.
    auto *inner = new QWidget(&window);
    auto *box = new QLineEdit(inner);
    window.layout()->addWidget(inner);
    int outerCalls = 0, innerCalls = 0;
    ui::installKeyPreview(&window, [&](int &, QWidget *) { ++outerCalls; });
    ui::installKeyPreview(inner, [&](int &KeyAscii, QWidget *) {
        ++innerCalls;
        Tessun::ControlEnter(KeyAscii, QString());
    });
    box->setFocus();
    QTest::sendKeyEvent(QTest::Click, box, Qt::Key_Apostrophe, QStringLiteral("'"), Qt::NoModifier);
    EXPECT_EQ(box->text(), QStringLiteral("`"));
    EXPECT_EQ(innerCalls, 1);
    EXPECT_EQ(outerCalls, 0);
    // The outer window still previews its own controls.
    middle->setFocus();
    QTest::keyClicks(middle, QStringLiteral("a"));
    EXPECT_EQ(outerCalls, 1);
}

// MandaTeclas posts the key to the focused box instead of delivering it at once. 35 maps to
// Key_End, so once events run the caret moves from 0 to 5, the length of "12345".
TEST_F(KeyPreviewWindow, MandaTeclasEndPutsTheCaretAtTheEnd) {
    middle->setText(QStringLiteral("12345"));
    middle->setCursorPosition(0);
    Tessun::MandaTeclas(35);
    EXPECT_EQ(middle->cursorPosition(), 0); // processed later, like typed keys
    QCoreApplication::processEvents();
    EXPECT_EQ(middle->cursorPosition(), 5);
}

} // namespace

namespace {

// Enter, from Return or from the keypad, clicks a focused push button exactly once whatever its
// tag, and the focus stays on the button. A disabled button is not clicked. A check box tagged "1"
// follows the navigation rule instead, so Enter moves to the box after it without ticking it.
TEST_F(KeyPreviewWindow, EnterPressesAFocusedPushButtonWhateverItsTag) {
    // A button, a check box (a field) and one more box after the text boxes.
    auto *button = new QPushButton(QStringLiteral("&Ok"), &window);
    auto *check = new QCheckBox(QStringLiteral("Opção"), &window);
    auto *after = new QLineEdit(&window);
    for (QWidget *w : {static_cast<QWidget *>(button), static_cast<QWidget *>(check), static_cast<QWidget *>(after)})
        window.layout()->addWidget(w);
    QCoreApplication::processEvents(); // the layout shows them
    // One spy for the whole test, cleared before each key, so each count covers one press.
    QSignalSpy clicks(button, &QPushButton::clicked);
    for (const QVariant &tag : {QVariant(QStringLiteral("1")), QVariant(), QVariant(QStringLiteral("0"))}) {
        button->setProperty("Tag", tag);
        button->setFocus();
        ASSERT_TRUE(button->hasFocus());
        for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
            clicks.clear();
            QTest::sendKeyEvent(QTest::Click, button, key, QStringLiteral("\r"), Qt::NoModifier);
            QCoreApplication::processEvents();
            EXPECT_EQ(clicks.count(), 1) << tag.toString().toStdString() << " key " << int(key);
            EXPECT_TRUE(button->hasFocus()) << "Enter on a button does not move the focus";
        }
    }
    // A disabled button is not pressed (it cannot hold the focus anyway).
    button->setEnabled(false);
    clicks.clear();
    QTest::sendKeyEvent(QTest::Click, button, Qt::Key_Return, QStringLiteral("\r"), Qt::NoModifier);
    EXPECT_EQ(clicks.count(), 0);
    // A check box tagged "1" keeps the convention: Enter moves on and does not tick it.
    check->setProperty("Tag", QStringLiteral("1"));
    check->setFocus();
    ASSERT_TRUE(check->hasFocus());
    QTest::sendKeyEvent(QTest::Click, check, Qt::Key_Return, QStringLiteral("\r"), Qt::NoModifier);
    QCoreApplication::processEvents();
    // after was created right after check, so it is next in the focus chain that Enter follows.
    EXPECT_TRUE(after->hasFocus());
    EXPECT_FALSE(check->isChecked());
}

} // namespace
