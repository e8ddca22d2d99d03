// The confirmation dialog: sizes, captions, focus, keys and results.

#include "common/dialogs/frmMsgBox.h"
#include "platform/error.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/twips.h"
#include "support/testsupport.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <cstdlib>
#include <gtest/gtest.h>

using namespace zp;

namespace {

using zp::test::u;

// A question of exactly n characters of narrow words, so each row holds it.
QString question(int n) { return QStringLiteral("i ").repeated(n).left(n); }

// Buttons are found by their object names cmdOpcao_0 to cmdOpcao_2. The index is also the answer
// Mensagem_int returns when that button is pressed.
QPushButton *button(QDialog &d, int i) { return d.findChild<QPushButton *>(QStringLiteral("cmdOpcao_%1").arg(i)); }
QLabel *label(QDialog &d) { return d.findChild<QLabel *>(QStringLiteral("lblMensagem")); }

// The button Enter presses shows it: drawn as the default, with its focus
// frame; the others show neither.
void expectShownAsEnters(QDialog &d, int index) {
    // For every button, the default flag and the visible focus frame must both be set on the
    // expected button and on no other. A focus frame counts only when the style state has both
    // HasFocus and KeyboardFocusChange.
    for (int i = 0; i < 3; ++i) {
        QStyleOptionButton option;
        option.initFrom(button(d, i));
        const bool focusFrame =
            (option.state & QStyle::State_HasFocus) && (option.state & QStyle::State_KeyboardFocusChange);
        EXPECT_EQ(button(d, i)->isDefault(), i == index) << i;
        EXPECT_EQ(focusFrame, i == index) << i;
    }
}

// Focus and key checks depend on an active window, so this shows the dialog, makes it active and
// waits. A failed ASSERT here ends only this helper, not the calling handler.
void activate(QDialog &d) {
    d.show();
    QApplication::setActiveWindow(&d);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
}

// All sizes are in pixels. windowHeight comes from frameGeometry, so it includes the frame.
struct Layout {
    int labelHeight = 0, buttonTop = 0, buttonHeight = 0, windowHeight = 0;
};

// A dialog's sizes in pixels (compared with twips through the same conversion).
Layout layoutOf(QDialog &d) {
    Layout l;
    l.labelHeight = label(d)->height();
    l.buttonTop = button(d, 0)->y();
    l.buttonHeight = button(d, 0)->height();
    l.windowHeight = d.frameGeometry().height();
    // Buttons 1 and 2 must share button 0's row and height, so a single top and a single height
    // describe all three.
    for (int i = 1; i < 3; ++i) {
        EXPECT_EQ(button(d, i)->y(), l.buttonTop);
        EXPECT_EQ(button(d, i)->height(), l.buttonHeight);
    }
    return l;
}

} // namespace

// The label height steps with question length: 400 twips up to 44 characters, 700 up to 100, 1200
// up to 200, and 855 beyond that. Buttons start 170 twips below the label's top, for example 400
// becomes 570. The window adds 600 twips below the buttons: 570 + 400 + 600 gives 1570. A
// 19-character caption raises the buttons from 400 to 680 twips, giving 1850.
TEST(frmMsgBox, SizesFollowTheQuestionAndCaptions) {
    struct Case {
        int length;
        const char *caption1;
        int label, top, buttons, window; // twips
    } cases[] = {
        {44, "&Sim", 400, 570, 400, 1570},
        {45, "&Sim", 700, 870, 400, 1870},
        {100, "&Sim", 700, 870, 400, 1870},
        {101, "&Sim", 1200, 1370, 400, 2370},
        {200, "&Sim", 1200, 1370, 400, 2370},
        {201, "&Sim", 855, 1025, 400, 2025},
        {10, "123456789012345678", 400, 570, 400, 1570},
        {10, "1234567890123456789", 400, 570, 680, 1850},
    };
    for (const Case &c : cases) {
        ui::DialogScript script;
        Layout seen;
        QDialog *shown = nullptr;
        script.onDialog([&](QDialog &d) {
            seen = layoutOf(d);
            shown = &d;
            EXPECT_EQ(label(d)->text().size(), c.length);
            EXPECT_EQ(seen.labelHeight, ui::twipsToPixelsY(c.label, &d)) << c.length;
            EXPECT_EQ(seen.buttonTop, ui::twipsToPixelsY(c.top, &d)) << c.length;
            EXPECT_EQ(seen.buttonHeight, ui::twipsToPixelsY(c.buttons, &d)) << c.caption1;
            EXPECT_EQ(seen.windowHeight, ui::twipsToPixelsY(c.window, &d)) << c.length << " " << c.caption1;
            EXPECT_EQ(d.width(), ui::twipsToPixelsX(4470, &d)); // the client area's designed width
            // Returning Rejected stands for a dismissed dialog, which Mensagem_int turns into 0.
            return int(QDialog::Rejected);
        });
        EXPECT_EQ(frmMsgBox::Mensagem_int(question(c.length), 1, u(c.caption1)), 0);
        EXPECT_NE(shown, nullptr);
    }
}

