// Window routines: select-all, centring, the folder picker, frames and the
// loaded-window test.

#include "common/ui/forms.h"
#include "platform/error.h"
#include "platform/ui/dialogs.h"
#include "support/testsupport.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace zp;

namespace {

// Two line edits sit in an active window with focus starting on a, so the tests can watch focus
// and selection move to b.
class TextBoxes : public ::testing::Test {
protected:
    void SetUp() override {
        auto *layout = new QVBoxLayout(&window);
        a = new QLineEdit(QStringLiteral("first box"), &window);
        b = new QLineEdit(QStringLiteral("second box"), &window);
        layout->addWidget(a);
        layout->addWidget(b);
        window.show();
        QApplication::setActiveWindow(&window);
        // The assertion stops the test when the window never becomes active, since every focus
        // check after it would fail for that reason alone.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        a->setFocus();
    }
    QWidget window;
    QLineEdit *a = nullptr, *b = nullptr;
};

TEST_F(TextBoxes, SelGivesFocusAndSelectsTheWholeText) {
    Tessun::Sel(b);
    EXPECT_TRUE(b->hasFocus());
    EXPECT_EQ(b->selectedText(), b->text());
    // A null widget is accepted without throwing.
    Tessun::Sel(nullptr); // ignored
}

// Only b gets selectAllOnFocus. Both a Tab from a and a mouse click must leave b's whole text
// selected, even though a click normally just places the caret.
TEST_F(TextBoxes, SelectAllOnFocusByKeyAndByMouse) {
    ui::selectAllOnFocus(b);
    QTest::keyClick(a, Qt::Key_Tab);
    // Events are processed so that the focus change and anything it queues have run before the
    // selection is read.
    QCoreApplication::processEvents();
    ASSERT_TRUE(b->hasFocus());
    EXPECT_EQ(b->selectedText(), b->text());
    a->setFocus();
    QCoreApplication::processEvents();
    // The click lands 5 pixels in, at mid-height, inside the text area.
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(5, b->height() / 2));
    QCoreApplication::processEvents();
    EXPECT_EQ(b->selectedText(), b->text());
    // A box without it keeps the caret where the click put it.
    QTest::mouseClick(a, Qt::LeftButton, {}, QPoint(5, a->height() / 2));
    QCoreApplication::processEvents();
    EXPECT_TRUE(a->selectedText().isEmpty());
}

// With no parent, the form's outer frame is centred on its screen, and a 1-pixel difference is
// allowed for the halving.
TEST(CenterForm, OnTheScreenAndOverAParent) {
    QWidget form, parent;
    form.setGeometry(0, 0, 200, 100);
    const QRect screen = form.screen()->geometry();
    Tessun::CenterForm(&form);
    EXPECT_NEAR(form.frameGeometry().top(), screen.top() + (screen.height() - form.frameGeometry().height()) / 2.0, 1);
    EXPECT_NEAR(form.frameGeometry().left(), screen.left() + (screen.width() - form.frameGeometry().width()) / 2.0, 1);

    // The parent cases compare frame geometries, so the form's outer size is recorded once and
    // must not change.
    const QSize outer = form.frameGeometry().size();
    struct Case {
        const char *what;
        QSize parentSize;
        int top;
        int left;
    } cases[] = {
        {"larger parent: centred", QSize(outer.width() + 200, outer.height() + 100), 50 + 50, 40 + 100},
        {"smaller parent: its corner", QSize(outer.width() - 50, outer.height() - 20), 50, 40},
        {"as high: zero offset", QSize(outer.width() + 100, outer.height()), 50, 40 + 50},
    };
    for (const Case &c : cases) {
        parent.setGeometry(40, 50, 10, 10);
        // The parent's decoration is subtracted so that its outer frame is exactly c.parentSize.
        // For example, a parent 200 wider and 100 higher than the form places it at top 50+50 and
        // left 40+100. A smaller parent places it at the parent's corner, and an equal height
        // gives a zero vertical offset.
        parent.resize(c.parentSize - (parent.frameGeometry().size() - parent.size()));
        ASSERT_EQ(parent.frameGeometry().size(), c.parentSize);
        // Moving after the resize puts the parent's outer top-left at (40, 50), the origin every
        // case adds its offset to.
        parent.move(40, 50);
        Tessun::CenterForm(&form, &parent);
        EXPECT_EQ(form.frameGeometry().top(), c.top) << c.what;
        EXPECT_EQ(form.frameGeometry().left(), c.left) << c.what;
        EXPECT_EQ(form.frameGeometry().size(), outer) << "moved only";
    }
    // A null form must throw Error number 91, and reaching ADD_FAILURE means nothing was thrown.
    try {
        Tessun::CenterForm(nullptr);
        ADD_FAILURE();
    } catch (const Error &e) {
        EXPECT_EQ(e.number(), 91);
    }
}

