// Supplier files sent as orders: the message made from the file's lines
// before the transaction equals the one made from the staged rows, and the
// window's events run while a large one is made and while the transaction
// that stores it runs aside (never inside it).

#include "app/test_controller_support.h"

#include "app/orderfiles/orderoperations.h"
#include "app/records/Brelvix.h"
#include "app/shell/frmConfig.h"
#include "common/text/messagecipher.h"
#include "platform/core/events.h"
#include "platform/db/connection.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <stdexcept>
#include <thread>

using namespace zp;
using namespace zp::test;

namespace {

// What an order row holds, its content deciphered.
struct StoredOrder {
    QStringList columns; // Emissor, Contribuinte, Receptor, NumDocumento, Tipo, Enviada, Modulo
    QString content;
    // Every column as stored, "name type:bytes in hex", but the key, the
    // time of storing (DataSys) and Conteudo, whose enciphered bytes start
    // from a random head: of it the type, length and letter case.
    QStringList stored;
    bool operator==(const StoredOrder &) const = default;
};

class SupplierOrderTest : public ControllerFixture {
protected:
    explicit SupplierOrderTest(AppPath path = AppPath::Sqlite) : ControllerFixture(path) {}

    void SetUp() override {
        addEntity(QStringLiteral("0012"));
        out = folder(QStringLiteral("fornecedores"));
    }

    QList<StoredOrder> sentOrders() {
        std::unique_ptr<db::Connection> conn = db.open();
        QStringList raw;
        {
            db::Reader names = conn->query(QStringLiteral("pragma table_info(FicheirosEnviar)"));
            while (names.next()) {
                const QString name = names.value(1).toString();
                if (name == QLatin1String("Conteudo"))
                    raw << QStringLiteral("'Conteudo ' || typeof(Conteudo) || ':' || length(Conteudo) || ':' || "
                                          "(Conteudo = upper(Conteudo))");
                else if (name != QLatin1String("NumRegisto") && name != QLatin1String("DataSys"))
                    raw << QStringLiteral("'%1 ' || typeof(%1) || ':' || hex(%1)").arg(name);
            }
        }
        db::Reader rows =
            conn->query(QStringLiteral("select Emissor, Contribuinte, Receptor, NumDocumento, Tipo, "
                                       "Enviada, Modulo, Conteudo, ") +
                        raw.join(QStringLiteral(", ")) + QStringLiteral(" from FicheirosEnviar order by NumRegisto"));
        QList<StoredOrder> result;
        while (rows.next()) {
            StoredOrder order;
            for (int i = 0; i < 7; ++i)
                order.columns << rows.value(i).toString();
            QString hex = rows.value(7).toString();
            bool frameOk = false;
            order.content = Tessun::Decrypt_Novo(hex, &frameOk);
            EXPECT_TRUE(frameOk);
            for (int i = 0; i < raw.size(); ++i)
                order.stored << rows.value(8 + i).toString();
            result.append(order);
        }
        return result;
    }

    // The order made again from the rows the import staged, as it is made
    // when the rows were staged by another program.
    QList<StoredOrder> orderFromStagedRows(const QString &receptor, const QString &numero) {
        std::unique_ptr<db::Connection> conn = db.open();
        conn->execute(QStringLiteral("delete from FicheirosEnviar"));
        conn->execute(QStringLiteral("update Encomendas_Fornecedores set Processada = 'N'"));
        db::Transaction tx(*conn);
        QString emissor = QStringLiteral("0012"), to = receptor, number = numero;
        EXPECT_TRUE(Brelvix::instance().Gera_Ficheiro_bln(*conn, QStringLiteral("0001"), QString(""), emissor,
                                                          QStringLiteral("501234567"), to, QStringLiteral("F"),
                                                          number));
        tx.commit();
        return sentOrders();
    }

