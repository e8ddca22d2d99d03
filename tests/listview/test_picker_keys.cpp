// The contact picker by keyboard and in the program's fonts: Enter on a
// focused button presses it, Enter in the list keeps the keyboard convention,
// and every caption fits.

#include "listviewfixture.h"

#include "listview/ZBrowseForOutLookContacts.h"
#include "platform/contacts/fakecontacts.h"
#include "support/testsupport.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>

namespace zp::test {
namespace {

// The dialog must be the active window before a key click, or the key would not reach the widget
// given focus. An ASSERT here returns only from this helper.
void activate(QDialog &d) {
    d.show();
    QApplication::setActiveWindow(&d);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
}

TEST(PickerKeys, EnterOnAFocusedButtonPressesIt) {
    contacts::FakeContactSource book;
    book.contact("Ana", {contacts::Address{QStringLiteral("SMTP"), QStringLiteral("ana@x.pt")}});
    struct Case {
        const char *button;
        QString result;
    } cases[] = {
        {"cmdSelecionar", QStringLiteral("ana@x.pt")},
        {"cmdCancelar", QString()},
    };
    // Selecionar returns the contact's address and Cancelar returns an empty string. In both cases
    // the dialog must be hidden after the key.
    for (const Case &c : cases) {
        ui::DialogScript script;
        bool hidden = false;
        script.onDialog([&](QDialog &d) {
            activate(d);
            auto *button = d.findChild<QPushButton *>(QString::fromLatin1(c.button));
            button->setFocus();
            QTest::keyClick(button, Qt::Key_Return);
            hidden = d.isHidden();
            // The script callback's return value is the result ShowForm reads, so the dialog's own
            // result is passed through.
            return d.result();
        });
        ZBrowseForOutLookContacts picker(book);
        EXPECT_EQ(picker.ShowForm(), c.result) << c.button;
        EXPECT_TRUE(hidden) << c.button;
    }
    // Enter in the list moves on to Selecionar and chooses nothing yet.
    ui::DialogScript script;
    script.onDialog([&](QDialog &d) {
        activate(d);
        auto *list = d.findChild<QWidget *>(QStringLiteral("lvwContacts"));
        list->setFocus();
        QTest::keyClick(list, Qt::Key_Return);
        // processEvents lets the focus change from Enter take effect before the focused widget is
        // checked.
        QCoreApplication::processEvents();
        EXPECT_FALSE(d.isHidden());
        EXPECT_EQ(QApplication::focusWidget(), d.findChild<QPushButton *>(QStringLiteral("cmdSelecionar")));
        // Cancelar closes the dialog, so ShowForm returns empty, confirming that Enter in the list
        // chose nothing.
        d.findChild<QPushButton *>(QStringLiteral("cmdCancelar"))->click();
        return d.result();
    });
    ZBrowseForOutLookContacts picker(book);
    EXPECT_EQ(picker.ShowForm(), QString());
}

TEST(PickerKeys, CaptionsFit) {
    contacts::FakeContactSource book;
    book.contact("Ana", {contacts::Address{QStringLiteral("SMTP"), QStringLiteral("ana@x.pt")}});
    ui::DialogScript script;
    QStringList cut;
    script.onDialog([&](QDialog &d) {
        activate(d);
        // cutCaptions gives the captions that do not fit their widgets. Joining them makes a
        // failure print each cut caption, and an empty string means all fit.
        cut = cutCaptions(&d);
        return int(QDialog::Rejected);
    });
    ZBrowseForOutLookContacts picker(book);
    picker.ShowForm();
    EXPECT_EQ(cut.join(QLatin1Char('\n')).toStdString(), "");
}

} // namespace
} // namespace zp::test
