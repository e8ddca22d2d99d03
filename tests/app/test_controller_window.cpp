// The controller window on the offscreen platform, driven tick by tick with a
// clock the test moves.

#include "app/test_controller_support.h"

#include "app/controller/frmControlador.h"
#include "platform/ui/listview.h"
#include "platform/ui/settings.h"
#include "platform/ui/twips.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <optional>

using namespace zp;
using namespace zp::test;

namespace {

// Fixture for one frmControlador window on the test clock. Every test starts with entity 0012,
// client 0099 delivering to the "clientes" folder, a three-second send interval and no stored
// window placement.
class ControllerWindowTest : public ControllerFixture {
protected:
    // The parameterised suite passes its AppPath here; plain tests get the embedded SQLite path.
    explicit ControllerWindowTest(AppPath path = AppPath::Sqlite) : ControllerFixture(path) {}

    // TempoEnvio 3 sets the countdown every test below traces: three ticks to a cycle.
    // ArranqueAutomatico is 'N'.
    void SetUp() override {
        addEntity(QStringLiteral("0012"));
        in = folder(QStringLiteral("clientes"));
        addClient(QStringLiteral("0012"), QStringLiteral("0099"), in);
        db.exec(QStringLiteral("insert into ParamGeral (TempoEnvio, ArranqueAutomatico) values (3, 'N')"));
        // Removes the frmControlador settings group, so a place stored by an earlier test cannot
        // move this window. Tests that want a stored place save one after this runs.
        ui::deleteSetting(ui::appName(), QStringLiteral("frmControlador"));
    }

    // A new window; its timer only ticks when the test says so.
    frmControlador *open() {
        // The window reads the time only from the test clock, and opens its connections through
        // the fixture's opener. That is how tests count opens, fail one, or run code right after
        // one.
        window = new frmControlador(nullptr, &clock, opener.opener());
        // Closing deletes the window, which turns the QPointer null. The close tests wait for that
        // with QTRY_VERIFY.
        window->setAttribute(Qt::WA_DeleteOnClose);
        // One billion milliseconds, about eleven and a half days, still fits in an int. The real
        // timer stays active, as the tests check, but never fires within a test. Every second
        // comes from tick().
        timer()->setInterval(1000 * 1000 * 1000);
        return window;
    }
    // The QPointer is already null when a close deleted the window, so this delete is then of a
    // null pointer and does nothing.
    void TearDown() override { delete window.data(); }

    template <class T>
    T *child(const char *name) const {
        // Looks the widget up by object name among all descendants. A missing name gives nullptr,
        // which tests check with ASSERT_NE where it matters.
        return window->findChild<T *>(QLatin1String(name));
    }
    QTimer *timer() const { return child<QTimer>("tmrTempoEnvio"); }
    ui::ReportListView *log() const { return child<ui::ReportListView>("lvwRelatorio"); }
    // Rows of the report list are numbered from 1, so the loop runs 1..itemCount inclusive. It
    // collects the first column's text, oldest line first.
    QStringList logLines() const {
        QStringList lines;
        for (int row = 1; row <= log()->itemCount(); ++row)
            lines.append(log()->listItem(row)->text(0));
        return lines;
    }
    // Each step moves the clock one second, then calls the timer's slot directly. This is the only
    // way the countdown advances in these tests.
    void tick(int times = 1) {
        for (int i = 0; i < times; ++i) {
            clock.advance(1);
            window->tmrTempoEnvio_Timer();
        }
    }
    // Adds one unprocessed received message from client 0099 to entity 0012, of type 0001, with a
    // single product line P1 of quantity 1.0000. It returns the row id that processada() reads
    // back as "N" or "S".
    qint64 waiting(const QString &document) {
        return addReceived(QStringLiteral("0099"), QStringLiteral("0012"), QStringLiteral("0001"),
                           orderContent(document, {{QStringLiteral("P1"), QStringLiteral("1.0000")}}));
    }

