// The network windows as the main window reaches them: registered under their
// names, opened in an MDI sub-window, and released when closed.

#include "networkfixture.h"

#include "app/shell/menuhooks.h"
#include "network/registration.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>

namespace zp::test {
namespace {

class RegistrationTest : public NetworkFixture {
protected:
    // Clearing first keeps hooks left by another test out of the registry before registerWindows
    // fills it; TearDown clears again so these registrations don't reach later tests.
    void SetUp() override {
        menuhooks::clear();
        network::registerWindows();
    }
    void TearDown() override { menuhooks::clear(); }
};

TEST_F(RegistrationTest, SeedingAndTheThreeWindowsAreRegistered) {
    db.addEntity(QStringLiteral("0100"));
    // registerWindows must have set the seeding hook; calling it seeds the equivalences just as
    // the direct seeding call does, giving six client rows.
    ASSERT_TRUE(menuhooks::seeding());
    menuhooks::seeding()();
    EXPECT_EQ(db.count(QStringLiteral("EquivalenciasClientes")), 6);

    for (const char *name :
         {menuhooks::kEntidadeBVX, menuhooks::kEquivalenciaClientesBVX, menuhooks::kEquivalenciaFornecedoresBVX}) {
        SCOPED_TRACE(name);
        const menuhooks::WindowFactory factory = menuhooks::windowFactory(QString::fromLatin1(name));
        ASSERT_TRUE(factory);
        std::unique_ptr<QWidget> w(factory());
        EXPECT_EQ(w->objectName(), QLatin1String(name));
        // Equal minimum and maximum sizes mean the window can't be resized by its border.
        EXPECT_EQ(w->minimumSize(), w->maximumSize()); // fixed border
    }
}

TEST_F(RegistrationTest, FecharClosesAndReleasesTheMdiChild) {
    for (const char *name :
         {menuhooks::kEntidadeBVX, menuhooks::kEquivalenciaClientesBVX, menuhooks::kEquivalenciaFornecedoresBVX}) {
        SCOPED_TRACE(name);
        QMdiArea area;
        QWidget *w = menuhooks::windowFactory(QString::fromLatin1(name))();
        QPointer<QMdiSubWindow> sub = area.addSubWindow(w);
        // With delete-on-close the sub-window is destroyed once closed; the QPointer turns null
        // only after that deferred delete runs.
        sub->setAttribute(Qt::WA_DeleteOnClose);
        area.show();
        sub->show();
        w->findChild<QPushButton *>(QStringLiteral("cmdFechar"))->click();
        // Sending the posted deferred deletes and then processing events lets the close finish
        // inside the test, so the null check below sees the result.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
        EXPECT_TRUE(sub.isNull());
    }
}

} // namespace
} // namespace zp::test