    QString out;
};

// On the embedded database and through ODBC, where the message is bound as
// text.
class SupplierOrderPaths : public SupplierOrderTest, public ::testing::WithParamInterface<AppPath> {
protected:
    SupplierOrderPaths() : SupplierOrderTest(GetParam()) {}
};

TEST_P(SupplierOrderPaths, TheOrderMadeFromTheFileEqualsTheOneMadeFromItsStagedRows) {
    struct Case {
        const char *what;
        QByteArray file;
        QString nome = QStringLiteral("Fornecedor Um");
        QString codigoExterno = QStringLiteral("123456");
        QString numero = QStringLiteral("4711");
        bool dateColumn = false; // the staged date column holds dates, not texts
    };
    const QByteArray lines("P-001,0012\r\nP-002,1.5\r\nP-003,2,5\r\nP-004,-3\r\nP-005,1,234\r\n");
    const QList<Case> cases = {
        {"decimal commas and points", kSupplierHead + lines + "$.$\r\n"},
        {"long values cut to their fields",
         QByteArray("ORIGEM:F000123456,ENC-12345678,\r\nDESTINO:\r\nDATA:20240131\r\nASSUNTO:\r\n") +
             "CODIGO-MUITO-LONGO-DEMAIS,7\r\nCAF\xc9-\xba,1\r\n$.$\r\n",
         QStringLiteral("Fornecedor com um nome que enche os cinquenta cara"), QStringLiteral("12345678901234567890"),
         QStringLiteral("ENC-12345678")},
        {"blank date, name and external code",
         QByteArray("ORIGEM:F000123456,9,\r\n\r\nDATA:\r\n\r\nA,1\r\n  B  ,  2\r\n$.$\r\n"), QString(""), QString(""),
         QStringLiteral("9")},
        {"a date that is no date stays as text",
         QByteArray("ORIGEM:F000123456,77,\r\n\r\nDATA:2024AB31\r\n\r\nA,1\r\n$.$\r\n"),
         QStringLiteral("Fornecedor Um"), QStringLiteral("123456"), QStringLiteral("77")},
        {"a date column", kSupplierHead + lines + "$.$\r\n", QStringLiteral("Fornecedor Um"), QStringLiteral("123456"),
         QStringLiteral("4711"), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        db.exec(QStringLiteral("delete from EquivalenciasFornecedores"));
        db.exec(QStringLiteral("delete from FicheirosEnviar"));
        db.exec(QStringLiteral("delete from Encomendas_Fornecedores"));
        if (c.dateColumn) {
            db.exec(QStringLiteral("drop table Encomendas_Fornecedores"));
            db.exec(QStringLiteral(
                "create table Encomendas_Fornecedores (NumRegisto INTEGER PRIMARY KEY AUTOINCREMENT, Processada "
                "varchar(1), Emissor varchar(4), Receptor varchar(4), Receptor_CodigoExterno varchar(20), "
                "Receptor_Nome varchar(50), Numero varchar(14), Data date, Produto_Codigo varchar(15), "
                "Produto_Descricao varchar(50), Produto_Quantidade varchar(20))"));
        }
        addSupplier(QStringLiteral("0012"), QStringLiteral("0077"), out, QStringLiteral("ORD*"), QStringLiteral("TXT"),
                    QStringLiteral("S"), QString(), c.codigoExterno, c.nome);
        db.folder().write(QStringLiteral("fornecedores/ORD1.TXT"), c.file);

        ASSERT_EQ(runCycle(), ControllerCycle::Outcome::Completed);
        ASSERT_TRUE(filesIn(out).isEmpty()) << s(sink.lines.join(u'|'));
        const QList<StoredOrder> made = sentOrders();
        ASSERT_EQ(made.size(), 1);
        EXPECT_EQ(made.first().columns.at(3), c.numero);
        const qsizetype products = c.file.count("\r\n") - 5;
        const qsizetype plain = 697 + 2 + products * (677 + 2) + 90;
        EXPECT_EQ(made.first().content.size(), plain);
        // Stored as text, two hex digits a byte of the frame.
        EXPECT_EQ(count(QStringLiteral("select count(*) from FicheirosEnviar where typeof(Conteudo) = 'text' and "
                                       "length(Conteudo) = ?"),
                        {qint64(2 * ((plain + 12 + 7) / 8 * 8))}),
                  1);
        EXPECT_EQ(count(QStringLiteral("select count(*) from Encomendas_Fornecedores where Processada = 'S'")),
                  products);
        EXPECT_EQ(count(QStringLiteral("select count(*) from Encomendas_Fornecedores where Processada = 'N'")), 0);

        const QList<StoredOrder> fromRows = orderFromStagedRows(QStringLiteral("0077"), c.numero);
        ASSERT_EQ(fromRows.size(), 1);
        // As stored, byte for byte: every column, and the content once
        // deciphered (each frame's head is random by design).
        EXPECT_EQ(made.first().stored.size(), 20);
        EXPECT_EQ(made.first().stored, fromRows.first().stored);
        EXPECT_EQ(made.first().content.toLatin1(), fromRows.first().content.toLatin1());
        EXPECT_EQ(made.first().content, fromRows.first().content);
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, SupplierOrderPaths, ::testing::Values(AppPath::Sqlite, AppPath::Odbc),
                         [](const auto &info) { return std::string(info.param == AppPath::Odbc ? "Odbc" : "Sqlite"); });

TEST_F(SupplierOrderTest, LinesStagedMeanwhileByAnotherProgramGoWithTheOrderAsBefore) {
    // Rows already staged "N" under the same sender, receiver and number are
    // part of the order made from the staged rows: the file's order carries
    // them too, and every row is marked.
    addSupplier(QStringLiteral("0012"), QStringLiteral("0077"), out);
    db.exec(QStringLiteral("insert into Encomendas_Fornecedores (Processada, Emissor, Receptor, "
                           "Receptor_CodigoExterno, Receptor_Nome, Numero, Data, Produto_Codigo, Produto_Descricao, "
                           "Produto_Quantidade) values ('N', '0012', '0077', '123456', 'Outro', '4711', "
                           "'2024-01-30', 'X-9', 'Antes', '4')"));
    db.folder().write(QStringLiteral("fornecedores/ORD1.TXT"), kSupplierHead + "P-001,2\r\n$.$\r\n");
    ASSERT_EQ(runCycle(), ControllerCycle::Outcome::Completed);
    const QList<StoredOrder> made = sentOrders();
    ASSERT_EQ(made.size(), 1);
    const QStringList records = made.first().content.split(QStringLiteral("\r\n"));
    ASSERT_EQ(records.size(), 4);
    // The header comes from the first staged row, the other program's.
    EXPECT_EQ(records.at(0).mid(20, 10), QStringLiteral("2024-01-30"));
    EXPECT_EQ(records.at(1).left(15).trimmed(), QStringLiteral("X-9"));
    EXPECT_EQ(records.at(2).left(15).trimmed(), QStringLiteral("P-001"));
    EXPECT_EQ(count(QStringLiteral("select count(*) from Encomendas_Fornecedores where Processada = 'S'")), 2);
}

// A sink whose event passes run the window's events, noting whether any ran
// while a write transaction was open.
TEST_F(SupplierOrderTest, WindowEventsRunWhileALargeOrderIsMadeAndNeverInsideItsTransaction) {
    addSupplier(QStringLiteral("0012"), QStringLiteral("0077"), out);
    QByteArray file = kSupplierHead;
    const int products = 30000;
    for (int i = 0; i < products; ++i)
        file += "PRODUTO" + QByteArray::number(i).rightJustified(6, '0') + ",12\r\n";
    file += "$.$\r\n";
    db.folder().write(QStringLiteral("fornecedores/ORD1.TXT"), file);

    PassRecordingSink events;
    ControllerCycle cycle(opener.opener(), clock, events, QStringLiteral(","));
    cycle.setReceivers({QStringLiteral("0012")});
    int fired = 0;
    int firedInsideTransaction = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ++fired;
        if (ui::eventPassesBlocked())
            ++firedInsideTransaction;
    });
    // Armed as the file is taken: what fires came from the import's passes.
    cycle.setStepHook([&](CycleStep step) {
        if (step == CycleStep::AfterSupplierMove)
            timer.start(0);
        if (step == CycleStep::AfterSupplierCommit)
            timer.stop();
    });
    ASSERT_EQ(cycle.run(), ControllerCycle::Outcome::Completed);
    timer.stop();

    EXPECT_GT(fired, 0);
    EXPECT_EQ(firedInsideTransaction, 0);
    EXPECT_GT(events.passes, 0);
    EXPECT_EQ(events.callsInsideTransaction, 0);
    EXPECT_EQ(events.lines, QStringList{"         - Envio ao Fornecedor Fornecedor Um (0001)    [ORD1.TXT]"});
    const QList<StoredOrder> made = sentOrders();
    ASSERT_EQ(made.size(), 1);
    EXPECT_EQ(made.first().content.size(), 697 + 2 + products * (677 + 2) + 90);
    EXPECT_EQ(count(QStringLiteral("select count(*) from Encomendas_Fornecedores where Processada = 'S'")), products);
}

TEST_F(SupplierOrderTest, WindowEventsRunWhileTheOrdersTransactionIsOpen) {
    // The transaction that stores the order holds still before its commit
    // until the window's thread has let its events run a few times (at most
    // ten seconds): they can only run meanwhile if it runs aside.
    addSupplier(QStringLiteral("0012"), QStringLiteral("0077"), out);
    db.folder().write(QStringLiteral("fornecedores/ORD1.TXT"), kSupplierHead + "P-001,2\r\nP-002,3\r\n$.$\r\n");

    struct CountingSink : PassRecordingSink {
        std::atomic<int> ran{0};
        void letEventsRun() override {
            PassRecordingSink::letEventsRun();
            ran = passes;
        }
    } events;
    ControllerCycle cycle(opener.opener(), clock, events, QStringLiteral(","));
    cycle.setReceivers({QStringLiteral("0012")});
    std::atomic<int> fired{0};
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++fired; });
    int passesWhileOpen = -1;
    int firedWhileOpen = -1;
    cycle.setStepHook([&](CycleStep step) {
        if (step == CycleStep::AfterSupplierMove)
            timer.start(0);
        if (step != CycleStep::BeforeSupplierCommit)
            return;
        const int passes = events.ran, fires = fired;
        QElapsedTimer waited;
        waited.start();
        while (events.ran - passes < 3 && waited.elapsed() < 10000)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        passesWhileOpen = events.ran - passes;
        firedWhileOpen = fired - fires;
    });
    ASSERT_EQ(cycle.run(), ControllerCycle::Outcome::Completed);
    timer.stop();

    EXPECT_GE(passesWhileOpen, 3);
    EXPECT_GT(firedWhileOpen, 0);
    EXPECT_EQ(events.callsInsideTransaction, 0);
    EXPECT_EQ(events.lines, QStringList{"         - Envio ao Fornecedor Fornecedor Um (0001)    [ORD1.TXT]"});
    EXPECT_EQ(sentOrders().size(), 1);
    EXPECT_EQ(count(QStringLiteral("select count(*) from Encomendas_Fornecedores where Processada = 'S'")), 2);
    EXPECT_EQ(filesIn(out, false), QStringList());
}

