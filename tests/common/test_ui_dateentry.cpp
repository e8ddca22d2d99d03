// A date typed in a text box in a short form.

#include "common/ui/dateentry.h"
#include "platform/ui/dialogs.h"
#include "support/testsupport.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace zp;

namespace {
using zp::test::u;
} // namespace

// The fixed day 4 July 2008 fills in whatever the typed text leaves out. For example, "1303" keeps
// day 13 and month 03 and takes 2008 from it, and "13" takes July 2008. The case "  0399" expects
// 04-03-2099, and "29021999" expects an empty result because 1999 has no 29 February.
TEST(FormataTextoData, ShortForms) {
    const QDate today(2008, 7, 4);
    struct {
        const char *typed, *result;
    } cases[] = {
        {"130308", "13-03-2008"},
        {"1303", "13-03-2008"},
        {"13-03-2008", "13-03-2008"},
        {"13/03/2008", "13-03-2008"},
        {"13.03.2008", "13-03-2008"},
        {"13032008", "13-03-2008"},
        {"--", "04-07-2008"},
        {"5", "04-07-2008"},
        {"13", "13-07-2008"},
        {"  0399", "04-03-2099"},
        {"29021999", ""},
    };
    // The script records any message box the function raises, so the impossible-date case does not
    // wait for a user to answer.
    ui::DialogScript script;
    for (const auto &c : cases) {
        // A new box for each case keeps text from one case from reaching the next.
        QLineEdit box;
        box.setText(u(c.typed));
        EXPECT_EQ(Gerex::Formata_Texto_Data(&box, today), u(c.result)) << c.typed;
        // Only valid cases are checked here, because an impossible date also empties the box, as
        // the last test shows.
        if (*c.result) {
            EXPECT_EQ(box.text(), u(c.typed)) << c.typed; // the caller writes the result
        }
    }
}

// Empty text and text made only of spaces come back unchanged, the box keeps them, and no message
// is shown.
TEST(FormataTextoData, BlankTextIsReturnedAsItIs) {
    ui::DialogScript script;
    for (const char *blank : {"", "   "}) {
        QLineEdit box;
        box.setText(u(blank));
        EXPECT_EQ(Gerex::Formata_Texto_Data(&box, QDate(2008, 1, 1)), u(blank));
        EXPECT_EQ(box.text(), u(blank));
    }
    EXPECT_EQ(script.shown().size(), 0u);
}

// The window is shown and made active before the checks, because hasFocus can only become true in
// the active window.
TEST(FormataTextoData, ImpossibleDateEmptiesTheBoxAndTakesTheFocus) {
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *other = new QPushButton(u("Outro"), &window);
    auto *box = new QLineEdit(&window);
    layout->addWidget(other);
    layout->addWidget(box);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    for (const char *typed : {"31022008", "ab-cd-efgh", "3113"}) {
        // Focus is moved to the other button first, so the final hasFocus check proves that the
        // function itself put focus on the box.
        other->setFocus();
        box->setText(u(typed));
        // A new script on each pass makes count and at(0) refer only to this input.
        ui::DialogScript script;
        // The three inputs fail in different ways: a 31 February, text with no digits, and "3113",
        // which asks for month 13.
        EXPECT_EQ(Gerex::Formata_Texto_Data(box, QDate(2008, 3, 1)), QString()) << typed;
        EXPECT_EQ(box->text(), QString()) << typed;
        ASSERT_EQ(script.count(ui::ShownBox::Message), 1) << typed;
        EXPECT_EQ(script.shown().at(0).text, u("Data Inválida!"));
        EXPECT_EQ(script.shown().at(0).style, ui::mb::Critical | ui::mb::OKOnly);
        EXPECT_EQ(script.shown().at(0).title, ui::applicationTitle());
        EXPECT_TRUE(box->hasFocus()) << typed;
    }
}
