// Every caption of the program's own windows fits its control in the
// program's fonts: the main window and each window its menus open, the about
// box, and the equivalence edit dialogs.

#include "networkfixture.h"

#include "app/shell/Menu.h"
#include "app/shell/frmLogin.h"
#include "app/shell/menuhooks.h"
#include "network/frmEquivalenciaBVXIns.h"
#include "network/registration.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/framing.h"

#include <QApplication>
#include <QDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>
#include <memory>

namespace zp::test {
namespace {

// Joining with newlines makes an empty result mean no cut caption, and a failure prints one
// caption per line.
std::string joined(const QStringList &list) { return list.join(QLatin1Char('\n')).toStdString(); }

// The dialog is shown and waited for until exposed, so cutCaptions measures it as it appears on
// screen.
QStringList walkShown(QDialog &d) {
    d.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&d));
    return cutCaptions(&d);
}

class CaptionsFit : public NetworkFixture {
protected:
    // The hooks are cleared before the network windows are registered and cleared again in
    // TearDown; the entity gives the windows a row to show.
    void SetUp() override {
        menuhooks::clear();
        network::registerWindows();
        // Without this, closing the login window or the menu would end the application once no
        // window is left.
        QGuiApplication::setQuitOnLastWindowClosed(false);
        db.addEntity(QStringLiteral("0100"), QStringLiteral("Entidade"));
    }
    void TearDown() override { menuhooks::clear(); }
};

TEST_F(CaptionsFit, LoginMainWindowAndEveryWindowOfItsMenus) {
    ui::DialogScript script;
    {
        // The login form lives in its own scope and is destroyed before the menu opens.
        frmLogin login{QString()};
        login.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&login));
        EXPECT_EQ(joined(cutCaptions(&login)), "");
    }

    auto menu = std::make_unique<Menu>();
    menu->Load();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu.get()));
    // Opens five windows through the menu handlers; processEvents lets them appear before the
    // sub-window list is read, and the image window is skipped in the caption check.
    menu->mnuEntidadesBVX_Click();
    menu->mnuEquivalenciasClientesBVX_Click();
    menu->mnuEquivalenciasFornecedoresBVX_Click();
    menu->ConfigProg_Click();
    menu->mnuControlador_Click();
    QCoreApplication::processEvents();
    const QList<QMdiSubWindow *> children = menu->mdiArea()->subWindowList();
    EXPECT_GE(children.size(), 5);
    for (QMdiSubWindow *sub : children) {
        if (sub == menu->imageWindow())
            continue;
        sub->show();
        QCoreApplication::processEvents();
        EXPECT_EQ(joined(cutCaptions(sub->widget())), "") << sub->widget()->objectName().toStdString();
    }
    EXPECT_EQ(joined(cutCaptions(menu.get())), "");

    // The about box is answered Rejected after checking its captions, its lack of minimise and
    // maximise buttons and its fixed size; exactly one dialog must show.
    script.onDialog([](QDialog &d) {
        EXPECT_EQ(joined(walkShown(d)), "");
        EXPECT_TRUE(ui::offersNoMinimiseOrMaximise(&d)) << "a fixed dialog";
        EXPECT_EQ(d.minimumSize(), d.maximumSize());
        return int(QDialog::Rejected);
    });
    menu->Into_Click();
    EXPECT_EQ(script.count(ui::ShownBox::Dialog), 1);
    for (QMdiSubWindow *sub : children)
        sub->close();
    menu->close();
}

// Opens a new-row dialog for each table with no list window and a blank entity and code, and
// checks it the same way.
TEST_F(CaptionsFit, EquivalenceEditDialogs) {
    for (network::EquivalenceTable table :
         {network::EquivalenceTable::Clientes, network::EquivalenceTable::Fornecedores}) {
        ui::DialogScript script;
        script.onDialog([](QDialog &d) {
            EXPECT_EQ(joined(walkShown(d)), "") << d.objectName().toStdString();
            EXPECT_TRUE(ui::offersNoMinimiseOrMaximise(&d)) << "a fixed dialog";
            EXPECT_EQ(d.minimumSize(), d.maximumSize());
            return int(QDialog::Rejected);
        });
        network::frmEquivalenciaBVXIns::AbrirRegisto(table, nullptr, QString(), QString());
        EXPECT_EQ(script.count(ui::ShownBox::Dialog), 1);
    }
}

} // namespace
} // namespace zp::test