// The 300 characters exceed the 200-character step, so the label grows to its heightForWidth. The
// buttons then sit at 120 twips plus the label height plus 50 twips.
TEST(frmMsgBox, LongQuestionIsShownWhole) {
    const QString text = QStringLiteral("Deseja mesmo apagar todas as linhas desta encomenda? ").repeated(6).left(300);
    ui::DialogScript script;
    script.onDialog([&](QDialog &d) {
        QLabel *l = label(d);
        EXPECT_EQ(l->text(), text);
        EXPECT_GE(l->height(), l->heightForWidth(l->width()));
        EXPECT_GT(l->height(), ui::twipsToPixelsY(855, &d));
        // The buttons stand below the whole text.
        EXPECT_EQ(button(d, 1)->y(), ui::twipsToPixelsY(120 + ui::pixelsToTwipsY(l->height(), &d) + 50, &d));
        return int(QDialog::Rejected);
    });
    frmMsgBox::Mensagem_int(text);
}

// With the default arguments, button 1 takes first focus and shows as the default. Tab order runs
// 1, 2, 0, skipping the label, and each Tab moves the default marking with the focus.
TEST(frmMsgBox, DefaultsDesignAndFirstFocus) {
    ui::DialogScript script;
    script.onDialog([&](QDialog &d) {
        EXPECT_EQ(d.windowTitle(), u("Confirmação"));
        EXPECT_FALSE(d.windowFlags() & Qt::WindowCloseButtonHint);
        EXPECT_FALSE(d.windowFlags() & Qt::WindowSystemMenuHint);
        const char *captions[] = {"&Cancelar", "&Sim", "&Não"};
        const int lefts[] = {3000, 120, 1560};
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(button(d, i)->text(), u(captions[i]));
            EXPECT_EQ(button(d, i)->x(), ui::twipsToPixelsX(lefts[i], &d));
            EXPECT_EQ(button(d, i)->width(), ui::twipsToPixelsX(1335, &d));
            EXPECT_EQ(button(d, i)->property("Tag").toString(), u("1"));
            EXPECT_FALSE(button(d, i)->isDefault()); // none of its own
            EXPECT_TRUE(button(d, i)->autoDefault());
        }
        EXPECT_EQ(label(d)->pos(), QPoint(ui::twipsToPixelsX(120, &d), ui::twipsToPixelsY(120, &d)));
        EXPECT_EQ(label(d)->width(), ui::twipsToPixelsX(4215, &d));
        // An ampersand in the question is shown as typed, not taken as a mnemonic.
        EXPECT_EQ(label(d)->text(), u("A & B?")); // an ampersand as typed
        EXPECT_EQ(button(d, 1)->nextInFocusChain(), button(d, 2));
        activate(d);
        EXPECT_EQ(QApplication::focusWidget(), button(d, 1));
        expectShownAsEnters(d, 1);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), button(d, 2));
        expectShownAsEnters(d, 2);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), button(d, 0)); // the label takes no focus
        expectShownAsEnters(d, 0);
        return int(QDialog::Rejected);
    });
    EXPECT_EQ(frmMsgBox::Mensagem_int(u("A & B?")), 0);
}

// The second argument chooses the button that takes first focus and answers Enter; here 0 and 2
// are checked.
TEST(frmMsgBox, FirstFocusFollowsTheDefaultButton) {
    for (int first : {0, 2}) {
        ui::DialogScript script;
        script.onDialog([&](QDialog &d) {
            activate(d);
            EXPECT_EQ(QApplication::focusWidget(), button(d, first));
            expectShownAsEnters(d, first);
            return int(QDialog::Rejected);
        });
        frmMsgBox::Mensagem_int(u("Continuar?"), first);
    }
}

// When the last argument is false, Cancelar is hidden and the second answer moves into its place
// at 3000 twips.
TEST(frmMsgBox, CancelHidden) {
    ui::DialogScript script;
    script.onDialog([&](QDialog &d) {
        EXPECT_TRUE(button(d, 0)->isHidden());
        EXPECT_FALSE(button(d, 2)->isHidden());
        // The first answer where designed, the second at 3000 twips, the place of the hidden Cancelar.
        const QPushButton *yes = button(d, 1), *no = button(d, 2);
        EXPECT_EQ(no->x(), ui::twipsToPixelsX(3000, &d));
        EXPECT_EQ(yes->x(), ui::twipsToPixelsX(120, &d));
        EXPECT_EQ(no->y(), yes->y());
        button(d, 2)->click();
        return d.result();
    });
    EXPECT_EQ(frmMsgBox::Mensagem_int(u("Gravar?"), 1, u("&Gravar"), u("&Descartar"), false), 2);
}