    QString in;
    QPointer<frmControlador> window;
};

TEST_F(ControllerWindowTest, OpensCountingWithItsControls) {
    open();
    EXPECT_EQ(s(window->windowTitle()), "Controlador de Ficheiros");
    // Right after opening, the interval and the seconds left are both the TempoEnvio of 3, and no
    // cycle has run yet.
    EXPECT_EQ(window->tempoEnvio(), 3);
    EXPECT_EQ(window->tempoRestante(), 3);
    EXPECT_EQ(window->verificacoes(), 0);
    // The current day comes from the test clock, not the system clock. The same clock supplies the
    // 14:05:32 in the start line checked below.
    EXPECT_EQ(s(window->diaActual()), "20240131");
    EXPECT_TRUE(timer()->isActive());

    EXPECT_EQ(s(child<QLabel>("lblTempoContagem")->text()), "Tempo de Contagem");
    EXPECT_EQ(s(child<QLabel>("lblVerificacoes")->text()), "0");
    QPushButton *parar = child<QPushButton>("chkParar");
    ASSERT_NE(parar, nullptr);
    EXPECT_EQ(s(parar->text()), "&Parar");
    EXPECT_TRUE(parar->isCheckable());
    EXPECT_EQ(parar->palette().color(QPalette::Button), QColor(0, 192, 0));
    EXPECT_EQ(s(child<QPushButton>("cmdFechar")->text()), "&Fechar");
    EXPECT_TRUE(child<QProgressBar>("prgBarra")->isHidden());
    // The three controls that take part carry the property Tag "1". The labels and the progress
    // bar are not checked for it.
    for (const char *name : {"lvwRelatorio", "chkParar", "cmdFechar"})
        EXPECT_EQ(s(child<QWidget>(name)->property("Tag").toString()), "1") << name;

    EXPECT_EQ(log()->columnHeaderCount(), 1);
    EXPECT_EQ(s(log()->columnCaption(1)), "Relatório");
    const QStringList lines = logLines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines.first().startsWith(QStringLiteral("<-> Iniciando Verificação ("))) << s(lines.first());
    EXPECT_TRUE(lines.first().endsWith(QStringLiteral(" 14:05:32)"))) << s(lines.first());
}

// Trace: the countdown shows 3, then 2 after one tick, 1 after two ticks, and the message is still
// "N". The third tick reaches 0 and runs a cycle, which marks the row "S" and sets the countdown
// back to 3. Two more ticks leave one cycle, and the next tick runs the second.
TEST_F(ControllerWindowTest, CountsDownAndRunsACycleEveryIntervalFromTheEndOfTheLast) {
    const qint64 row = waiting(QStringLiteral("A1"));
    open();
    tick();
    EXPECT_EQ(s(child<QLabel>("lblTempoContagem")->text()), "Tempo Restante : 2");
    EXPECT_EQ(s(child<QLabel>("lblVerificacoes")->text()), "Foram efectuadas 0 verificações.");
    tick();
    EXPECT_EQ(s(processada(row)), "N");
    tick(); // the third second: a cycle
    EXPECT_EQ(s(processada(row)), "S");
    EXPECT_EQ(window->verificacoes(), 1);
    EXPECT_EQ(window->tempoRestante(), 3);
    EXPECT_EQ(s(child<QLabel>("lblTempoContagem")->text()), "Tempo Restante : 3");
    EXPECT_EQ(s(child<QLabel>("lblVerificacoes")->text()), "Foram efectuadas 1 verificações.");
    // The cycle's report line names the client and the received file. The three spaces before the
    // dash and the four after the name are part of the expected text.
    EXPECT_EQ(s(logLines().last()), "   - Documento recebido de Cliente Um    [NOTA.TXT]");
    EXPECT_TRUE(timer()->isActive());
    EXPECT_TRUE(window->isEnabled());
    EXPECT_TRUE(child<QProgressBar>("prgBarra")->isHidden());
    EXPECT_FALSE(window->busy());

    tick(2);
    EXPECT_EQ(window->verificacoes(), 1);
    tick();
    EXPECT_EQ(window->verificacoes(), 2);
}