TEST_F(SupplierOrderTest, AReaderHeldPastTheLockWaitNeverBringsTheJournalsFoldToTheWindow) {
    // Another program's reader holds a snapshot older than the order's commit
    // past the lock wait, so the fold that follows the commit aside is
    // stopped; then it ends its snapshot (its connection stays open) and the
    // window's thread commits again, on the large journal. The journal is
    // folded aside all the same, the window's timer never waiting on it.
    addSupplier(QStringLiteral("0012"), QStringLiteral("0077"), out);
    QByteArray file = kSupplierHead;
    for (int i = 0; i < 3000; ++i)
        file += "PRODUTO" + QByteArray::number(i).rightJustified(6, '0') + ",12\r\n";
    db.folder().write(QStringLiteral("fornecedores/ORD1.TXT"), file + "$.$\r\n");
    const QString wal = db.databasePath() + QStringLiteral("-wal");
    constexpr int kLockWait = 200;

    std::unique_ptr<db::Connection> reader = db.open();
    std::optional<db::Reader> snapshot;
    PassRecordingSink events;
    ControllerCycle cycle(opener.opener(), clock, events, QStringLiteral(","));
    cycle.setReceivers({QStringLiteral("0012")});
    cycle.setLockWait(kLockWait);
    QElapsedTimer sinceCommit;
    cycle.setStepHook([&](CycleStep step) {
        if (step == CycleStep::AfterSupplierMove) {
            snapshot.emplace(reader->query(QStringLiteral("select name from sqlite_master")));
            ASSERT_TRUE(snapshot->next());
        } else if (step == CycleStep::AfterSupplierCommit) {
            sinceCommit.start();
        }
    });
    ASSERT_EQ(cycle.run(), ControllerCycle::Outcome::Completed);
    ASSERT_TRUE(sinceCommit.isValid());
    while (sinceCommit.elapsed() < 3 * kLockWait)
        QTest::qWait(10);
    const qint64 walWhileHeld = QFileInfo(wal).size();

    // From just before the reader's end on: the largest gap between two ticks of the
    // window's timer.
    QElapsedTimer sinceTick;
    qint64 largestGap = 0;
    QTimer ticks;
    ticks.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticks, &QTimer::timeout, [&] { largestGap = std::max(largestGap, sinceTick.restart()); });
    ticks.start(5);
    sinceTick.start();
    QTest::qWait(20);
    {
        // The window's write is under way as the reader ends, so the fold
        // aside cannot empty the journal before the window commits on it: a
        // small commit on an emptied journal stays there, by design, until
        // the journal grows large or an order's commit folds it.
        std::unique_ptr<db::Connection> window = db.open();
        window->beginTransaction();
        window->execute(QStringLiteral("insert into ParamGeral (TempoEnvio, ArranqueAutomatico) values (7, 'N')"));
        snapshot.reset();
        window->commit();
    }
    QElapsedTimer waited;
    waited.start();
    while (QFileInfo(wal).size() > 0 && waited.elapsed() < 10000)
        QTest::qWait(10);
    QTest::qWait(20);
    ticks.stop();

    EXPECT_GT(walWhileHeld, 0); // the reader stopped the first fold
    EXPECT_EQ(QFileInfo(wal).size(), 0);
    EXPECT_LT(largestGap, 150);
    EXPECT_EQ(events.callsInsideTransaction, 0);
    EXPECT_EQ(sentOrders().size(), 1);
    EXPECT_EQ(filesIn(out, false), QStringList());
}