// Three scripted answers are used in call order. The first checks the picker's mode and button
// labels and accepts an existing folder. The second cancels. The third accepts a path that does
// not exist. Both the second and third calls return an empty string.
TEST(BrowseForFolder, ChosenCancelledAndVanished) {
    test::TempFolder temp;
    QDir(temp.path()).mkdir(QStringLiteral("Recepcao"));
    const QString chosen = temp.file(QStringLiteral("Recepcao"));
    ui::DialogScript script;
    QString title;
    script.onDialog([&](QDialog &dialog) {
        auto *picker = qobject_cast<QFileDialog *>(&dialog);
        // Any dialog that is not a file picker is rejected.
        if (!picker)
            return int(QDialog::Rejected);
        title = picker->windowTitle();
        EXPECT_EQ(picker->fileMode(), QFileDialog::Directory);
        EXPECT_EQ(picker->labelText(QFileDialog::Accept), QStringLiteral("Escolher"));
        EXPECT_EQ(picker->labelText(QFileDialog::Reject), QStringLiteral("Cancelar"));
        // Both the directory and the selected file are set to the folder, so the accepted
        // selection is that folder.
        picker->setDirectory(chosen);
        picker->selectFile(chosen);
        return int(QDialog::Accepted);
    });
    script.onDialog([](QDialog &) { return int(QDialog::Rejected); });
    script.onDialog([&](QDialog &dialog) {
        auto *picker = qobject_cast<QFileDialog *>(&dialog);
        picker->selectFile(temp.file(QStringLiteral("gone")));
        return int(QDialog::Accepted);
    });
    EXPECT_EQ(Tessun::BrowseForFolder(nullptr, QStringLiteral("Directoria de Recepção")), chosen);
    EXPECT_EQ(title, QStringLiteral("Directoria de Recepção"));
    EXPECT_EQ(Tessun::BrowseForFolder(nullptr, QStringLiteral("x")), QString());
    EXPECT_EQ(Tessun::BrowseForFolder(nullptr, QStringLiteral("x")), QString());
    // All three pickers are recorded, and each is recorded with the text "BrowseForFolder".
    ASSERT_EQ(script.count(ui::ShownBox::Dialog), 3);
    EXPECT_EQ(script.shown().front().text, QStringLiteral("BrowseForFolder"));
}

// Disabling fra switches every control whose direct parent is a frame with fra's name, which
// includes the twin. Controls tagged "0" and controls outside those frames are left alone. The
// nested frame itself is switched, but its own children keep their flags.
TEST(EnableFrame, SwitchesControlsPlacedDirectlyInFramesOfThatName) {
    QWidget form;
    auto *fra = new QGroupBox(&form);
    fra->setObjectName(QStringLiteral("fraPastas"));
    auto *twin = new QGroupBox(&form); // a second frame of the same array
    twin->setObjectName(QStringLiteral("fraPastas"));
    auto *inner = new QGroupBox(fra);
    inner->setObjectName(QStringLiteral("fraInterior"));
    auto *plain = new QLineEdit(fra);
    auto *keep = new QLineEdit(fra);
    keep->setProperty("Tag", QStringLiteral("0"));
    auto *nested = new QLineEdit(inner);
    auto *inTwin = new QLineEdit(twin);
    auto *outside = new QLineEdit(&form);

    Tessun::EnableFrame(&form, fra, false);
    EXPECT_FALSE(plain->isEnabled());
    EXPECT_TRUE(keep->isEnabled());
    EXPECT_FALSE(inner->isEnabled());
    // isEnabledTo(inner) reads nested's own flag, so the disabled frame above it does not count.
    EXPECT_TRUE(nested->isEnabledTo(inner)) << "only controls placed directly in the frame";
    EXPECT_FALSE(inTwin->isEnabled());
    EXPECT_TRUE(outside->isEnabled());
    Tessun::EnableFrame(&form, fra, true);
    EXPECT_TRUE(plain->isEnabled());
    EXPECT_TRUE(inTwin->isEnabled());

    // An unnamed frame switches only its own controls.
    auto *unnamed = new QGroupBox(&form);
    // When the frame has no name, only the controls inside it are switched.
    auto *mine = new QLineEdit(unnamed);
    Tessun::EnableFrame(&form, unnamed, false);
    EXPECT_FALSE(mine->isEnabled());
    EXPECT_TRUE(outside->isEnabled());
}

// IsLoaded trims and upper-cases the name in place and matches it without regard to case. It finds
// both a top-level widget that was never shown and a child inside an MDI area.
TEST(IsLoaded, FindsLoadedWindowsAndWritesTheNameBack) {
    QWidget imagem;
    imagem.setObjectName(QStringLiteral("frmImagem")); // loaded, not shown
    QMdiArea area;
    auto *child = new QWidget;
    child->setObjectName(QStringLiteral("frmControlador"));
    area.addSubWindow(child);
    QString name = QStringLiteral("  frmimagem ");
    EXPECT_TRUE(Gerex::IsLoaded(name));
    EXPECT_EQ(name, QStringLiteral("FRMIMAGEM"));
    name = QStringLiteral("frmcontrolador");
    EXPECT_TRUE(Gerex::IsLoaded(name));
    name = QStringLiteral("frmNada");
    EXPECT_FALSE(Gerex::IsLoaded(name));
    EXPECT_EQ(name, QStringLiteral("FRMNADA"));
    EXPECT_FALSE(Tessun::ISDesign());
}

} // namespace
