/*
 * Tests the dialog helpers under a DialogScript, which returns queued answers in place of opening
 * windows and records each box shown with its title and style. Once the queue is empty, a message
 * box returns its default button, an input box returns empty text, and a modal dialog is rejected.
 * Scripts nest: the innermost one alive takes the boxes, and the outer one resumes when it ends.
 * With no script, real Qt boxes open with Portuguese button texts.
 */
#include "platform/ui/dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QTimer>
#include <gtest/gtest.h>

using namespace zp::ui;

TEST(Dialogs, ScriptAnswersInOrderThenDefaults) {
    DialogScript script;
    script.answer(mb::No);
    EXPECT_EQ(messageBox("one", mb::YesNo | mb::Question, "T"), mb::No);
    // The only queued answer is used up, so this box returns its default button: Yes here, and
    // Cancel below, because DefaultButton3 picks the third of Yes, No and Cancel.
    EXPECT_EQ(messageBox("two", mb::YesNo), mb::Yes);
    EXPECT_EQ(messageBox("three", mb::YesNoCancel | mb::DefaultButton3), mb::Cancel);
    ASSERT_EQ(script.shown().size(), 3u);
    EXPECT_EQ(script.shown()[0].title, "T");
    // A box shown without a title is recorded with the application's title.
    EXPECT_EQ(script.shown()[1].title, applicationTitle());
    EXPECT_EQ(script.shown()[0].style, mb::YesNo | mb::Question);
}

TEST(Dialogs, InputAndModalDialogs) {
    DialogScript script;
    script.answerInput("typed");
    EXPECT_EQ(inputBox("prompt"), "typed");
    EXPECT_EQ(inputBox("prompt"), "");
    QDialog dialog;
    dialog.setObjectName("frmTest");
    dialog.setWindowTitle("Caption");
    script.onDialog([](QDialog &d) {
        EXPECT_EQ(d.objectName(), "frmTest");
        return int(QDialog::Accepted);
    });
    EXPECT_EQ(execDialog(dialog), QDialog::Accepted);
    // The handler answered only the first run. Both runs are still counted, and each is recorded
    // with the window title as its title.
    EXPECT_EQ(execDialog(dialog), QDialog::Rejected);
    EXPECT_EQ(script.count(ShownBox::Dialog), 2);
    EXPECT_EQ(script.shown().back().title, "Caption");
}

TEST(Dialogs, NestedScriptsRestoreTheOuterOne) {
    DialogScript outer;
    {
        DialogScript inner;
        messageBox("x");
        EXPECT_EQ(inner.shown().size(), 1u);
    }
    messageBox("y");
    EXPECT_EQ(outer.shown().size(), 1u);
}

// Without a script the real boxes open; a timer answers them.
TEST(Dialogs, RealBoxesShowPortugueseButtons) {
    QStringList texts;
    // A zero-delay timer fires inside the modal loop that messageBox starts, so the active modal
    // widget is the box itself.
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        for (QAbstractButton *b : box->buttons())
            texts.append(b->text());
        box->button(QMessageBox::No)->click();
    });
    EXPECT_EQ(messageBox("Continuar?", mb::YesNoCancel), mb::No);
    // Sorting makes the check independent of the order in which the box lays out its buttons.
    texts.sort();
    EXPECT_EQ(texts, QStringList({"&Não", "&Sim", "Cancelar"}));

    QTimer::singleShot(0, [&] {
        auto *input = qobject_cast<QInputDialog *>(QApplication::activeModalWidget());
        ASSERT_NE(input, nullptr);
        EXPECT_EQ(input->cancelButtonText(), "Cancelar");
        input->setTextValue("escrito");
        input->accept();
    });
    EXPECT_EQ(inputBox("Nome:"), "escrito");
}
