// The data layer against real databases: an SQLite file reached directly
// and through the SQLite ODBC driver, and FreeTDS against a closed port.

#include "platform/core/events.h"
#include "platform/db/catalog.h"
#include "platform/db/connection.h"
#include "platform/db/identifier.h"
#include "platform/db/journalfold.h"
#include "support/dbfixture.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace zp;
using namespace zp::db;
using zp::test::DbPath;
using zp::test::TempDatabase;

namespace {

// Every DbPaths test runs on a fresh temporary database, reached directly or through the ODBC
// driver; SetUp creates Pessoas with an autoincrement key, a not-null code, a nullable name and a
// blob.
class DbPaths : public ::testing::TestWithParam<DbPath> {
protected:
    TempDatabase db{GetParam()};

    void SetUp() override {
        db.run({QStringLiteral("create table Pessoas (NumRegisto INTEGER PRIMARY KEY AUTOINCREMENT, "
                               "Codigo varchar(10) not null, Nome varchar(50) null, Foto blob null)")});
    }
};

// Options for a login as "sa" to a fake server on loopback.
ConnectionOptions loopbackLogin(int port, int commandTimeout) {
    return zp::test::FakeTdsServer::loginOptions(port, commandTimeout);
}

} // namespace

TEST_P(DbPaths, BoundValuesRoundTripAndRowsAffected) {
    Connection conn = db.open();
    EXPECT_EQ(conn.dialect().type(), DatabaseType::Sqlite); // the ODBC driver reports SQLite too
    // A quote, a semicolon, a comment marker, accented letters and the euro sign: bound as a value
    // it comes back unchanged, and the later update still finds the table.
    const QString tricky = QStringLiteral("O'Neil; drop table Pessoas; -- ção €");
    // Three bytes, a zero among them, with the length given explicitly so the leading zero doesn't
    // end the array.
    const QByteArray bytes("\x00\x01\xff", 3);
    EXPECT_EQ(conn.execute(QStringLiteral("insert into Pessoas (Codigo, Nome, Foto) values (?, ?, ?)"),
                           {QStringLiteral("0001"), tricky, bytes}),
              1);
    // A null QVariant stores SQL NULL, which isNull reads back below.
    EXPECT_EQ(conn.execute(QStringLiteral("insert into Pessoas (Codigo, Nome) values (?, ?)"),
                           {QStringLiteral("0002"), QVariant()}),
              1);
    // Two inserts into an empty autoincrement table get keys 1 and 2; lastInsertId gives the
    // second.
    EXPECT_EQ(conn.lastInsertId().toInt(), 2);

    Reader r = conn.query(QStringLiteral("select NumRegisto, Codigo, Nome, Foto from Pessoas order by NumRegisto"));
    ASSERT_TRUE(r.next());
    EXPECT_EQ(r.value(QStringLiteral("nome")).toString(), tricky); // names ignore case
    EXPECT_EQ(r.value(QStringLiteral("Foto")).toByteArray(), bytes);
    ASSERT_TRUE(r.next());
    EXPECT_TRUE(r.isNull(QStringLiteral("Nome")));
    // Values can also be read by position: index 1 is Codigo in the select list.
    EXPECT_EQ(r.value(1).toString(), QStringLiteral("0002"));
    EXPECT_FALSE(r.next());
    r.close();

    // execute returns the rows affected: both codes match the in list, so 2.
    EXPECT_EQ(conn.execute(QStringLiteral("update Pessoas set Nome = ? where Codigo in (?, ?)"),
                           {QStringLiteral("x"), QStringLiteral("0001"), QStringLiteral("0002")}),
              2);
    EXPECT_EQ(conn.scalar(QStringLiteral("select count(*) from Pessoas where Nome = ?"), {QStringLiteral("x")}).toInt(),
              2);
    // A scalar query that finds no row gives a null value rather than an error.
    EXPECT_TRUE(
        conn.scalar(QStringLiteral("select Nome from Pessoas where Codigo = ?"), {QStringLiteral("9")}).isNull());
}

TEST_P(DbPaths, StatementsRunWhileAReaderIsOpenOnTheSameConnection) {
    Connection conn = db.open();
    for (const char *code : {"1", "2", "3"})
        conn.execute(QStringLiteral("insert into Pessoas (Codigo, Nome) values (?, 'N')"), {QString::fromLatin1(code)});
    Reader r =
        conn.query(QStringLiteral("select NumRegisto, Codigo from Pessoas where Nome = 'N' order by NumRegisto"));
    QStringList seen;
    while (r.next()) {
        seen << r.value(QStringLiteral("Codigo")).toString();
        // Each update runs on the same connection while r is mid-iteration; the reader still
        // yields all three rows in key order and each update touches one row.
        EXPECT_EQ(conn.execute(QStringLiteral("update Pessoas set Nome = 'S' where NumRegisto = ?"),
                               {r.value(QStringLiteral("NumRegisto"))}),
                  1);
    }
    EXPECT_EQ(seen, (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}));
    EXPECT_FALSE(r.next());
    r.close();
    EXPECT_EQ(conn.scalar(QStringLiteral("select count(*) from Pessoas where Nome = 'S'")).toInt(), 3);
}

TEST_P(DbPaths, ReaderRefusesMissingColumnsAndReadsOutsideARow) {
    Connection conn = db.open();
    conn.execute(QStringLiteral("insert into Pessoas (Codigo) values ('1')"));
    Reader r = conn.query(QStringLiteral("select Codigo from Pessoas"));
    try {
        // Reading before the first next() throws rather than giving an empty value.
        r.value(QStringLiteral("Codigo"));
        FAIL() << "read before the first row";
    } catch (const Error &e) {
        EXPECT_EQ(e.number(), 3021);
    }
    ASSERT_TRUE(r.next());
    // Column lookup ignores case, so CODIGO finds Codigo.
    EXPECT_TRUE(r.hasColumn(QStringLiteral("CODIGO")));
    try {
        // A column absent from the select list throws with a number of its own, unlike a read
        // outside a row.
        r.value(QStringLiteral("Nome"));
        FAIL() << "column not selected";
    } catch (const Error &e) {
        EXPECT_EQ(e.number(), 3265);
    }
}

TEST_P(DbPaths, FailuresCarryTheMappedNumbers) {
    Connection conn = db.open();
    conn.execute(QStringLiteral("insert into Pessoas (Codigo) values ('1')"));
    struct Case {
        const char *what;
        QString sql;
        int number;
        errors::DatabaseCondition condition;
    };
    const Case cases[] = {
        {"missing table", QStringLiteral("select * from NaoExiste"), errnum::MissingObject,
         errors::DatabaseCondition::MissingObject},
        {"syntax", QStringLiteral("selec 1"), errnum::Syntax, errors::DatabaseCondition::Syntax},
        // A constraint passes SQLite's own number (19).
        {"constraint", QStringLiteral("insert into Pessoas (NumRegisto, Codigo) values (1, 'x')"), 19,
         errors::DatabaseCondition::Refused},
    };
    for (const Case &c : cases) {
        // errorOf runs the statement and hands back the DatabaseError it threw, so each case
        // checks its number, driver text and description.
        const DatabaseError e = zp::test::errorOf([&] { conn.execute(c.sql); });
        EXPECT_EQ(e.number(), c.number) << c.what << ": " << e.description().toStdString();
        // The condition in Portuguese, then the driver's own text.
        EXPECT_FALSE(e.driverText().isEmpty()) << c.what;
        // The description is the condition's text, then " (", the driver's text and ")".
        EXPECT_EQ(e.description(), errors::description(c.condition) + QStringLiteral(" (") + e.driverText() + u')')
            << c.what;
    }
    // The connection stays usable after a refused statement.
    EXPECT_EQ(conn.scalar(QStringLiteral("select count(*) from Pessoas")).toInt(), 1);
}