// Stopping at one tick in keeps 2 seconds left. Starting again resumes from 2, so two ticks, not
// three, bring the first cycle.
TEST_F(ControllerWindowTest, StopAndStartKeepTheSecondsLeft) {
    open();
    window->show();
    tick();
    QPushButton *parar = child<QPushButton>("chkParar");
    // The clock is set before each click, so the end and start lines carry that click's time. Here
    // that is 15:00:00.
    clock.set(QDateTime(QDate(2024, 1, 31), QTime(15, 0, 0)));
    QTest::mouseClick(parar, Qt::LeftButton);
    EXPECT_EQ(s(parar->text()), "&Iniciar");
    EXPECT_EQ(parar->palette().color(QPalette::Button), QColor(255, 0, 0));
    EXPECT_FALSE(timer()->isActive());
    EXPECT_TRUE(logLines().last().startsWith(QStringLiteral("<-> Terminada a Verificação (")));
    EXPECT_TRUE(logLines().last().endsWith(QStringLiteral(" 15:00:00)")));
    EXPECT_EQ(window->tempoRestante(), 2);

    clock.set(QDateTime(QDate(2024, 1, 31), QTime(15, 10, 0)));
    QTest::mouseClick(parar, Qt::LeftButton);
    EXPECT_EQ(s(parar->text()), "&Parar");
    EXPECT_EQ(parar->palette().color(QPalette::Button), QColor(0, 192, 0));
    EXPECT_TRUE(timer()->isActive());
    EXPECT_TRUE(logLines().last().startsWith(QStringLiteral("<-> Iniciando Verificação (")));
    EXPECT_EQ(window->tempoRestante(), 2);
    tick(2);
    EXPECT_EQ(window->verificacoes(), 1);
}

// After two ticks the countdown is at 1, so the next tick runs a cycle. The queued click is
// delivered while that tick runs. The cycle still completes and marks the row, and afterwards the
// timer stays stopped instead of being restarted by the cycle's end.
TEST_F(ControllerWindowTest, AStopClickedJustBeforeACycleHoldsAfterIt) {
    const qint64 row = waiting(QStringLiteral("A1"));
    open();
    window->show();
    tick(2);
    QPushButton *parar = child<QPushButton>("chkParar");
    // The click waits in the queue; the tick lets it run before its cycle.
    QMetaObject::invokeMethod(parar, "click", Qt::QueuedConnection);
    tick();
    EXPECT_EQ(window->verificacoes(), 1);
    EXPECT_EQ(s(processada(row)), "S");
    EXPECT_EQ(s(parar->text()), "&Iniciar");
    EXPECT_FALSE(timer()->isActive());
    EXPECT_TRUE(window->isEnabled());

    // One more click undoes the held stop: the timer runs again and a new start line is logged.
    QTest::mouseClick(parar, Qt::LeftButton);
    EXPECT_TRUE(timer()->isActive());
    EXPECT_TRUE(logLines().last().startsWith(QStringLiteral("<-> Iniciando Verificação (")));
}

// The first tick only counts down, so the log still holds just its start line.
TEST_F(ControllerWindowTest, TheFirstTickOfANewDayClearsTheLog) {
    open();
    tick();
    EXPECT_EQ(log()->itemCount(), 1);
    // Moving the clock straight to one second past midnight of the next day, then firing the slot
    // without tick(), makes the day change the only new thing. The log empties, the day becomes
    // 20240201, and no new start line is written afterwards.
    clock.set(QDateTime(QDate(2024, 2, 1), QTime(0, 0, 1)));
    window->tmrTempoEnvio_Timer();
    EXPECT_EQ(log()->itemCount(), 0);
    EXPECT_EQ(s(window->diaActual()), "20240201");
    tick();
    EXPECT_EQ(log()->itemCount(), 0);
}

// The trigger aborts every update of FicheirosRecebe, so the cycle fails when it marks the message
// as done. That makes the failure one the cycle does not expect.
TEST_F(ControllerWindowTest, AnUnexpectedErrorIsLoggedAndTheNextCycleComesASecondLater) {
    waiting(QStringLiteral("A1"));
    db.exec(QStringLiteral("create trigger refuse_mark before update on FicheirosRecebe "
                           "begin select raise(abort, 'marca recusada'); end"));
    open();
    tick(2);
    const QString before = child<QLabel>("lblVerificacoes")->text();
    // The failed cycle is still counted, but the tick stops with 0 seconds left, before the count
    // label is refreshed.
    tick();
    EXPECT_TRUE(logLines().last().startsWith(QStringLiteral("<< ATENÇÃO >> ("))) << s(logLines().last());
    EXPECT_EQ(window->verificacoes(), 1);
    EXPECT_EQ(window->tempoRestante(), 0);
    EXPECT_EQ(child<QLabel>("lblVerificacoes")->text(), before); // the tick ended early
    EXPECT_TRUE(timer()->isActive());
    EXPECT_TRUE(window->isEnabled());
    EXPECT_TRUE(child<QProgressBar>("prgBarra")->isHidden());

    // A tick from 0 goes below zero, which only resets the countdown to 3. The second cycle
    // therefore comes four ticks after the failure instead of three.
    tick(); // below zero: back to the interval, no cycle
    EXPECT_EQ(window->tempoRestante(), 3);
    EXPECT_EQ(window->verificacoes(), 1);
    tick(3);
    EXPECT_EQ(window->verificacoes(), 2);
}

