// The entity and equivalence windows while a supplier order's transaction
// runs aside: a rename or a save asked for in one of its event passes waits
// for the order, not on its lock, the window answering, and is stored once.

#include "app/test_controller_support.h"

#include "network/equivalencekind.h"
#include "network/frmEntidadeBVX.h"
#include "network/frmEquivalenciaBVX.h"
#include "network/frmEquivalenciaBVXIns.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/listview.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>

namespace zp::test {
namespace {

// Parameterized over the direct SQLite path and the ODBC path, so each test below runs once per
// path.
class WindowsWhileAnOrderIsWritten : public ControllerFixture, public ::testing::WithParamInterface<AppPath> {
protected:
    WindowsWhileAnOrderIsWritten() : ControllerFixture(GetParam()) {}

    // One entity 0012 with a client and a supplier equivalence; the order file in the supplier
    // folder gives the cycle exactly one supplier order to write.
    void SetUp() override {
        addEntity(QStringLiteral("0012"));
        addClient(QStringLiteral("0012"), QStringLiteral("0099"), folder(QStringLiteral("clientes")));
        const QString out = folder(QStringLiteral("fornecedores"));
        addSupplier(QStringLiteral("0012"), QStringLiteral("0077"), out);
        db.folder().write(QStringLiteral("fornecedores/ORD1.TXT"), kSupplierHead + "P-001,2\r\n$.$\r\n");
        // Gravacoes gains a row for each update of ClientesBVX or EquivalenciasClientes through
        // the triggers below, so the tests can count how many times the window stored its change.
        db.exec(QStringLiteral("create table Gravacoes (Tabela varchar(30))"));
        for (const char *table : {"ClientesBVX", "EquivalenciasClientes"})
            db.exec(QStringLiteral("create trigger %1Gravado after update on %1 "
                                   "begin insert into Gravacoes values ('%1'); end")
                        .arg(QLatin1String(table)));
    }

    // Runs a cycle whose order holds its transaction aside until the window's
    // timer has fired three times after `act` ran in one of its events.
    void runWhileHeld(const std::function<void()> &act) {
        PassRecordingSink events;
        ControllerCycle cycle(opener.opener(), clock, events, QStringLiteral(","));
        cycle.setReceivers({QStringLiteral("0012")});
        // held is set while the order's transaction is open; acted makes act run once, in the
        // first timer tick after that; fired counts the ticks after act ran.
        std::atomic<bool> held{false};
        std::atomic<bool> acted{false};
        std::atomic<int> fired{0};
        QTimer timer;
        // The timer's handler runs only in event passes, so act runs during the order's hold and
        // the later ticks show the window kept answering.
        QObject::connect(&timer, &QTimer::timeout, [&] {
            if (acted) {
                ++fired;
            } else if (held) {
                acted = true;
                act();
            }
        });
        int firedWhileHeld = -1;
        // firedWhileHeld receives the tick count seen while the order was held; at least 3 shows
        // event passes went on during the hold.
        cycle.setStepHook(holdOrderUntilFired(timer, fired, held, firedWhileHeld));
        ASSERT_EQ(cycle.run(), ControllerCycle::Outcome::Completed);
        timer.stop();
        EXPECT_TRUE(acted);
        EXPECT_GE(firedWhileHeld, 3);
        // The sink was never called while a transaction was open.
        EXPECT_EQ(events.callsInsideTransaction, 0);
        // Exactly one supplier order was queued: the window's activity neither stopped nor
        // repeated it.
        EXPECT_EQ(count(QStringLiteral("select count(*) from FicheirosEnviar")), 1);
    }

    // Waits (at most ten seconds) for the window's write, then for anything
    // more it would do.
    void waitForWrite() {
        QElapsedTimer waited;
        waited.start();
        // Polls every 10 ms until a trigger row appears or 10 s pass; the extra 50 ms lets a
        // second write show up, so a count of 1 below means exactly one write.
        while (count(QStringLiteral("select count(*) from Gravacoes")) == 0 && waited.elapsed() < 10000)
            QTest::qWait(10);
        QTest::qWait(50);
    }
};

TEST_P(WindowsWhileAnOrderIsWritten, TheEntityRenameIsStoredOnceTheOrderIsWritten) {
    network::frmEntidadeBVX window;
    auto *list = window.findChild<ui::ReportListView *>(QStringLiteral("lvwEntidadesBVX"));
    ASSERT_EQ(list->itemCount(), 1);
    ui::DialogScript script;
    // The next input box is answered with the new name; the Input count below checks the name was
    // asked for once.
    script.answerInput(QStringLiteral("Loja Nova"));
    // Selecting the first item and clicking Alterar run inside a timer event, while the order's
    // transaction is held.
    runWhileHeld([&] {
        list->setSelectedItem(list->listItem(1));
        window.findChild<QPushButton *>(QStringLiteral("cmdAlterar"))->click();
    });
    waitForWrite();
    EXPECT_EQ(script.count(ui::ShownBox::Input), 1);
    EXPECT_EQ(count(QStringLiteral("select count(*) from Gravacoes where Tabela = 'ClientesBVX'")), 1);
    EXPECT_EQ(count(QStringLiteral("select count(*) from ClientesBVX where Descricao = 'Loja Nova'")), 1);
    ASSERT_EQ(list->itemCount(), 1);
    EXPECT_EQ(ui::ReportListView::cellText(list->listItem(1), 1), QStringLiteral("Loja Nova"));
}

TEST_P(WindowsWhileAnOrderIsWritten, TheEquivalenceSaveIsStoredOnceTheOrderIsWritten) {
    network::frmEquivalenciaClientesBVX list;
    ui::DialogScript script;
    script.onDialog([&](QDialog &d) {
        d.findChild<QLineEdit *>(QStringLiteral("txtCodigoExterno"))->setText(QStringLiteral("NOVO1"));
        d.findChild<QPushButton *>(QStringLiteral("cmdGravar"))->click();
        // A dialog still visible after Gravar counts as not saved, so the script reports Rejected
        // rather than Accepted.
        return d.isVisible() ? int(QDialog::Rejected) : int(QDialog::Accepted);
    });
    runWhileHeld([&] {
        network::frmEquivalenciaBVXIns::AbrirRegisto(network::EquivalenceTable::Clientes, &list, QStringLiteral("0012"),
                                                     QStringLiteral("0099"));
    });
    waitForWrite();
    // No message box was shown, so the save neither failed nor warned while the order was being
    // written.
    EXPECT_EQ(script.count(ui::ShownBox::Message), 0);
    EXPECT_EQ(count(QStringLiteral("select count(*) from Gravacoes where Tabela = 'EquivalenciasClientes'")), 1);
    EXPECT_EQ(count(QStringLiteral("select count(*) from EquivalenciasClientes where CodigoBVX = '0099' and "
                                   "CodigoExterno = 'NOVO1'")),
              1);
}

INSTANTIATE_TEST_SUITE_P(Paths, WindowsWhileAnOrderIsWritten, ::testing::Values(AppPath::Sqlite, AppPath::Odbc),
                         [](const auto &info) { return std::string(info.param == AppPath::Odbc ? "Odbc" : "Sqlite"); });

} // namespace
} // namespace zp::test