// Another connection holds the write lock past the time-out: the failure
// names the condition in Portuguese, the driver's text after it.
TEST_P(DbPaths, ALockedDatabaseIsDescribedInPortuguese) {
    // holder's exclusive transaction keeps every other connection from writing until its rollback.
    Connection holder = db.open();
    holder.execute(QStringLiteral("begin exclusive"));
    ConnectionOptions o = db.options();
    // A one-second command time-out bounds the second connection's wait, so it fails instead of
    // waiting for holder.
    o.commandTimeout = 1;
    Connection conn;
    const DatabaseError e = zp::test::errorOf([&] {
        conn.open(o);
        conn.execute(QStringLiteral("insert into Pessoas (Codigo) values ('2')"));
    });
    EXPECT_TRUE(e.description().startsWith(errors::description(errors::DatabaseCondition::Busy) + QStringLiteral(" (")))
        << e.description().toStdString();
    EXPECT_TRUE(e.description().contains(e.driverText())) << e.description().toStdString();
    // Ends holder's transaction, freeing the database file.
    holder.execute(QStringLiteral("rollback"));
}

TEST_P(DbPaths, CommitsAreDurableThroughAPowerCut) {
    // synchronous=FULL (2) on every connection, whatever the library's or the
    // driver's default, in the journal mode the program sets.
    Connection conn = db.open();
    EXPECT_EQ(conn.scalar(QStringLiteral("PRAGMA synchronous")).toInt(), 2);
    // The WAL check is made only on the direct path; through the ODBC driver the journal mode
    // differs.
    if (GetParam() == DbPath::Sqlite) {
        EXPECT_EQ(conn.scalar(QStringLiteral("PRAGMA journal_mode")).toString().toStdString(), "wal");
    }
    conn.close();
    // A second connection shows the setting is applied on every open, not only on the first.
    Connection again = db.open();
    EXPECT_EQ(again.scalar(QStringLiteral("PRAGMA synchronous")).toInt(), 2);
}

TEST_P(DbPaths, TransactionsCommitAndRollBack) {
    Connection conn = db.open();
    {
        // The Transaction begins on construction; its commit keeps the row.
        Transaction t(conn);
        conn.execute(QStringLiteral("insert into Pessoas (Codigo) values ('kept')"));
        t.commit();
    }
    try {
        // The failing insert throws before commit, so leaving the block ends the transaction
        // without 'lost': the other connection below sees only 'kept'.
        Transaction t(conn);
        conn.execute(QStringLiteral("insert into Pessoas (Codigo) values ('lost')"));
        conn.execute(QStringLiteral("insert into NaoExiste values (1)"));
        t.commit();
    } catch (const DatabaseError &) {
    }
    EXPECT_FALSE(conn.inTransaction());
    conn.beginTransaction();
    // A second beginTransaction while one is open throws instead of nesting.
    const DatabaseError twice = zp::test::errorOf([&] { conn.beginTransaction(); });
    EXPECT_EQ(twice.number(), -2147168237);
    conn.rollback();

    // A separate connection sees only committed rows.
    Connection other = db.open();
    Reader r = other.query(QStringLiteral("select Codigo from Pessoas order by NumRegisto"));
    QStringList codes;
    while (r.next())
        codes << r.value(QStringLiteral("Codigo")).toString();
    EXPECT_EQ(codes, QStringList{QStringLiteral("kept")});
}

TEST_P(DbPaths, CloseWithOpenTransactionRollsBack) {
    {
        // The connection goes out of scope with its transaction open; closing rolls it back, so
        // the count afterwards is 0.
        Connection conn = db.open();
        conn.beginTransaction();
        conn.execute(QStringLiteral("insert into Pessoas (Codigo) values ('x')"));
    }
    EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from Pessoas")).toInt(), 0);
}

TEST_P(DbPaths, CatalogueFindsTablesAndColumnTypes) {
    Connection conn = db.open();
    // tableExists counts views as tables and matches names in any case; "Pessoa" shows a prefix of
    // a name doesn't match.
    conn.execute(QStringLiteral("create view VistaPessoas as select Codigo from Pessoas"));
    EXPECT_TRUE(tableExists(conn, QStringLiteral("Pessoas")));
    EXPECT_TRUE(tableExists(conn, QStringLiteral("PESSOAS")));
    EXPECT_TRUE(tableExists(conn, QStringLiteral("VistaPessoas")));
    EXPECT_FALSE(tableExists(conn, QStringLiteral("Pessoa")));

    // Column names match in any case; varchar(10) not null gives name "varchar", length 10 and
    // nullable false.
    const auto codigo = columnType(conn, QStringLiteral("Pessoas"), QStringLiteral("codigo"));
    ASSERT_TRUE(codigo.has_value());
    EXPECT_EQ(codigo->name, QStringLiteral("varchar"));
    EXPECT_EQ(codigo->length, 10);
    EXPECT_FALSE(codigo->nullable);
    const auto nome = columnType(conn, QStringLiteral("Pessoas"), QStringLiteral("Nome"));
    ASSERT_TRUE(nome.has_value());
    EXPECT_TRUE(nome->nullable);
    // An unknown column gives an empty optional, not an error.
    EXPECT_FALSE(columnType(conn, QStringLiteral("Pessoas"), QStringLiteral("Falta")).has_value());

    // numeric(18, 4) reports the precision 18 as length and 4 as scale.
    conn.execute(QStringLiteral("alter table Pessoas add Valor numeric(18, 4) null"));
    const auto valor = columnType(conn, QStringLiteral("Pessoas"), QStringLiteral("Valor"));
    ASSERT_TRUE(valor.has_value());
    EXPECT_EQ(valor->name, QStringLiteral("numeric"));
    EXPECT_EQ(valor->length, 18);
    EXPECT_EQ(valor->scale, 4);
}

TEST_P(DbPaths, EachConnectionHasItsOwnNameAndRemovesIt) {
    QString first, second;
    {
        Connection a = db.open();
        Connection b = db.open();
        // Each open gets its own QSqlDatabase connection name, registered while it is open.
        first = a.connectionName();
        second = b.connectionName();
        EXPECT_NE(first, second);
        EXPECT_TRUE(QSqlDatabase::contains(first));
        // Moving carries the name and the open state to moved and leaves a closed.
        Connection moved = std::move(a);
        EXPECT_EQ(moved.connectionName(), first);
        EXPECT_TRUE(moved.isOpen());
        // What is left behind is closed: every use fails as on a closed connection.
        EXPECT_FALSE(a.isOpen());
        // Each of these uses on the moved-from connection throws the same number, as on any closed
        // connection.
        for (const auto &use : std::vector<std::function<void()>>{
                 [&] { a.query(QStringLiteral("select 1")); }, [&] { a.scalar(QStringLiteral("select 1")); },
                 [&] { a.execute(QStringLiteral("select 1")); }, [&] { a.lastInsertId(); },
                 [&] { a.beginTransaction(); }}) {
            const DatabaseError e = zp::test::errorOf(use);
            EXPECT_EQ(e.number(), 3709);
        }
        // rollback and close on the moved-from connection go through without throwing.
        a.rollback();
        a.close();
    }
    // Leaving the block removes both names from the registry: first went with moved, not with a.
    EXPECT_FALSE(QSqlDatabase::contains(first));
    EXPECT_FALSE(QSqlDatabase::contains(second));
}