TEST_F(ControllerWindowTest, ACycleWithoutConnectionCountsAndTriesAgainAfterTheInterval) {
    const qint64 row = waiting(QStringLiteral("A1"));
    open();
    // The opener's count is reset so that number 1 in failing is the first open made by this
    // window's cycles. That first cycle converts nothing, yet it is counted and the countdown
    // restarts normally. The next cycle converts the message.
    opener.opens = 0;
    opener.failing = {1};
    tick(3);
    EXPECT_EQ(s(processada(row)), "N");
    EXPECT_EQ(window->verificacoes(), 1);
    EXPECT_EQ(window->tempoRestante(), 3);
    EXPECT_EQ(s(child<QLabel>("lblVerificacoes")->text()), "Foram efectuadas 1 verificações.");
    EXPECT_TRUE(timer()->isActive());
    EXPECT_TRUE(window->isEnabled());
    tick(3);
    EXPECT_EQ(s(processada(row)), "S");
    EXPECT_EQ(window->verificacoes(), 2);
}

TEST_F(ControllerWindowTest, ACloseDuringACycleTakesEffectAfterIt) {
    // Stamped names, so both orders get a file of their own.
    db.exec(QStringLiteral("update EquivalenciasClientes set NomeFicheiro_DataHora = 'S'"));
    waiting(QStringLiteral("A1"));
    waiting(QStringLiteral("A2"));
    // Stores a top of 0 for this window, so the window opens with a stored place. The move below
    // then changes it, and the close must save the new one.
    ui::saveSetting(QStringLiteral("frmControlador"), QStringLiteral("Me_Top"), QStringLiteral("0"));
    open();
    window->show();
    window->move(40, 30);
    int finished = 0;
    // Counts cycleFinished signals. Only a lower bound of three is checked.
    QObject::connect(window, &frmControlador::cycleFinished, [&] { ++finished; });
    bool busyWhenAsked = false;
    // Once the cycle has opened its connection, something asks the window to
    // close; the cycle lets window messages run after each converted message.
    opener.opens = 0;
    // n is the running count of connection opens. On the first one the window must report both a
    // running cycle and busy. The queued close is delivered while the cycle lets window messages
    // run, and the close waits until the tick has ended.
    opener.afterOpen = [&](int n, db::Connection &) {
        if (n == 1) {
            busyWhenAsked = window->cycleRunning() && window->busy();
            QMetaObject::invokeMethod(window, "close", Qt::QueuedConnection);
        }
    };
    tick(3);
    EXPECT_TRUE(busyWhenAsked);
    ASSERT_FALSE(window.isNull());
    EXPECT_TRUE(window->isVisible()); // still open when the tick ends
    // Both stamped orders were converted, so the close did not cut the cycle short.
    EXPECT_EQ(count(QStringLiteral("select count(*) from FicheirosRecebe where Processada = 'S'")), 2);
    EXPECT_GE(finished, 3);
    QTRY_VERIFY_WITH_TIMEOUT(window.isNull(), 2000); // closed and deleted once the tick ended
    // The saved placement is in twips, converted from the pixel position 40, 30 the window had
    // when it closed.
    EXPECT_EQ(s(ui::getSetting(QStringLiteral("frmControlador"), QStringLiteral("Me_Left"), QString())),
              s(QString::number(ui::pixelsToTwipsX(40))));
    EXPECT_EQ(s(ui::getSetting(QStringLiteral("frmControlador"), QStringLiteral("Me_Top"), QString())),
              s(QString::number(ui::pixelsToTwipsY(30))));
}