TEST_F(SupplierOrderTest, APassThatFailsWhileTheOrderCommitsAsideNeitherLosesNorRepeatsIt) {
    // The window's pass fails while the transaction aside goes on to commit:
    // the order is sent, and its file is not put back to be sent again.
    addSupplier(QStringLiteral("0012"), QStringLiteral("0077"), out);
    db.folder().write(QStringLiteral("fornecedores/ORD1.TXT"), kSupplierHead + "P-001,2\r\nP-002,3\r\n$.$\r\n");

    struct FailingSink : PassRecordingSink {
        std::atomic<bool> armed{false};
        std::atomic<bool> failed{false};
        void letEventsRun() override {
            PassRecordingSink::letEventsRun();
            if (armed && !failed.exchange(true))
                throw std::runtime_error("the pass failed");
        }
    } events;
    ControllerCycle cycle(opener.opener(), clock, events, QStringLiteral(","));
    cycle.setReceivers({QStringLiteral("0012")});
    cycle.setStepHook([&](CycleStep step) {
        if (step != CycleStep::BeforeSupplierCommit)
            return;
        events.armed = true;
        QElapsedTimer waited;
        waited.start();
        while (!events.failed && waited.elapsed() < 10000)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
    cycle.run();
    ASSERT_TRUE(events.failed);
    EXPECT_EQ(sentOrders().size(), 1);
    EXPECT_EQ(count(QStringLiteral("select count(*) from Encomendas_Fornecedores where Processada = 'S'")), 2);
    EXPECT_EQ(filesIn(out, false), QStringList());

    // A later cycle finds nothing more to send.
    cycle.setStepHook({});
    events.armed = false;
    EXPECT_EQ(cycle.run(), ControllerCycle::Outcome::Completed);
    EXPECT_EQ(sentOrders().size(), 1);
    EXPECT_EQ(filesIn(out, false), QStringList());
}

} // namespace

namespace {

TEST_P(SupplierOrderPaths, SettingsSavedWhileTheOrderIsWrittenAsideAreStoredOnceWithTheWindowAnswering) {
    // "Gravar" is clicked in an event pass while the order's transaction,
    // aside, holds the write lock until the window's timer has fired a few
    // times after the click (at most ten seconds): the save may not wait on
    // that lock with the window frozen, and is stored once.
    addSupplier(QStringLiteral("0012"), QStringLiteral("0077"), out);
    db.folder().write(QStringLiteral("fornecedores/ORD1.TXT"), kSupplierHead + "P-001,2\r\n$.$\r\n");
    db.exec(QStringLiteral("create table Gravacoes (Quando varchar(10))"));
    db.exec(QStringLiteral("create trigger ParamGeralInserido after insert on ParamGeral "
                           "begin insert into Gravacoes values ('insert'); end"));
    db.exec(QStringLiteral("create trigger ParamGeralAlterado after update on ParamGeral "
                           "begin insert into Gravacoes values ('update'); end"));

    frmConfig settings;
    settings.findChild<QLineEdit *>(QStringLiteral("txtCaminhoGeral_Envio"))->setText(QStringLiteral("/srv/envio/"));
    QPushButton *gravar = settings.findChild<QPushButton *>(QStringLiteral("cmdGravar"));
    ASSERT_NE(gravar, nullptr);

    PassRecordingSink events;
    ControllerCycle cycle(opener.opener(), clock, events, QStringLiteral(","));
    cycle.setReceivers({QStringLiteral("0012")});
    std::atomic<bool> held{false};
    std::atomic<bool> clicked{false};
    std::atomic<int> fired{0};
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (clicked) {
            ++fired;
        } else if (held) {
            clicked = true;
            gravar->click();
        }
    });
    int firedWhileHeld = -1;
    cycle.setStepHook(holdOrderUntilFired(timer, fired, held, firedWhileHeld));
    ASSERT_EQ(cycle.run(), ControllerCycle::Outcome::Completed);
    timer.stop();
    EXPECT_TRUE(clicked);
    EXPECT_GE(firedWhileHeld, 3);
    EXPECT_EQ(sentOrders().size(), 1);

    QElapsedTimer waited;
    waited.start();
    while (count(QStringLiteral("select count(*) from Gravacoes")) == 0 && waited.elapsed() < 10000)
        QTest::qWait(10);
    QTest::qWait(50);
    EXPECT_EQ(count(QStringLiteral("select count(*) from Gravacoes")), 1);
    EXPECT_EQ(count(QStringLiteral("select count(*) from ParamGeral where CaminhoGeral_Envio = '/srv/envio/'")), 1);
}

} // namespace