TEST_P(DbPaths, AnotherThreadOpensItsOwnConnectionFromTheOptionsOfOne) {
    Connection first = db.open();
    // options() carries the command time-out (7); the lock wait is read back separately through
    // lockWait.
    first.setCommandTimeout(7);
    first.setLockWait(1500, [] {});
    const ConnectionOptions options = first.options();
    EXPECT_EQ(options.server, db.serverName());
    EXPECT_EQ(options.commandTimeout, 7);
    EXPECT_EQ(first.lockWait(), 1500);
    QString name;
    int rows = -1;
    // The thread opens a connection of its own from the copied options, inserts in a transaction
    // and destroys the connection when the lambda ends.
    std::thread([&] {
        Connection own;
        own.open(options);
        own.setLockWait(1500);
        name = own.connectionName();
        Transaction tx(own);
        rows = own.execute(QStringLiteral("insert into Pessoas (Codigo) values ('T1')"));
        tx.commit();
    }).join();
    EXPECT_EQ(rows, 1);
    EXPECT_NE(name, first.connectionName());
    // The thread's connection name was removed when its Connection was destroyed there.
    EXPECT_FALSE(QSqlDatabase::contains(name));
    EXPECT_EQ(first.scalar(QStringLiteral("select count(*) from Pessoas where Codigo = 'T1'")).toInt(), 1);
}

TEST_P(DbPaths, OnlyTheThreadThatOpenedAConnectionIsItsOwn) {
    Connection conn;
    bool closedOwnElsewhere = false;
    // A connection never opened counts as its own on any thread.
    std::thread([&] { closedOwnElsewhere = conn.onOwnThread(); }).join();
    EXPECT_TRUE(closedOwnElsewhere); // closed: nobody's yet
    conn = db.open();
    EXPECT_TRUE(conn.onOwnThread());
    bool openOwnElsewhere = true;
    // Once opened, only the opening thread owns it.
    std::thread([&] { openOwnElsewhere = conn.onOwnThread(); }).join();
    EXPECT_FALSE(openOwnElsewhere);
    conn.close();

    // Opened on another thread: that one owns it, and no other.
    Connection other;
    bool ownThere = false, ownFurther = true;
    // Opened inside a thread, that thread owns it and a thread it starts does not; it is closed
    // where it was opened.
    std::thread([&] {
        other.open(db.options());
        ownThere = other.onOwnThread();
        std::thread([&] { ownFurther = other.onOwnThread(); }).join();
        other.close();
    }).join();
    EXPECT_TRUE(ownThere);
    EXPECT_FALSE(ownFurther);
}

TEST_P(DbPaths, AStatementOrTransactionStepFromAnotherThreadIsRefusedWithItsOwnError) {
    Connection conn = db.open();
    const struct {
        const char *what;
        bool openFirst; // a transaction opened by the owner first
        std::function<void(Connection &)> use;
    } cases[] = {
        {"statement", false,
         [](Connection &c) { c.execute(QStringLiteral("insert into Pessoas (Codigo) values ('9')")); }},
        {"query", false, [](Connection &c) { c.query(QStringLiteral("select Codigo from Pessoas")); }},
        {"begin", false, [](Connection &c) { c.beginTransaction(); }},
        {"commit", true, [](Connection &c) { c.commit(); }},
        {"rollback", true, [](Connection &c) { c.rollback(); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.openFirst) {
            // For commit and rollback the owner first opens a transaction with one insert, so the
            // other thread has a transaction to end.
            conn.beginTransaction();
            conn.execute(QStringLiteral("insert into Pessoas (Codigo) values ('1')"));
        }
        int number = 0;
        QString text;
        // The use runs on another thread; the number and text are caught there and read after
        // join.
        std::thread([&] {
            try {
                c.use(conn);
            } catch (const Error &e) {
                number = e.number();
                text = e.description();
            }
        }).join();
        EXPECT_EQ(number, errors::ConnectionWrongThread);
        EXPECT_EQ(text, QStringLiteral("A ligação à base de dados foi usada fora da sua thread"));
        // A refused step leaves the transaction as it was: open where the owner began one, none
        // otherwise.
        EXPECT_EQ(conn.inTransaction(), c.openFirst);
        // The owner's rollback clears the transaction before the next case, and goes through when
        // none is open.
        conn.rollback();
    }
    // Nothing reached the database, and the owner goes on using it.
    EXPECT_EQ(conn.scalar(QStringLiteral("select count(*) from Pessoas")).toInt(), 0);
}

TEST_P(DbPaths, FoldingTheJournalEmptiesItAndAReaderOnlyStopsItPartWay) {
    Connection writer = db.open();
    Connection other = db.open(); // the last to close would fold it otherwise
    // A 4 MiB blob makes the journal clearly larger than the photo, so the size checks can't
    // mistake an emptied journal.
    const QByteArray photo(4 * 1024 * 1024, 'x');
    writer.execute(QStringLiteral("insert into Pessoas (Codigo, Foto) values ('F', ?)"), {photo});
    const QString wal = db.file() + QStringLiteral("-wal");
    const bool walMode = GetParam() == DbPath::Sqlite;
    if (walMode) {
        EXPECT_GT(QFileInfo(wal).size(), photo.size());
    }
    // foldJournal copies the journal back into the database and truncates it to zero bytes.
    writer.foldJournal();
    if (walMode) {
        EXPECT_EQ(QFileInfo(wal).size(), 0);
    }

    // A reader's snapshot stops it part way, without a failure; the lock
    // wait stays as it was. (Through the ODBC driver the journal is a
    // rollback journal, which a reader would hold the writer back on.)
    if (walMode) {
        // other's read transaction takes its snapshot after this change and before the Codigo
        // change, so the fold that follows can copy back only what precedes that snapshot; the
        // Codigo change still reads as 'G'.
        writer.execute(QStringLiteral("update Pessoas set Foto = ?"), {QByteArray(photo.size(), 'y')});
        other.execute(QStringLiteral("begin"));
        EXPECT_EQ(other.scalar(QStringLiteral("select count(*) from Pessoas")).toInt(), 1);
        writer.execute(QStringLiteral("update Pessoas set Codigo = 'G'"));
        writer.foldJournal();
        other.execute(QStringLiteral("rollback"));
        EXPECT_EQ(writer.scalar(QStringLiteral("select Codigo from Pessoas")).toString().toStdString(), "G");
        EXPECT_EQ(writer.scalar(QStringLiteral("PRAGMA busy_timeout")).toInt(), 10000);
    }
    // Inside a transaction it leaves the journal alone.
    writer.beginTransaction();
    // Called inside a transaction it throws nothing, and the commit that follows still succeeds.
    writer.foldJournal();
    writer.commit();
}

// Waits up to ten seconds for done to hold; true when it does.
static bool waitUntil(const std::function<bool()> &done) {
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < 10000)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Checks done once more after the loop, so a condition met right at the ten-second limit still
    // counts.
    return done();
}

TEST(JournalFold, AWindowConnectionNeverFoldsAndALargeJournalIsFoldedAsideOnceAReaderEnds) {
    // A connection of the window's thread commits a large row: its commit
    // does not copy the journal back (the database file stays small). Another
    // program's reader then holds a snapshot older than the row's change, and
    // the connection closes: the fold aside waits out the reader, however
    // long, then empties the journal.
    ASSERT_TRUE(waitUntil([] { return !foldingAside(); }));
    TempDatabase db;
    db.run({QStringLiteral("create table Fotos (Foto blob)")});
    const QString wal = db.file() + QStringLiteral("-wal");
    // Twice kLargeJournalBytes, so the journal surely passes the size at which a large journal is
    // folded aside.
    const qint64 photo = 2 * kLargeJournalBytes;

    std::promise<void> holding, release;
    std::thread otherProgram;
    {
        Connection window = db.open();
        window.execute(QStringLiteral("insert into Fotos values (?)"), {QByteArray(photo, 'x')});
        // The commit left the data in the journal: the main file stays under half the photo, the
        // journal above it.
        EXPECT_LT(QFileInfo(db.file()).size(), photo / 2);
        EXPECT_GT(QFileInfo(wal).size(), photo);

        otherProgram = std::thread([&] {
            Connection reader = db.open();
            reader.execute(QStringLiteral("begin"));
            reader.scalar(QStringLiteral("select count(*) from Fotos"));
            // Signals the main thread only after the read has taken its snapshot.
            holding.set_value();
            release.get_future().wait();
            reader.execute(QStringLiteral("rollback"));
            // Its connection stays open a while: no close of the last
            // connection folds meanwhile.
            std::this_thread::sleep_for(std::chrono::seconds(1));
        });
        holding.get_future().wait();
        // This update comes after the reader's snapshot, so no fold can pass it while the reader
        // lasts; the end of the block closes window, which starts the fold aside.
        window.execute(QStringLiteral("update Fotos set Foto = ?"), {QByteArray(photo, 'y')});
    }
    // 300 ms later the fold is still running, held back by the reader, and the journal is still
    // larger than the photo.
    EXPECT_TRUE(foldingAside());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(foldingAside());
    EXPECT_GT(QFileInfo(wal).size(), photo);

    // Releasing the reader lets the fold finish: the journal empties and the main file now holds
    // the data.
    release.set_value();
    EXPECT_TRUE(waitUntil([] { return !foldingAside(); }));
    EXPECT_EQ(QFileInfo(wal).size(), 0);
    EXPECT_GT(QFileInfo(db.file()).size(), photo);
    otherProgram.join();
    // Hex 79 is the byte 'y', so the one row holds the update's data.
    EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from Fotos where hex(substr(Foto, 1, 1)) = '79'")).toInt(), 1);
}