TEST_F(ControllerWindowTest, OpensAtTheSavedPlaceInAnMdiArea) {
    ui::saveSetting(QStringLiteral("frmControlador"), QStringLiteral("Me_Top"),
                    QString::number(ui::pixelsToTwipsY(25)));
    ui::saveSetting(QStringLiteral("frmControlador"), QStringLiteral("Me_Left"),
                    QString::number(ui::pixelsToTwipsX(50)));
    QMdiArea area;
    area.resize(1200, 800);
    area.show();
    // openIn wraps the window in an MDI subwindow. The stored twips become the pixel position 50,
    // 25.
    QPointer<QMdiSubWindow> sub = frmControlador::openIn(&area, &clock, opener.opener());
    ASSERT_FALSE(sub.isNull());
    auto *controller = qobject_cast<frmControlador *>(sub->widget());
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(sub->pos(), QPoint(50, 25));
    // Equal minimum and maximum sizes, together with the missing maximize and minimize buttons,
    // keep the frame at a fixed size.
    EXPECT_EQ(sub->minimumSize(), sub->maximumSize());
    EXPECT_FALSE(sub->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(sub->windowFlags() & Qt::WindowMinimizeButtonHint);

    sub->move(70, 35);
    QTest::mouseClick(controller->findChild<QPushButton *>(QStringLiteral("cmdFechar")), Qt::LeftButton);
    // The close button deletes the window, and the subwindow frame goes with it. The frame's new
    // position 70 is saved as Me_Left in twips.
    QTRY_VERIFY_WITH_TIMEOUT(sub.isNull(), 2000); // the frame goes with the window
    EXPECT_EQ(s(ui::getSetting(QStringLiteral("frmControlador"), QStringLiteral("Me_Left"), QString())),
              s(QString::number(ui::pixelsToTwipsX(70))));
}

// Another program holding the database's write lock, as the sqlite3 tool
// holds it: a connection of its own, outside the program's data layer.
class ForeignLock {
public:
    // A connection with its own name, outside the program's data layer. BEGIN IMMEDIATE takes
    // SQLite's write lock at once, so the program's writes find the database busy. held() is true
    // only when both the open and the BEGIN succeeded.
    explicit ForeignLock(const QString &file) {
        QSqlDatabase base = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kName);
        base.setDatabaseName(file);
        m_held = base.open() && QSqlQuery(base).exec(QStringLiteral("BEGIN IMMEDIATE"));
    }
    // Rolls back if the lock is still held, closes the connection, and removes its name. The name
    // can then be added again by the next loop case or test.
    ~ForeignLock() {
        release();
        QSqlDatabase::database(kName, false).close();
        QSqlDatabase::removeDatabase(kName);
    }
    // Safe to call twice: only the first call while held rolls back, and later calls only clear
    // the flag. The tests rely on this when the timer has already freed the lock.
    void release() {
        if (m_held)
            QSqlQuery(QSqlDatabase::database(kName, false)).exec(QStringLiteral("ROLLBACK"));
        m_held = false;
    }
    bool held() const { return m_held; }

private:
    static inline const QString kName = QStringLiteral("another-program");
    bool m_held = false;
};

// The same window on each path to the database: the embedded driver and the
// SQLite ODBC driver.
class ControllerWindowPaths : public ControllerWindowTest, public ::testing::WithParamInterface<AppPath> {
protected:
    // GetParam() supplies the database path before the base fixture's constructor runs, so both
    // suites share every helper.
    ControllerWindowPaths() : ControllerWindowTest(GetParam()) {}
};