// Whatever the default, clicking a button hides the dialog and returns that button's index.
TEST(frmMsgBox, EachButtonGivesItsIndex) {
    for (int pressed : {0, 1, 2}) {
        ui::DialogScript script;
        script.onDialog([&](QDialog &d) {
            button(d, pressed)->click();
            EXPECT_TRUE(d.isHidden());
            return d.result();
        });
        EXPECT_EQ(frmMsgBox::Mensagem_int(u("Continuar?"), 2), pressed);
    }
}

// A dismissed dialog answers 0 for every default tried, including 5, which matches no button. A
// close through the window manager also answers 0.
TEST(frmMsgBox, ClosedWithoutAnAnswerCountsAsCancel) {
    for (int first : {1, 2, 5}) {
        ui::DialogScript script; // no handler: the dialog is dismissed
        EXPECT_EQ(frmMsgBox::Mensagem_int(u("Apagar?"), first), 0) << first;
        EXPECT_EQ(script.count(ui::ShownBox::Dialog), 1);
    }
    ui::DialogScript script;
    script.onDialog([&](QDialog &d) {
        activate(d);
        d.close(); // the window manager's close
        return d.result();
    });
    EXPECT_EQ(frmMsgBox::Mensagem_int(u("Apagar?"), 1), 0);
}

// A default that matches no button sets no focus and raises no error; Space still presses button
// 1.
TEST(frmMsgBox, UnknownDefaultButtonLeavesTheFocusAlone) {
    ui::DialogScript script;
    script.onDialog([&](QDialog &d) {
        activate(d);
        // Whatever the window system chose, it is one of the buttons shown.
        QWidget *focus = QApplication::focusWidget();
        EXPECT_TRUE(focus == button(d, 0) || focus == button(d, 1) || focus == button(d, 2));
        QTest::keyClick(button(d, 1), Qt::Key_Space); // Space presses a button
        return d.result();
    });
    EXPECT_EQ(frmMsgBox::Mensagem_int(u("Continuar?"), 5), 1);
    EXPECT_EQ(script.count(ui::ShownBox::Dialog), 1); // no error report
}

// Return and Enter press the focused button, which is the chosen default. Escape answers 0 when
// Cancelar is shown.
TEST(frmMsgBox, EnterAndEsc) {
    struct Case {
        bool cancel;
        int first;
        Qt::Key key;
        int result;
    } cases[] = {
        {true, 2, Qt::Key_Return, 2},
        {true, 1, Qt::Key_Enter, 1},
        {true, 2, Qt::Key_Escape, 0},
        {true, 0, Qt::Key_Return, 0},
    };
    for (const Case &c : cases) {
        ui::DialogScript script;
        bool hidden = false;
        script.onDialog([&](QDialog &d) {
            activate(d);
            QTest::keyClick(QApplication::focusWidget(), c.key);
            hidden = d.isHidden();
            return d.result();
        });
        EXPECT_EQ(frmMsgBox::Mensagem_int(u("Continuar?"), c.first, u("&Sim"), u("&Não"), c.cancel), c.result) << c.key;
        EXPECT_TRUE(hidden) << c.key;
    }
    // Without Cancelar, Esc does nothing: the focus stays where it was, so
    // Esc then Enter never answers with the other button.
    for (int first : {1, 2}) {
        ui::DialogScript script;
        script.onDialog([&](QDialog &d) {
            activate(d);
            EXPECT_EQ(QApplication::focusWidget(), button(d, first));
            QTest::keyClick(button(d, first), Qt::Key_Escape);
            QTest::qWait(20);
            EXPECT_FALSE(d.isHidden());
            EXPECT_EQ(QApplication::focusWidget(), button(d, first));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            return d.result();
        });
        EXPECT_EQ(frmMsgBox::Mensagem_int(u("Apagar o registo?"), first, u("&Sim"), u("&Não"), false), first);
    }
}

// The first handler throws, so the question dialog fails. The second handler answers the error
// report: it has the title "Confirmação -> Mensagem Int" and holds the thrown message. The call
// still returns 0, and the override cursor is cleared.
TEST(frmMsgBox, FailureIsReportedAndGivesZero) {
    ui::DialogScript script;
    script.onDialog([](QDialog &) -> int { throw Error(errors::OtherNumber(7), u("Sem memória")); });
    QString reportText;
    script.onDialog([&](QDialog &d) {
        reportText = label(d)->text();
        return int(QDialog::Accepted);
    });
    EXPECT_EQ(frmMsgBox::Mensagem_int(u("Continuar?")), 0);
    ASSERT_EQ(script.count(ui::ShownBox::Dialog), 2);
    EXPECT_EQ(script.shown().at(0).text, u("frmMsgBox"));
    EXPECT_EQ(script.shown().at(1).title, u("Confirmação -> Mensagem Int"));
    EXPECT_EQ(script.shown().at(1).text, u("frmMsgINFORMA"));
    EXPECT_TRUE(reportText.contains(u("Sem memória")));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr); // the pointer is back
}