TEST(JournalFold, ARequestMadeWhileAFoldEndsStartsAFoldOfItsOwn) {
    // A fold that has found the journal empty and is closing its connection
    // is held there; a window connection's commit and a new request
    // meanwhile are folded by a fold of their own, not left to the ending one.
    ASSERT_TRUE(waitUntil([] { return !foldingAside(); }));
    TempDatabase db;
    db.run({QStringLiteral("create table Fotos (Foto blob)")});
    const QString wal = db.file() + QStringLiteral("-wal");

    std::promise<void> ending, goOn;
    // The shared future lets the hook's copy of it, running on the fold's thread, wait on the same
    // release as the test.
    std::shared_future<void> go = goOn.get_future().share();
    std::atomic<bool> first{true};
    // The hook runs as a fold ends; only the first call signals and blocks, so any later fold
    // passes through it.
    detail::setFoldEndingHook([&ending, go, &first] {
        if (first.exchange(false)) {
            ending.set_value();
            go.wait();
        }
    });
    // The first fold finds the empty journal and stops in the ending hook.
    foldJournalAside(db.options());
    ASSERT_EQ(ending.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(QFileInfo(wal).size(), 0);
    {
        Connection window = db.open();
        window.execute(QStringLiteral("insert into Fotos values (?)"), {QByteArray(100000, 'x')});
    }
    // The window connection's commit has left data in the journal while the first fold is held.
    EXPECT_GT(QFileInfo(wal).size(), 0);
    foldJournalAside(db.options());
    // The journal empties although the first fold is still held, so the second request ran a fold
    // of its own.
    EXPECT_TRUE(waitUntil([&wal] { return QFileInfo(wal).size() == 0; }));

    goOn.set_value();
    EXPECT_TRUE(waitUntil([] { return !foldingAside(); }));
    // Releasing the held fold, waiting for all folding to end and clearing the hook keep this
    // test's hook out of later tests.
    detail::setFoldEndingHook({});
}

TEST_P(DbPaths, AWriterWaitsForTheLockNoLongerThanTheCommandTimeOut) {
    Connection holder = db.open();
    // An open transaction with an insert holds the write lock against the waiter.
    holder.beginTransaction();
    holder.execute(QStringLiteral("insert into Pessoas (Codigo) values ('lock')"));

    ConnectionOptions o = db.options();
    // A one-second command time-out and no lock wait: the waiter's wait is bounded by that
    // time-out alone.
    o.commandTimeout = 1;
    Connection waiter;
    waiter.open(o);
    QElapsedTimer timer;
    timer.start();
    const DatabaseError e =
        zp::test::errorOf([&] { waiter.execute(QStringLiteral("insert into Pessoas (Codigo) values ('late')")); });
    EXPECT_EQ(e.number(), errnum::ConnectionFailed) << e.description().toStdString();
    EXPECT_LT(timer.elapsed(), 30000); // gave up instead of hanging
    holder.rollback();
}

// No window event pass runs while a write transaction is open, however it
// was begun and however it ends.
TEST_P(DbPaths, NoEventPassRunsWhileATransactionIsOpen) {
    int fired = 0;
    // True when a pass ran and a timer posted just before it fired.
    const auto passRuns = [&] {
        const int before = fired;
        QTimer::singleShot(0, [&] { ++fired; });
        return ui::letEventsRun() && fired > before;
    };
    Connection conn = db.open();
    EXPECT_TRUE(passRuns()) << "no transaction";
    {
        Transaction t(conn);
        EXPECT_FALSE(passRuns()) << "inside a Transaction";
        conn.execute(QStringLiteral("insert into Pessoas (Codigo) values ('a')"));
        t.commit();
        EXPECT_TRUE(passRuns()) << "after its commit";
    }
    {
        Transaction t(conn);
        EXPECT_FALSE(passRuns()) << "inside a Transaction rolled back";
    }
    EXPECT_TRUE(passRuns()) << "after its rollback";
    conn.beginTransaction();
    EXPECT_FALSE(passRuns()) << "begun without a Transaction";
    conn.rollback();
    EXPECT_TRUE(passRuns()) << "after rollback()";
    conn.beginTransaction();
    // A close with an open transaction rolls it back, and event passes run again.
    conn.close();
    EXPECT_TRUE(passRuns()) << "after a close that rolled back";
    {
        Connection moved = db.open();
        moved.beginTransaction();
        // The open transaction moves with the connection, so passes stay off until holder is
        // destroyed at the end of the block.
        Connection holder = std::move(moved);
        EXPECT_FALSE(passRuns()) << "a moved connection's transaction";
    }
    EXPECT_TRUE(passRuns()) << "after the moved connection went";
}

namespace {

// Another program's lock on the database file: a connection of the same
// path on a thread of its own (its transaction keeps event passes off only
// there), or the SQLite library itself through the embedded driver.
class FileLockHolder {
public:
    enum class Kind { SamePath, Library };
    enum class Mode { Write, Read }; // a row inserted, or a row read, in a transaction
    // Takes its lock in the constructor and reports through held() whether it got it. The SamePath
    // kind starts a thread that opens its own connection, begins a transaction, runs take and
    // waits for release; the Library kind opens a plain QSQLITE connection on this thread.
    FileLockHolder(const TempDatabase &db, Kind kind, Mode mode) : m_kind(kind) {
        const QString take = mode == Mode::Write ? QStringLiteral("insert into Pessoas (Codigo) values ('lock')")
                                                 : QStringLiteral("select count(*) from Pessoas");
        if (kind == Kind::SamePath) {
            std::promise<bool> taken;
            std::future<bool> held = taken.get_future();
            m_thread =
                std::thread([&db, take, mode, taken = std::move(taken), release = m_release.get_future()]() mutable {
                    try {
                        Connection conn = db.open();
                        conn.beginTransaction();
                        if (mode == Mode::Write)
                            conn.execute(take);
                        else
                            conn.scalar(take);
                        taken.set_value(true);
                        release.wait();
                        conn.rollback();
                    } catch (const DatabaseError &) {
                        taken.set_value(false);
                    }
                });
            // Blocks until the thread holds its lock or failed, so held() is settled when the
            // constructor returns.
            m_held = held.get();
            return;
        }
        QSqlDatabase lib = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name());
        lib.setDatabaseName(db.file());
        QSqlQuery q(lib);
        // held only if the open, the begin and take all succeed, in that order.
        m_held = lib.open() && q.exec(QStringLiteral("begin")) && q.exec(take);
        // For a read, next() steps the select so a row is actually read inside the transaction;
        // held only if it returned one.
        if (mode == Mode::Read)
            m_held = m_held && q.next();
    }
    // Releases any lock held, closes and removes the named connection for the Library kind, and
    // for a SamePath thread that failed to take its lock still signals and joins it, so no thread
    // is left running.
    ~FileLockHolder() {
        release();
        if (m_kind == Kind::Library) {
            QSqlDatabase::database(name(), false).close();
            QSqlDatabase::removeDatabase(name());
        }
        if (m_thread.joinable()) {
            m_release.set_value();
            m_thread.join();
        }
    }
    // m_held is cleared first, so a second call does nothing. The SamePath thread is signalled and
    // joined, its rollback dropping the lock; the Library kind rolls back on the named connection.
    void release() {
        if (!m_held)
            return;
        m_held = false;
        if (m_kind == Kind::SamePath) {
            m_release.set_value();
            m_thread.join();
        } else {
            QSqlQuery(QSqlDatabase::database(name(), false)).exec(QStringLiteral("rollback"));
        }
    }
    bool held() const { return m_held; }

private:
    // The same name every time; the destructor removes it so the next holder can add it again.
    static QString name() { return QStringLiteral("another-program"); }
    Kind m_kind;
    std::promise<void> m_release;
    std::thread m_thread;
    bool m_held = false;
};

} // namespace