// While another program holds the write lock, each statement waits a short
// while with the window answering (a timer fires during the wait), then the
// cycle ends with one line saying why and a later cycle does the work. A lock
// freed during the wait lets the same cycle finish.
TEST_P(ControllerWindowPaths, ALockedDatabaseEndsTheCycleWithOneLineWhileTheWindowAnswers) {
    const QString lockedLine = QStringLiteral("<< ATENÇÃO >> (A base de dados está bloqueada por outro programa: "
                                              "o ciclo termina e repete-se no próximo)");
    struct Case {
        const char *what;
        bool freedByTheTimer;
    } cases[] = {{"held throughout", false}, {"freed by a timer during the wait", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        open();
        window->show();
        // Shortens how long a locked statement waits before the cycle gives up, so the held case
        // ends quickly.
        window->cycle().setLockWait(300);
        // Inserted before the lock is taken, because the insert itself needs the write lock. This
        // already processed row is what gives the cycle its first write.
        db.exec(QStringLiteral("insert into Encomendas_Fornecedores (Processada, Emissor, Receptor, Numero) "
                               "values ('S', '0012', '0077', '1')"));
        ForeignLock lock(db.databasePath());
        ASSERT_TRUE(lock.held());
        // No message waits: the cycle's first write is the clean-up of a
        // marked staged line, so the first event pass after its connection
        // opened is the wait's.
        bool fired = false, firedInCycle = false, lockHeldThen = false;
        opener.opens = 0;
        opener.afterOpen = [&](int n, db::Connection &) {
            if (n != 1)
                return;
            // A zero-delay timer runs on the next event pass. Its firing while the cycle runs,
            // with the lock still held, shows the window answering during the wait. In the freed
            // case it also releases the lock, so the same cycle finishes without the locked line.
            QTimer::singleShot(0, [&] {
                fired = true;
                firedInCycle = window->cycleRunning();
                lockHeldThen = lock.held();
                if (c.freedByTheTimer)
                    lock.release();
            });
        };
        tick(3);
        // Cleared so that the next cycle's opens do not schedule another timer.
        opener.afterOpen = nullptr;
        EXPECT_TRUE(fired);
        EXPECT_TRUE(firedInCycle);
        EXPECT_TRUE(lockHeldThen);
        EXPECT_EQ(window->verificacoes(), 1);
        EXPECT_EQ(logLines().count(lockedLine), c.freedByTheTimer ? 0 : 1) << s(logLines().join(u'|'));
        EXPECT_TRUE(window->isEnabled());
        EXPECT_TRUE(timer()->isActive());

        // The next cycle, the lock gone, converts what waits.
        lock.release();
        const qint64 row = waiting(QStringLiteral("L1"));
        // The held case ended its cycle early, like the failure above, so it needs a fourth tick
        // to reach the second cycle. The freed case has a normal countdown of three.
        tick(c.freedByTheTimer ? 3 : 4);
        EXPECT_EQ(window->verificacoes(), 2);
        EXPECT_EQ(s(processada(row)), "S");
        EXPECT_EQ(logLines().count(lockedLine), c.freedByTheTimer ? 0 : 1);
        // Deletes the window and clears the received rows and files, so the second case starts
        // from a fresh window and an empty folder. The ForeignLock ends with the loop body.
        delete window.data();
        db.exec(QStringLiteral("delete from FicheirosRecebe"));
        for (const QString &name : filesIn(in))
            QFile::remove(in + u'/' + name);
    }
}

// A lock taken while a supplier file is being sent: the order's transaction
// waits aside, the window answering, then the cycle ends with the one line;
// the file is back under its name and a later cycle sends it once.
TEST_P(ControllerWindowPaths, ALockDuringASupplierImportEndsTheCycleAndALaterOneSendsTheFileOnce) {
    const QString lockedLine = QStringLiteral("<< ATENÇÃO >> (A base de dados está bloqueada por outro programa: "
                                              "o ciclo termina e repete-se no próximo)");
    const QString out = folder(QStringLiteral("fornecedores"));
    addSupplier(QStringLiteral("0012"), QStringLiteral("0077"), out);
    db.folder().write(QStringLiteral("fornecedores/ORD1.TXT"), kSupplierHead + "P-001,2\r\n$.$\r\n");
    open();
    window->show();
    window->cycle().setLockWait(300);
    std::optional<ForeignLock> lock;
    bool fired = false, lockHeldThen = false;
    // The hook takes the lock once, right after the supplier file has been moved. The check on
    // lock stops a second emplace in later cycles. The timer then proves that an event pass ran
    // while the lock was held and the cycle was still running.
    window->cycle().setStepHook([&](CycleStep step) {
        if (step != CycleStep::AfterSupplierMove || lock)
            return;
        lock.emplace(db.databasePath());
        QTimer::singleShot(0, [&] {
            fired = true;
            lockHeldThen = lock->held() && window->cycleRunning();
        });
    });
    tick(3);
    ASSERT_TRUE(lock && lock->held());
    EXPECT_TRUE(fired);
    EXPECT_TRUE(lockHeldThen);
    EXPECT_EQ(logLines().count(lockedLine), 1) << s(logLines().join(u'|'));
    // The file is back under its own name and no message was stored, so the failed import left
    // nothing behind.
    EXPECT_EQ(filesIn(out, false), QStringList{QStringLiteral("ORD1.TXT")});
    EXPECT_EQ(count(QStringLiteral("select count(*) from FicheirosEnviar")), 0);

    lock->release();
    // As with the early end above, four ticks bring the second cycle. It sends the file as exactly
    // one 0001 message, marks one supplier order, empties the folder, and logs no second locked
    // line.
    tick(4);
    EXPECT_EQ(window->verificacoes(), 2);
    EXPECT_EQ(count(QStringLiteral("select count(*) from FicheirosEnviar where Tipo = '0001'")), 1);
    EXPECT_EQ(count(QStringLiteral("select count(*) from Encomendas_Fornecedores where Processada = 'S'")), 1);
    EXPECT_EQ(filesIn(out, false), QStringList());
    EXPECT_EQ(logLines().count(lockedLine), 1);
}

// The name generator gives the readable suffixes Sqlite and Odbc to the two parameter values.
INSTANTIATE_TEST_SUITE_P(Paths, ControllerWindowPaths, ::testing::Values(AppPath::Sqlite, AppPath::Odbc),
                         [](const auto &info) { return std::string(info.param == AppPath::Odbc ? "Odbc" : "Sqlite"); });

// Lines added between two event passes are selected and scrolled to once;
// a line longer than the column widens it, and its tooltip holds it whole.
TEST_F(ControllerWindowTest, TheLogShowsItsNewestLineAfterThePassAndKeepsLongLinesWhole) {
    open();
    window->show();
    // Lets the shown window lay out its column before the starting width is read.
    QCoreApplication::processEvents();
    const int width = log()->columnWidth(0);
    const QString shortLine = QStringLiteral("   - Documento recebido de Cliente Um    [NOTA.TXT]");
    const QString longLine = QStringLiteral("<< ATENÇÃO >> (") + QString(30, u'x') +
                             QStringLiteral(" uma descrição muito longa que não cabe na coluna do relatório ") +
                             QString(30, u'y') + u')';
    window->RegistaNoLVW(shortLine);
    EXPECT_EQ(log()->columnWidth(0), width); // a short line leaves the column as it is
    window->RegistaNoLVW(longLine);
    window->RegistaNoLVW(shortLine);
    // Four lines: the start line plus the three added.
    ASSERT_EQ(log()->itemCount(), 4);
    // Selection and scrolling happen on the event pass, once, on the newest line, and not on each
    // line as it is added.
    QCoreApplication::processEvents();
    EXPECT_EQ(log()->selectedItem(), log()->listItem(4));
    EXPECT_EQ(log()->currentItem(), log()->listItem(4));
    EXPECT_EQ(log()->selectedCount(), 1);
    EXPECT_TRUE(log()->viewport()->rect().intersects(log()->visualItemRect(log()->listItem(4))));
    // The long line widens the column to at least its full text width. That makes the list scroll
    // sideways, and the tooltip repeats the line whole.
    EXPECT_GE(log()->columnWidth(0), log()->fontMetrics().horizontalAdvance(longLine));
    EXPECT_GT(log()->horizontalScrollBar()->maximum(), 0); // scrolls sideways to its end
    EXPECT_EQ(log()->listItem(3)->toolTip(0), longLine);
    EXPECT_EQ(log()->listItem(3)->text(0), longLine);
}

// The stored place would put the window partly outside a main window that
// has since become smaller: it opens inside, its buttons in reach.
TEST_F(ControllerWindowTest, ReopensInsideAWorkspaceSmallerThanItsStoredPlace) {
    struct Case {
        const char *what;
        QSize area;
        QPoint stored;
    } cases[] = {
        {"stored place past the right and bottom", QSize(800, 600), QPoint(700, 550)},
        {"negative stored place", QSize(800, 600), QPoint(-200, -90)},
        {"workspace smaller than the window", QSize(300, 200), QPoint(120, 80)},
        {"place that fits stays", QSize(1200, 800), QPoint(50, 25)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ui::saveSetting(QStringLiteral("frmControlador"), QStringLiteral("Me_Left"),
                        QString::number(ui::pixelsToTwipsX(c.stored.x())));
        ui::saveSetting(QStringLiteral("frmControlador"), QStringLiteral("Me_Top"),
                        QString::number(ui::pixelsToTwipsY(c.stored.y())));
        QMdiArea area;
        area.resize(c.area);
        area.show();
        QPointer<QMdiSubWindow> sub = frmControlador::openIn(&area, &clock, opener.opener());
        ASSERT_FALSE(sub.isNull());
        // The workspace is the MDI viewport's own rectangle, so the subwindow's geometry is
        // compared in the same coordinates.
        const QRect workspace = area.viewport()->rect();
        const QRect placed = sub->geometry();
        // When the window fits, it must lie wholly inside the workspace. When it does not fit, it
        // is pinned at 0,0 so its top left corner shows.
        if (workspace.width() >= placed.width() && workspace.height() >= placed.height()) {
            EXPECT_TRUE(workspace.contains(placed)) << c.what;
        } else {
            EXPECT_EQ(placed.topLeft(), QPoint(0, 0));
        }
        // A stored place that already fits is kept exactly, for example 50, 25 in the 1200 by 800
        // workspace.
        if (workspace.contains(QRect(c.stored, placed.size()))) {
            EXPECT_EQ(placed.topLeft(), c.stored);
        }
        delete sub.data();
    }
}

// After a restart the main window may reach a smaller size only once the
// controller stands in it: the controller follows, wholly inside, its buttons
// in sight; a workspace smaller than the window shows its top left corner.
TEST_F(ControllerWindowTest, StaysWhollyInsideAWorkspaceThatShrinksAfterItOpened) {
    struct Case {
        const char *what;
        QSize shrunk;
    } cases[] = {
        {"smaller, the window still fits", QSize(700, 420)},
        {"smaller in height only", QSize(1200, 360)},
        {"smaller than the window", QSize(300, 200)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ui::saveSetting(QStringLiteral("frmControlador"), QStringLiteral("Me_Left"),
                        QString::number(ui::pixelsToTwipsX(500)));
        ui::saveSetting(QStringLiteral("frmControlador"), QStringLiteral("Me_Top"),
                        QString::number(ui::pixelsToTwipsY(400)));
        QMdiArea area;
        area.resize(1400, 900);
        area.show();
        QPointer<QMdiSubWindow> sub = frmControlador::openIn(&area, &clock, opener.opener());
        ASSERT_FALSE(sub.isNull());
        // The window first opens at the stored 500, 400, inside the 1400 by 900 workspace, before
        // the shrink.
        EXPECT_EQ(sub->geometry().topLeft(), QPoint(500, 400));
        area.resize(c.shrunk);
        const QRect workspace = area.viewport()->rect();
        const QRect placed = sub->geometry();
        if (workspace.width() >= placed.width() && workspace.height() >= placed.height()) {
            EXPECT_TRUE(workspace.contains(placed)) << placed.x() << "," << placed.y();
            for (const char *button : {"chkParar", "cmdFechar"}) {
                auto *b = sub->findChild<QPushButton *>(QString::fromLatin1(button));
                ASSERT_NE(b, nullptr) << button;
                // Maps each button's top left corner into viewport coordinates, so its rectangle
                // can be checked against the workspace.
                const QRect shown(b->mapTo(area.viewport(), QPoint(0, 0)), b->size());
                EXPECT_TRUE(workspace.contains(shown)) << button;
            }
        } else {
            // A workspace smaller than the window again pins it at 0,0.
            EXPECT_EQ(placed.topLeft(), QPoint(0, 0));
        }
        delete sub.data();
    }
}

TEST_F(ControllerWindowTest, CloseButtonClosesAndAReopenedWindowStartsAfresh) {
    open();
    window->show();
    tick(3);
    EXPECT_EQ(window->verificacoes(), 1);
    QTest::mouseClick(child<QPushButton>("cmdFechar"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(window.isNull(), 2000);

    // The reopened window reads the changed interval. Its count starts again at 0, and the log
    // holds only a new start line.
    db.exec(QStringLiteral("update ParamGeral set TempoEnvio = 7"));
    open();
    EXPECT_EQ(window->verificacoes(), 0);
    EXPECT_EQ(window->tempoRestante(), 7);
    EXPECT_EQ(log()->itemCount(), 1);
}

} // namespace