namespace {

TEST_P(SupplierOrderPaths, TheSettingsWindowOpenedWhileTheOrderIsWrittenAsideReadsOnceItIsWrittenTheWindowAnswering) {
    // The window opens in an event pass while the order's transaction, aside,
    // holds the write lock (a large order spills into the file, so through
    // the ODBC driver's rollback journal no reader gets in) until the
    // window's timer has fired a few times after the opening (at most ten
    // seconds): its read may not wait on that lock with the window frozen.
    // It shows the stored settings once the order is written, "Gravar" held
    // back until then.
    addSupplier(QStringLiteral("0012"), QStringLiteral("0077"), out);
    QByteArray file = kSupplierHead;
    for (int i = 0; i < 5000; ++i)
        file += "PRODUTO" + QByteArray::number(i).rightJustified(6, '0') + ",12\r\n";
    db.folder().write(QStringLiteral("fornecedores/ORD1.TXT"), file + "$.$\r\n");
    db.exec(QStringLiteral("delete from ParamGeral"));
    db.exec(QStringLiteral("insert into ParamGeral (CaminhoGeral_Recepcao, CaminhoGeral_Envio, TempoEnvio, "
                           "ArranqueAutomatico) values ('/srv/recebe/', '/srv/envio/', 7, 'N')"));

    PassRecordingSink events;
    ControllerCycle cycle(opener.opener(), clock, events, QStringLiteral(","));
    cycle.setReceivers({QStringLiteral("0012")});
    std::unique_ptr<frmConfig> settings;
    std::atomic<bool> held{false};
    std::atomic<int> fired{0};
    int gravarEnabledWhileHeld = -1;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (settings) {
            // The first three fires come while the order is held; later ones
            // may follow the read the window asked for meanwhile.
            if (fired < 3)
                gravarEnabledWhileHeld = settings->findChild<QPushButton *>(QStringLiteral("cmdGravar"))->isEnabled();
            ++fired;
        } else if (held) {
            settings = std::make_unique<frmConfig>();
        }
    });
    int firedWhileHeld = -1;
    cycle.setStepHook(holdOrderUntilFired(timer, fired, held, firedWhileHeld));
    ASSERT_EQ(cycle.run(), ControllerCycle::Outcome::Completed);
    timer.stop();
    ASSERT_NE(settings, nullptr);
    EXPECT_GE(firedWhileHeld, 3);
    EXPECT_EQ(gravarEnabledWhileHeld, 0);
    EXPECT_EQ(sentOrders().size(), 1);

    QLineEdit *envio = settings->findChild<QLineEdit *>(QStringLiteral("txtCaminhoGeral_Envio"));
    QElapsedTimer waited;
    waited.start();
    while (envio->text().isEmpty() && waited.elapsed() < 10000)
        QTest::qWait(10);
    EXPECT_EQ(envio->text(), QStringLiteral("/srv/envio/"));
    EXPECT_EQ(settings->findChild<QLineEdit *>(QStringLiteral("txtCaminhoGeral_Recpcao"))->text(),
              QStringLiteral("/srv/recebe/"));
    EXPECT_TRUE(settings->findChild<QPushButton *>(QStringLiteral("cmdGravar"))->isEnabled());
}

} // namespace