// Another program holds the write lock. With a lock wait set, a writer lets
// events run between slices (a timer fires during the wait) and gives up
// with the busy condition once the wait is over; a lock freed by that timer
// lets the statement through, and a lock freed later lets it through on the
// next try. The same through the SQLite ODBC driver, whose own wait is one
// slice.
TEST_P(DbPaths, ALockWaitLetsEventsRunUntilItEndsOrTheLockGoes) {
    using Kind = FileLockHolder::Kind;
    struct Case {
        const char *what;
        Kind holder;
        bool freedByTheTimer;
    } cases[] = {
        {"held throughout by a connection", Kind::SamePath, false},
        {"held throughout by the library", Kind::Library, false},
        {"freed by a timer during the wait", Kind::SamePath, true},
        {"the library's freed by a timer during the wait", Kind::Library, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        FileLockHolder lock(db, c.holder, FileLockHolder::Mode::Write);
        ASSERT_TRUE(lock.held());
        ConnectionOptions o = db.options();
        o.commandTimeout = 60; // the lock wait, not the command time-out, ends the wait
        Connection waiter;
        waiter.open(o);
        int calls = 0;
        // A 300 ms lock wait whose call back runs between slices; letEventsRun in it lets the
        // zero-delay timer below fire during the wait, and the count shows slices happened.
        waiter.setLockWait(300, [&] {
            ++calls;
            ui::letEventsRun();
        });
        bool fired = false, heldThen = false;
        // The timer can fire only in an event pass inside the wait; heldThen records that the lock
        // was still held at that moment.
        QTimer::singleShot(0, [&] {
            fired = true;
            heldThen = lock.held();
            if (c.freedByTheTimer)
                lock.release();
        });
        const QString insert = QStringLiteral("insert into Pessoas (Codigo) values ('late')");
        // Freed by the timer, the lock lets the first execute through; otherwise the execute fails
        // with a busy time-out after the 300 ms wait and the insert goes through once the lock is
        // freed.
        if (c.freedByTheTimer) {
            EXPECT_EQ(waiter.execute(insert), 1);
        } else {
            const DatabaseError e = zp::test::errorOf([&] { waiter.execute(insert); });
            EXPECT_TRUE(isTimeOut(e)) << e.description().toStdString();
            EXPECT_EQ(e.number(), errnum::ConnectionFailed);
            EXPECT_TRUE(e.description().startsWith(errors::description(errors::DatabaseCondition::Busy)))
                << e.description().toStdString();
            lock.release();
            EXPECT_EQ(waiter.execute(insert), 1);
        }
        EXPECT_TRUE(fired);
        EXPECT_TRUE(heldThen);
        EXPECT_GE(calls, 1);
        EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from Pessoas where Codigo = 'late'")).toInt(), 1);
        // The holder's 'lock' row never lands, since its transaction is rolled back.
        EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from Pessoas where Codigo = 'lock'")).toInt(), 0);
        // Empties the table so each case starts from zero rows.
        db.run({QStringLiteral("delete from Pessoas")});
    }
}

// A table locked by the connection's own open reader (SQLITE_LOCKED) is no
// other program's lock: waiting cannot free it, so it fails at once.
TEST(DbLockWait, TheConnectionsOwnLockIsNotWaitedFor) {
    TempDatabase db(DbPath::Sqlite);
    db.run({QStringLiteral("create table Pessoas (Codigo varchar(10))"),
            QStringLiteral("insert into Pessoas values ('a')"), QStringLiteral("insert into Pessoas values ('b')")});
    Connection conn = db.open();
    int calls = 0;
    conn.setLockWait(60000, [&] { ++calls; });
    // r stays on its first row, keeping the table in use by this same connection.
    Reader r = conn.query(QStringLiteral("select Codigo from Pessoas"));
    ASSERT_TRUE(r.next());
    const DatabaseError e = zp::test::errorOf([&] { conn.execute(QStringLiteral("drop table Pessoas")); });
    EXPECT_TRUE(isTimeOut(e)) << e.description().toStdString();
    EXPECT_EQ(e.nativeError(), 6);
    // The call back never ran, so no slice was waited before the failure.
    EXPECT_EQ(calls, 0);
    r.close();
    // With the reader closed the drop goes through.
    conn.execute(QStringLiteral("drop table Pessoas"));
}

// A data source's settings are read for the driver it names: one of the
// SQLite ODBC driver gets the same one-slice driver wait, unless it sets its
// own, which then stands. The data sources are the user's, in a file of the
// test's own.
TEST(DbLockWait, ADataSourceOfTheSqliteDriverWaitsInSlicesUnlessItSetsItsOwnWait) {
    TempDatabase db(DbPath::Sqlite);
    db.run({QStringLiteral("create table Pessoas (Codigo varchar(10))")});
    static int serial = 0; // the driver manager keeps what it read per name
    const QString sliced = QStringLiteral("zp-lock-%1").arg(++serial);
    const QString ownWait = QStringLiteral("zp-lock-%1").arg(++serial);
    zp::test::TempFolder folder;
    // Two data sources for the same database file: the first with no Timeout, the second with
    // Timeout=400.
    folder.write(QStringLiteral("odbc.ini"), QStringLiteral("[%1]\nDriver=SQLite3\nDatabase=%3\n"
                                                            "[%2]\nDriver=SQLite3\nDatabase=%3\nTimeout=400\n")
                                                 .arg(sliced, ownWait, db.file())
                                                 .toUtf8());
    struct UserDataSources {
        const bool had = qEnvironmentVariableIsSet("ODBCINI");
        const QByteArray previous = qgetenv("ODBCINI");
        // Points ODBCINI at the test's file for the test's span; the destructor restores the
        // earlier value, or unsets it when there was none.
        explicit UserDataSources(const QString &file) { qputenv("ODBCINI", file.toLocal8Bit()); }
        ~UserDataSources() { had ? qputenv("ODBCINI", previous) : qunsetenv("ODBCINI"); }
    } sources(folder.file(QStringLiteral("odbc.ini")));
    struct Case {
        QString server;
        QString connectionString;
        bool slices;
    } cases[] = {
        {QStringLiteral("odbc:DSN=") + sliced, QStringLiteral("DSN=") + sliced + QStringLiteral(";Timeout=25;"), true},
        {QStringLiteral("odbc:") + sliced, sliced + QStringLiteral(";Timeout=25;"), true},
        {QStringLiteral("odbc:DSN=") + ownWait, QStringLiteral("DSN=") + ownWait + u';', false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.server.toStdString());
        ConnectionOptions o;
        o.server = c.server;
        o.commandTimeout = 1;
        EXPECT_EQ(odbcConnectionString(o), c.connectionString);

        FileLockHolder lock(db, FileLockHolder::Kind::Library, FileLockHolder::Mode::Write);
        ASSERT_TRUE(lock.held());
        Connection waiter;
        waiter.open(o);
        int calls = 0;
        waiter.setLockWait(300, [&] { ++calls; });
        const DatabaseError e =
            zp::test::errorOf([&] { waiter.execute(QStringLiteral("insert into Pessoas (Codigo) values ('late')")); });
        EXPECT_TRUE(isTimeOut(e)) << e.description().toStdString();
        // Slices show as call back calls: some where the string got the short driver wait, none
        // where the source's own 400 ms wait runs inside the driver.
        EXPECT_EQ(calls > 0, c.slices) << calls;
        lock.release();
        EXPECT_EQ(waiter.execute(QStringLiteral("insert into Pessoas (Codigo) values ('late')")), 1);
    }
}

// No lock wait set: the command time-out bounds the wait on both paths, and
// nothing is called back.
TEST_P(DbPaths, WithoutALockWaitTheCommandTimeOutEndsTheWait) {
    FileLockHolder lock(db, FileLockHolder::Kind::Library, FileLockHolder::Mode::Write);
    ASSERT_TRUE(lock.held());
    ConnectionOptions o = db.options();
    o.commandTimeout = 1;
    Connection waiter;
    waiter.open(o);
    int calls = 0;
    // A zero lock wait leaves the waiting to the driver, bounded by the one-second command
    // time-out, and the call back is never called.
    waiter.setLockWait(0, [&] { ++calls; });
    const DatabaseError e =
        zp::test::errorOf([&] { waiter.execute(QStringLiteral("insert into Pessoas (Codigo) values ('late')")); });
    EXPECT_TRUE(isTimeOut(e)) << e.description().toStdString();
    EXPECT_EQ(calls, 0);
    lock.release();
    EXPECT_EQ(waiter.execute(QStringLiteral("insert into Pessoas (Codigo) values ('late')")), 1);
}

// Where readers keep a writer from committing (the rollback journal the
// SQLite ODBC driver keeps; the embedded path runs in WAL, where they never
// do), a commit waits the same way and the transaction stays open for the
// next try.
class DbRollbackJournal : public DbPaths {};

TEST_P(DbRollbackJournal, ACommitWaitsForReadersAndStaysOpenWhenTheyStay) {
    // This fixture is run only on the ODBC path, whose delete-mode rollback journal lets a reader
    // block a commit.
    ASSERT_EQ(db.scalar(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("delete"));
    struct Case {
        const char *what;
        bool readerLeaves;
    } cases[] = {{"the reader stays", false}, {"the reader leaves during the wait", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Connection writer = db.open();
        // A library connection holding a read transaction with its row stepped, so the writer's
        // commit can't complete while it lasts.
        FileLockHolder reader(db, FileLockHolder::Kind::Library, FileLockHolder::Mode::Read);
        ASSERT_TRUE(reader.held());
        int calls = 0;
        writer.setLockWait(300, [&] {
            // No event pass inside a transaction: the call back itself frees it.
            EXPECT_FALSE(ui::letEventsRun());
            ++calls;
            if (c.readerLeaves)
                reader.release();
        });
        writer.beginTransaction();
        writer.execute(QStringLiteral("insert into Pessoas (Codigo) values ('kept')"));
        if (c.readerLeaves) {
            writer.commit();
            EXPECT_FALSE(writer.inTransaction());
        } else {
            // The commit fails with a time-out yet leaves the transaction open, so the later
            // commit after the reader goes can complete it.
            const DatabaseError e = zp::test::errorOf([&] { writer.commit(); });
            EXPECT_TRUE(isTimeOut(e)) << e.description().toStdString();
            EXPECT_TRUE(writer.inTransaction());
            reader.release();
            writer.commit();
        }
        EXPECT_GE(calls, 1);
        EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from Pessoas where Codigo = 'kept'")).toInt(), 1);
        db.run({QStringLiteral("delete from Pessoas")});
    }
}

// DbPaths runs on both paths, each instance named through dbPathName.
INSTANTIATE_TEST_SUITE_P(Paths, DbPaths, ::testing::Values(DbPath::Sqlite, DbPath::Odbc), zp::test::dbPathName);
// DbRollbackJournal runs on the ODBC path alone.
INSTANTIATE_TEST_SUITE_P(Paths, DbRollbackJournal, ::testing::Values(DbPath::Odbc), zp::test::dbPathName);

TEST(DbOpen, FailuresToOpenMapToTheConnectionFailure) {
    zp::test::TempFolder folder;
    // 4096 bytes of 'x' make a file that exists but isn't a database.
    folder.write(QStringLiteral("garbage.db"), QByteArray(4096, 'x'));
    struct Case {
        const char *what;
        QString server;
    };
    // Each case fails to open in its own way and must still map to ConnectionFailed, leaving the
    // connection closed.
    const Case cases[] = {
        {"no path", QStringLiteral("sqlite:")},
        {"folder missing", QStringLiteral("sqlite:") + folder.file(QStringLiteral("no/such/dir/x.db"))},
        {"not a database", QStringLiteral("sqlite:") + folder.file(QStringLiteral("garbage.db"))},
        {"no such ODBC driver", QStringLiteral("odbc:Driver=NoSuchDriver;Database=x")},
        {"no such DSN", QStringLiteral("odbc:DSN=NoSuchDsn")},
    };
    for (const Case &c : cases) {
        ConnectionOptions o;
        o.server = c.server;
        o.connectionTimeout = 5;
        Connection conn;
        const DatabaseError e = zp::test::errorOf([&] { conn.open(o); });
        EXPECT_EQ(e.number(), errnum::ConnectionFailed) << c.what << ": " << e.description().toStdString();
        EXPECT_FALSE(conn.isOpen()) << c.what;
    }
}

TEST(DbOpen, SqlServerOnAClosedPortFailsWithinTheLoginTimeOutWithoutThePassword) {
    ConnectionOptions o;
    // The "address,port" form aims the driver at port 1 on loopback, where the test expects no
    // server.
    o.server = QStringLiteral("127.0.0.1,1");
    o.login = QStringLiteral("sa");
    // The password holds separators and a brace; the checks below require it to appear in neither
    // the description nor what().
    o.password = QStringLiteral("Segr3do;Server=evil}x");
    o.connectionTimeout = 5;
    Connection conn;
    QElapsedTimer timer;
    timer.start();
    const DatabaseError e = zp::test::errorOf([&] { conn.open(o); });
    // The 5 s login time-out plus 3 s of slack.
    EXPECT_LT(timer.elapsed(), 5000 + 3000);
    EXPECT_EQ(e.number(), errnum::ConnectionFailed);
    EXPECT_EQ(e.sqlState(), QStringLiteral("08001"));
    EXPECT_FALSE(e.description().contains(QStringLiteral("Segr3do")));
    EXPECT_FALSE(QString::fromStdString(e.what()).contains(QStringLiteral("Segr3do")));
    EXPECT_FALSE(conn.isOpen());
}

TEST(DbOpen, SqlServerTurningTheLoginDownGivesTheLoginFailureWithoutThePassword) {
    zp::test::RejectingTdsServer server;
    ASSERT_NE(server.port(), 0);
    ConnectionOptions o;
    o.server = QStringLiteral("127.0.0.1,%1").arg(server.port());
    o.login = QStringLiteral("sa");
    o.password = QStringLiteral("Segr3do;Server=evil}x");
    o.connectionTimeout = 5;
    Connection conn;
    const DatabaseError e = zp::test::errorOf([&] { conn.open(o); });
    // Exactly one login reached the rejecting server and was turned down.
    EXPECT_EQ(server.loginsRejected(), 1);
    EXPECT_EQ(e.number(), errnum::LoginFailed) << e.sqlState().toStdString() << " " << e.nativeError();
    EXPECT_EQ(e.sqlState(), QStringLiteral("28000"));
    EXPECT_EQ(e.nativeError(), 18456);
    EXPECT_TRUE(e.description().contains(QStringLiteral("Login failed"))) << e.description().toStdString();
    EXPECT_FALSE(e.description().contains(QStringLiteral("Segr3do")));
    EXPECT_FALSE(conn.isOpen());
}

TEST(DbOpen, TheDriverReceivesLoginPasswordAndDatabaseWhole) {
    // Brace-quoted values reach the server as typed: a ";" or "}" in them adds
    // no attribute to the connection string.
    zp::test::RejectingTdsServer server;
    ASSERT_NE(server.port(), 0);
    struct Case {
        const char *what;
        QString login, password, database;
    };
    const Case cases[] = {
        {"plain", QStringLiteral("sa"), QStringLiteral("Segr3do"), QStringLiteral("Brelvix")},
        {"separators", QStringLiteral("op;er"), QStringLiteral("p}w;Server=evil;UID=x"), QStringLiteral("Brelvix")},
        {"braces and blanks", QStringLiteral("{op}"), QStringLiteral(" {a}}b} "), QStringLiteral("Outra;X=1")},
        {"accented", QStringLiteral("utilizador"), QStringLiteral("palavra-passe-ção"), QStringLiteral("Brelvix")},
        {"brace at the end", QStringLiteral("sa"), QStringLiteral("fim}"), QStringLiteral("Brelvix")},
    };
    for (const Case &c : cases) {
        ConnectionOptions o;
        o.server = QStringLiteral("127.0.0.1,%1").arg(server.port());
        o.login = c.login;
        o.password = c.password;
        o.database = c.database;
        o.connectionTimeout = 5;
        Connection conn;
        // The open fails at the rejecting server, but only after the login reached it, so
        // lastLogin shows exactly what the driver sent.
        zp::test::errorOf([&] { conn.open(o); });
        const auto seen = server.lastLogin();
        EXPECT_EQ(seen.user, c.login) << c.what;
        EXPECT_EQ(seen.password, c.password) << c.what;
        EXPECT_EQ(seen.database, c.database) << c.what;
    }

    // A value holding "};" would end its braces early and let the rest add
    // attributes: it is refused before anything reaches the driver.
    const int before = server.loginsRejected();
    // A value holding "};" can't be brace-quoted: the open throws LoginFailed before any login is
    // sent, so the rejection count stays as it was.
    for (const auto &[login, password] : {std::pair{QStringLiteral("sa"), QStringLiteral("a};UID=x;PWD=y")},
                                          std::pair{QStringLiteral("x};Server=evil"), QStringLiteral("pw")}}) {
        ConnectionOptions o;
        o.server = QStringLiteral("127.0.0.1,%1").arg(server.port());
        o.login = login;
        o.password = password;
        o.connectionTimeout = 5;
        Connection conn;
        const DatabaseError e = zp::test::errorOf([&] { conn.open(o); });
        EXPECT_EQ(e.number(), errnum::LoginFailed);
        EXPECT_FALSE(e.description().contains(password));
        EXPECT_FALSE(conn.isOpen());
    }
    EXPECT_EQ(server.loginsRejected(), before);
}

TEST(DbOpen, SqlServerStatementThatGetsNoAnswerGivesUpAtTheCommandTimeOut) {
    zp::test::FakeTdsServer server(zp::test::FakeTdsServer::Logins::Accepted);
    ASSERT_NE(server.port(), 0);
    // A two-second command time-out.
    const ConnectionOptions o = loopbackLogin(server.port(), 2);
    Connection conn;
    ASSERT_NO_THROW(conn.open(o));
    EXPECT_EQ(conn.dialect().type(), DatabaseType::SqlServer); // from the driver's report
    EXPECT_EQ(server.lastLogin().password, QStringLiteral("Segr3do"));

    QElapsedTimer timer;
    timer.start();
    const DatabaseError e = zp::test::errorOf([&] { conn.execute(QStringLiteral("waitfor delay '00:10:00'")); });
    EXPECT_GE(timer.elapsed(), 1500);        // it waited for the answer
    EXPECT_LT(timer.elapsed(), 2000 + 4000); // and gave up at the command time-out
    EXPECT_EQ(e.number(), errnum::ConnectionFailed) << e.sqlState().toStdString() << " " << e.nativeError();
    // The server saw one request it never answered: the statement reached it and the client gave
    // up.
    EXPECT_EQ(server.requestsLeftUnanswered(), 1);
    // The cancelled statement leaves the connection usable.
    EXPECT_NO_THROW(conn.execute(QStringLiteral("select 1")));
    conn.close();
}

TEST(DbOpen, SqlServerThatStallsAfterTheLoginHoldsTheOpenNoLongerThanTheCommandTimeOut) {
    // QODBC asks the server for its type information while opening; a server
    // that takes the login and then answers nothing must not hold that for ever.
    zp::test::FakeTdsServer server(zp::test::FakeTdsServer::Logins::AcceptedThenSilent);
    ASSERT_NE(server.port(), 0);
    const ConnectionOptions o = loopbackLogin(server.port(), 2);
    Connection conn;
    QElapsedTimer timer;
    timer.start();
    try {
        conn.open(o);
    } catch (const DatabaseError &) {
        // Failing is as good as opening here; waiting is not.
    }
    // Each request gives up at the command time-out: QODBC's two and the
    // session's settings.
    EXPECT_LT(timer.elapsed(), 3 * 2000 + 4000);
    EXPECT_GE(server.requestsLeftUnanswered(), 1);
    // If the open did succeed, the next statement must also give up at the command time-out rather
    // than hang.
    if (conn.isOpen()) {
        timer.restart();
        const DatabaseError e = zp::test::errorOf([&] { conn.execute(QStringLiteral("select 1")); });
        EXPECT_EQ(e.number(), errnum::ConnectionFailed);
        EXPECT_LT(timer.elapsed(), 2000 + 4000);
    }
    conn.close();
}

TEST(DbOpen, SqlServerStatementFailuresCarryTheMappedNumbers) {
    // The server's own errors, through the driver's SQLSTATE of the statement.
    zp::test::FakeTdsServer server(zp::test::FakeTdsServer::Logins::Accepted);
    ASSERT_NE(server.port(), 0);
    const ConnectionOptions o = loopbackLogin(server.port(), 5);
    Connection conn;
    ASSERT_NO_THROW(conn.open(o));
    struct Case {
        const char *what;
        QString sql;
        int number;
        QStringList states; // ODBC 3 and ODBC 2 spellings
        int native;
    };
    const Case cases[] = {
        {"missing table",
         QStringLiteral("select Codigo from NaoExiste where Codigo = ?"),
         errnum::MissingObject,
         {QStringLiteral("42S02"), QStringLiteral("S0002")},
         208},
        {"syntax",
         QStringLiteral("selec Codigo from ClientesBVX"),
         errnum::Syntax,
         {QStringLiteral("42000"), QStringLiteral("37000")},
         102},
    };
    for (const Case &c : cases) {
        // One value is bound and the reader closed at once; the failure comes from running the
        // query.
        const DatabaseError e = zp::test::errorOf([&] { conn.query(c.sql, {QStringLiteral("x")}).close(); });
        EXPECT_EQ(e.number(), c.number) << c.what << ": " << e.sqlState().toStdString();
        // The driver may report the ODBC 3 or the ODBC 2 SQLSTATE, so either is accepted.
        EXPECT_TRUE(c.states.contains(e.sqlState())) << c.what << ": " << e.sqlState().toStdString();
        EXPECT_EQ(e.nativeError(), c.native) << c.what;
        EXPECT_FALSE(e.description().contains(QStringLiteral("Segr3do"))) << c.what;
    }
    conn.close();
}

// A loopback port that accepts connections (in the kernel's backlog) and
// never answers.
class SilentListener {
public:
    // Binds to port 0 so the kernel picks a free loopback port, read back through getsockname; on
    // any failure the port stays 0, which the test asserts against.
    SilentListener() {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = 0;
        socklen_t len = sizeof addr;
        // With a backlog of 8 the kernel completes connects without accept, so the client connects
        // and waits for an answer that never comes.
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 || ::listen(m_fd, 8) != 0 ||
            ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&addr), &len) != 0)
            return;
        m_port = ntohs(addr.sin_port);
    }
    ~SilentListener() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int port() const { return m_port; }

private:
    int m_fd = -1;
    int m_port = 0;
};

TEST(DbOpen, SqlServerThatNeverAnswersFailsAtTheLoginTimeOut) {
    SilentListener listener;
    ASSERT_NE(listener.port(), 0);
    ConnectionOptions o;
    o.server = QStringLiteral("127.0.0.1,%1").arg(listener.port());
    o.login = QStringLiteral("sa");
    o.password = QStringLiteral("Segr3do");
    // A two-second login time-out.
    o.connectionTimeout = 2;
    Connection conn;
    QElapsedTimer timer;
    timer.start();
    const DatabaseError e = zp::test::errorOf([&] { conn.open(o); });
    EXPECT_GE(timer.elapsed(), 1500);        // it did wait for the answer
    EXPECT_LT(timer.elapsed(), 2000 + 8000); // and gave up at the time-out
    EXPECT_EQ(e.number(), errnum::ConnectionFailed) << e.sqlState().toStdString() << " " << e.nativeError();
    EXPECT_FALSE(e.description().contains(QStringLiteral("Segr3do")));
}

TEST(DbConnectionString, ValuesAreBraceQuoted) {
    ConnectionOptions o;
    o.server = QStringLiteral("srv\\inst");
    o.database = QStringLiteral("Brelvix");
    o.login = QStringLiteral("op;er");
    o.password = QStringLiteral("p}w;X=1");
    // A plain server name builds a FreeTDS string. Values go in braces as typed, a lone "}" kept,
    // so "p}w;X=1" becomes {p}w;X=1}; only a "};" sequence makes a value unquotable.
    EXPECT_EQ(odbcConnectionString(o),
              QStringLiteral("DRIVER={FreeTDS};SERVER={srv\\inst};DATABASE={Brelvix};TDS_Version=7.4;Timeout=120;"
                             "ClientCharset=UTF-8;UID={op;er};PWD={p}w;X=1};"));
    // Windows authentication drops UID and PWD and adds Trusted_Connection=Yes.
    o.authentication = Authentication::Windows;
    EXPECT_EQ(odbcConnectionString(o),
              QStringLiteral("DRIVER={FreeTDS};SERVER={srv\\inst};DATABASE={Brelvix};TDS_Version=7.4;Timeout=120;"
                             "ClientCharset=UTF-8;Trusted_Connection=Yes;"));
    o.authentication = Authentication::Sql;
    // An "odbc:" server passes through after the prefix with its trailing ";" kept, followed by
    // the braced login and password.
    o.server = QStringLiteral("odbc:DSN=Rede;");
    EXPECT_EQ(odbcConnectionString(o), QStringLiteral("DSN=Rede;UID={op;er};PWD={p}w;X=1};"));
    o.login.clear();
    o.password.clear();
    EXPECT_EQ(odbcConnectionString(o), QStringLiteral("DSN=Rede;"));
    // The SQLite ODBC driver takes its lock wait from the string: one short
    // slice (the connection waits the rest), unless the server text sets it;
    // a password holding ";Timeout=" is not the server text setting it.
    o.server = QStringLiteral("odbc:Driver=SQLite3;Database=/x.db");
    o.commandTimeout = 7;
    // An SQLite3 driver string with no timeout of its own gets ";Timeout=25;" whatever the command
    // time-out, 7 here.
    EXPECT_EQ(odbcConnectionString(o), QStringLiteral("Driver=SQLite3;Database=/x.db;Timeout=25;"));
    o.password = QStringLiteral("a;Timeout=9");
    // The ";Timeout=9" inside the braced password is no timeout of the string's own, so Timeout=25
    // is still added after it.
    EXPECT_EQ(odbcConnectionString(o), QStringLiteral("Driver=SQLite3;Database=/x.db;PWD={a;Timeout=9};Timeout=25;"));
    o.password.clear();
    o.server = QStringLiteral("odbc:Driver={SQLite3};Database=/x.db;timeout=5");
    // "timeout=5" counts as the string's own wait in any case, so nothing is added.
    EXPECT_EQ(odbcConnectionString(o), QStringLiteral("Driver={SQLite3};Database=/x.db;timeout=5;"));
    // A string that reaches FreeTDS (an encrypted site's) gets the client
    // character set too, last, whatever one it sets.
    o.server = QStringLiteral("odbc:Driver={FreeTDS};Server=srv;Port=1433;Encrypt=require");
    EXPECT_EQ(odbcConnectionString(o),
              QStringLiteral("Driver={FreeTDS};Server=srv;Port=1433;Encrypt=require;ClientCharset=UTF-8;"));
    o.server =
        QStringLiteral("odbc:Driver=/usr/lib/x86_64-linux-gnu/odbc/libtdsodbc.so;Server=srv;ClientCharset=CP1252");
    // ClientCharset=UTF-8 is appended even after the string's own ClientCharset=CP1252, and also
    // where the driver is named by its library path.
    EXPECT_EQ(odbcConnectionString(o),
              QStringLiteral("Driver=/usr/lib/x86_64-linux-gnu/odbc/libtdsodbc.so;Server=srv;ClientCharset=CP1252;"
                             "ClientCharset=UTF-8;"));
    EXPECT_TRUE(canQuoteForOdbc(QStringLiteral("p}w;X=1")));
    EXPECT_FALSE(canQuoteForOdbc(QStringLiteral("p};X=1")));

    struct Shown {
        const char *server;
        const char *display;
    };
    // displayServerName masks a password attribute's value, whether named PWD or Password, braced
    // or spaced, and leaves a plain server name as it is.
    const Shown shown[] = {
        {"host\\inst", "host\\inst"},
        {"odbc:DSN=Rede;UID=op;PWD=abc;X=1", "odbc:DSN=Rede;UID=op;PWD=****;X=1"},
        {"odbc:Driver={x};Password={a;b}}c};X=1", "odbc:Driver={x};Password=****;X=1"},
        {"odbc:pwd = s", "odbc:pwd = ****"},
    };
    for (const Shown &c : shown)
        EXPECT_EQ(displayServerName(QString::fromLatin1(c.server)), QString::fromLatin1(c.display)) << c.server;

    // What the settings keep: the attribute dropped, the rest as typed.
    const Shown kept[] = {
        {"host\\inst;PWD=x", "host\\inst;PWD=x"}, // not an ODBC string
        {"odbc:DSN=Rede;UID=op;PWD=abc;X=1", "odbc:DSN=Rede;UID=op;X=1"},
        {"odbc:Driver={x};Password={a;b}}c};X=1", "odbc:Driver={x};X=1"},
        {"odbc:DSN=Rede; pwd = s", "odbc:DSN=Rede"},
        {"odbc:DSN=Rede;Database={PWD=no};", "odbc:DSN=Rede;Database={PWD=no};"},
    };
    for (const Shown &c : kept)
        EXPECT_EQ(withoutPasswordAttributes(QString::fromLatin1(c.server)), QString::fromLatin1(c.display)) << c.server;

    // The "SQLite:" prefix matches in any case; a string with neither prefix is taken as a SQL
    // Server name.
    EXPECT_EQ(backendOf(QStringLiteral("SQLite:/x.db")), Backend::Sqlite);
    EXPECT_EQ(backendOf(QStringLiteral("odbc:DSN=x")), Backend::Odbc);
    EXPECT_EQ(backendOf(QStringLiteral("host,1433")), Backend::SqlServer);
}
