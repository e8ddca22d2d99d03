// The SQL Server path through the FreeTDS driver and Qt's ODBC plugin, against
// the tests' TDS stub on loopback: what the driver sends (statements and
// parameter bytes) and how the server's answers are read.

#include "platform/db/connection.h"
#include "support/dbfixture.h"

#include <QDate>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <clocale>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>

using namespace zp;
using namespace zp::db;
using zp::test::FakeTdsServer;

namespace {

// The command time-out is in seconds; later tests see 7 as SET LOCK_TIMEOUT 7000 and 30 as 30000.
ConnectionOptions stubLogin(int port, int commandTimeout = 5) {
    return zp::test::FakeTdsServer::loginOptions(port, commandTimeout);
}

// The write most tests hold a transaction with: received message key marked.
void markReceived(Connection &conn, int key) {
    // Several tests make the stub fail or drop "update FicheirosRecebe", which makes this the
    // statement that breaks a transaction.
    conn.execute(QStringLiteral("update FicheirosRecebe set Processada = 'S' where NumRegisto = ?"), {key});
}

// The next `times` rollbacks are answered as by a connection that was reset.
void failRollbacks(FakeTdsServer &server, int times) {
    // The matched text is the rollback the connection sends when a Transaction ends uncommitted,
    // so only rollbacks fail. Native error 10054 with a reset message reads as a dropped link.
    server.failWhenWhole(QStringLiteral("IF @@TRANCOUNT > 0 ROLLBACK TRANSACTION"), 10054,
                         QStringLiteral("The connection was reset."), times);
}

// Writes a name outside code page 1252, which is refused.
void writeNameOutsideTheCodePage(Connection &conn) {
    // Under the stub's default collation this is refused with state 22018 before any request is
    // sent, as the refused-text tests show.
    EXPECT_THROW(conn.execute(QStringLiteral("update EquivalenciasClientes set NomeBVX = ? where CodigoBVX = ?"),
                              {QStringLiteral("Łódź"), QStringLiteral("0001")}),
                 DatabaseError);
}

// The requests of one client connection whose text holds `needle`.
QList<FakeTdsServer::Request> requestsWith(const FakeTdsServer &server, const QString &needle, int connection = 0) {
    // A connection of 0 takes every connection's requests. The match is case-insensitive, so
    // "SELECT @@TRANCOUNT" and "select" texts are both found.
    QList<FakeTdsServer::Request> out;
    for (const FakeTdsServer::Request &r : server.requests())
        if ((connection == 0 || r.connection == connection) && r.text.contains(needle, Qt::CaseInsensitive))
            out << r;
    return out;
}

// The driver manager's settings read from a folder of the test's own
// (odbcinst.ini there) while alive.
class DriverSettings {
public:
    // The unixODBC driver manager looks for ODBCINSTINI's file inside the ODBCSYSINI folder, so
    // both must be set for this odbcinst.ini to be read.
    explicit DriverSettings(const QByteArray &odbcinst) {
        m_folder.write(QStringLiteral("odbcinst.ini"), odbcinst);
        qputenv("ODBCSYSINI", m_folder.path().toLocal8Bit());
        qputenv("ODBCINSTINI", "odbcinst.ini");
    }
    // Both variables are unset at destruction, whatever they held before construction.
    ~DriverSettings() {
        qunsetenv("ODBCSYSINI");
        qunsetenv("ODBCINSTINI");
    }
    // Not copyable, so only one object unsets the variables.
    DriverSettings(const DriverSettings &) = delete;
    DriverSettings &operator=(const DriverSettings &) = delete;
    const zp::test::TempFolder &folder() const { return m_folder; }

private:
    zp::test::TempFolder m_folder;
};

// The pooling and driver-name tests register this library path in their own odbcinst.ini.
const QString kFreeTdsLibrary = QStringLiteral("/usr/lib/x86_64-linux-gnu/odbc/libtdsodbc.so");

// Index of the first request of a connection whose text holds needle; -1 when none.
qsizetype firstIndexOf(const QList<FakeTdsServer::Request> &requests, const QString &needle, int connection) {
    // The index is into the whole list from server.requests(), so two results can be compared for
    // order.
    for (qsizetype i = 0; i < requests.size(); ++i)
        if (requests[i].connection == connection && requests[i].text.contains(needle, Qt::CaseInsensitive))
            return i;
    return -1;
}

} // namespace

// Each connection must send SET TEXTSIZE before its first read; otherwise the long value would be
// cut at the server's default size.
TEST(SqlServerSession, EveryConnectionReadsLongValuesWholeAndBoundsLockWaits) {
    FakeTdsServer server(FakeTdsServer::Logins::Accepted);
    ASSERT_NE(server.port(), 0);
    // An enciphered message far past the server's default text size (4096).
    const QByteArray content = QByteArray("0A1B2C3D4E5F").repeated(9000);
    // Every request whose text contains the needle gets this text as its answer, so both
    // connections read the same content.
    server.answerTextWhen(QStringLiteral("from FicheirosRecebe"), content);

    Connection conn;
    // A command time-out of 7 seconds, which appears below as SET LOCK_TIMEOUT 7000.
    ASSERT_NO_THROW(conn.open(stubLogin(server.port(), 7)));
    ASSERT_EQ(conn.dialect().type(), DatabaseType::SqlServer);
    const QVariant value =
        conn.scalar(QStringLiteral("select Conteudo from FicheirosRecebe where NumRegisto = ?"), {1});
    // The hex digits are ASCII, so the string's Latin-1 bytes equal the bytes sent.
    EXPECT_EQ(value.toString().toLatin1(), content);

    // A second connection on the same options (the worker's) sets the same.
    Connection worker;
    // Opening with conn.options() gives the second connection exactly the first one's settings.
    ASSERT_NO_THROW(worker.open(conn.options()));
    EXPECT_EQ(worker.scalar(QStringLiteral("select Conteudo from FicheirosRecebe where NumRegisto = ?"), {2})
                  .toString()
                  .size(),
              content.size());
    worker.close();
    conn.close();

    // The stub numbers client connections from 1 in the order they logged in: 1 is conn and 2 is
    // worker.
    const QList<FakeTdsServer::Request> requests = server.requests();
    for (int connection : {1, 2}) {
        SCOPED_TRACE(connection);
        const qsizetype setting = firstIndexOf(requests, QStringLiteral("SET TEXTSIZE 2147483647"), connection);
        const qsizetype statement = firstIndexOf(requests, QStringLiteral("from FicheirosRecebe"), connection);
        ASSERT_GE(setting, 0);
        ASSERT_GE(statement, 0);
        // The setting must come before the statement on the same connection, not merely somewhere
        // in the log.
        EXPECT_LT(setting, statement);
        // A batch of its own: set inside a procedure call it would end with the call.
        EXPECT_EQ(requests[setting].type, 0x01);
        // The lock wait follows the command time-out while no lock wait is set.
        EXPECT_TRUE(requests[setting].text.contains(QStringLiteral("SET LOCK_TIMEOUT 7000")))
            << requests[setting].text.toStdString();
    }
}

// The test checks that the locale named by the environment is really in force, then that texts
// leave and are read back in code page 1252 under it.
TEST(SqlServerText, LeavesInTheServersCodePageAndComesBackWhole) {
    // Run by CTest under LANG=C and under pt_PT.UTF-8 as well: the locale
    // asked for must really be in force.
    const QByteArray wanted = qgetenv("LC_ALL").isEmpty() ? qgetenv("LANG") : qgetenv("LC_ALL");
    // LC_ALL overrides LANG. With neither set, the locale check is skipped.
    if (!wanted.isEmpty()) {
        // setlocale with nullptr only queries LC_CTYPE, which must match the requested name
        // exactly; a locale that is not installed falls back to C and fails here.
        ASSERT_STREQ(std::setlocale(LC_CTYPE, nullptr), wanted.constData()) << "locale not installed";
    }

    FakeTdsServer server(FakeTdsServer::Logins::Accepted);
    ASSERT_NE(server.port(), 0);
    // Seven bytes for the seven characters of "Acção €", one byte each, including the euro sign.
    server.answerTextWhen(QStringLiteral("select Descricao"), QByteArray("Ac\xe7\xe3o \x80", 7)); // cp1252
    Connection conn;
    ASSERT_NO_THROW(conn.open(stubLogin(server.port())));
    conn.execute(QStringLiteral("update ClientesBVX set Descricao = ? where Codigo = ?"),
                 {QStringLiteral("ção"), QStringLiteral("0001")});
    // The stub answers every "select Descricao" with the bytes above, so this read does not depend
    // on the update before it.
    EXPECT_EQ(conn.scalar(QStringLiteral("select Descricao from ClientesBVX where Codigo = ?"), {QStringLiteral("1")}),
              QVariant(QStringLiteral("Acção €")));

    // A text for an nvarchar column goes as UTF-16 whatever the code page.
    const Dialect &d = conn.dialect();
    // unicodeParameter gives the cast text seen in the dialect test, and unicodeValue gives its
    // byte value.
    conn.execute(QStringLiteral("insert into ControladorFicheiros (Destino) values (") + d.unicodeParameter() + u')',
                 {d.unicodeValue(QStringLiteral("łódź.txt"))});
    conn.close();

    const auto updates = requestsWith(server, QStringLiteral("update ClientesBVX"));
    ASSERT_EQ(updates.size(), 1);
    ASSERT_GE(updates[0].params.size(), 2);
    // The statement has two ?, and the Descricao text is the first of them. Counting from the end
    // allows for any parameters the stub records before them.
    const FakeTdsServer::Param &text = updates[0].params[updates[0].params.size() - 2];
    // Three bytes for "ção", one per character in code page 1252, where UTF-8 would take five.
    EXPECT_EQ(text.value.toHex(), QByteArray("e7e36f"));

    const auto inserts = requestsWith(server, QStringLiteral("insert into ControladorFicheiros"));
    ASSERT_EQ(inserts.size(), 1);
    ASSERT_FALSE(inserts[0].params.isEmpty());
    // Sixteen bytes for the eight characters of "łódź.txt", two per character with the low byte
    // first, just as unicodeValue produced them.
    EXPECT_EQ(inserts[0].params.last().value, QByteArray("B\x01\xf3\0d\0z\x01.\0t\0x\0t\0", 16));
}

// Each collation gets a fresh stub, so no case's requests or connections carry into the next.
TEST(SqlServerText, TextsLeaveAndComeBackWholeUnderEveryCollationOrAreRefusedBeforeBinding) {
    using Collation = FakeTdsServer::Collation;
    // Five bytes for five characters.
    const QByteArray cp1252Stored = QByteArray::fromHex("e7e36f2080"); // "ção €"
    // Seventeen bytes for the ten characters of "ção € Łódź": ç, ã, ł, ó and ź take two bytes
    // each, € takes three, and the rest take one.
    const QByteArray utf8Stored = QByteArray::fromHex("c3a7c3a36f20e282ac20c581c3b364c5ba");
    const struct {
        const char *what;
        Collation collation;
        QList<QPair<QString, QByteArray>> sent; // a text and its bytes as the server gets them
        QStringList refused;                    // texts refused before binding
        QByteArray stored;                      // bytes the server sends back
        QString read;                           // as read
    } cases[] = {
        {"code page 1252",
         Collation::Latin1,
         {{QStringLiteral("ção"), QByteArray::fromHex("e7e36f")}, {QStringLiteral("€"), QByteArray::fromHex("80")}},
         {QStringLiteral("Łódź")},
         cp1252Stored,
         QStringLiteral("ção €")},
        {"UTF-8 sent as it is",
         Collation::Utf8,
         {{QStringLiteral("ção"), QByteArray::fromHex("c3a7c3a36f")},
          {QStringLiteral("€"), QByteArray::fromHex("e282ac")},
          {QStringLiteral("Łódź"), QByteArray::fromHex("c581c3b364c5ba")}},
         {},
         utf8Stored,
         QStringLiteral("ção € Łódź")},
        {"UTF-8 under the closest collation",
         Collation::Utf8Closest,
         {{QStringLiteral("ção"), QByteArray::fromHex("e7e36f")}, {QStringLiteral("€"), QByteArray::fromHex("80")}},
         {QStringLiteral("Łódź")},
         cp1252Stored,
         QStringLiteral("ção €")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        FakeTdsServer server(FakeTdsServer::Logins::Accepted);
        ASSERT_NE(server.port(), 0);
        server.setCollation(c.collation);
        server.answerTextWhen(QStringLiteral("select Descricao"), c.stored);
        Connection conn;
        ASSERT_NO_THROW(conn.open(stubLogin(server.port())));
        // Under every collation the login asks for 7.4.
        EXPECT_EQ(server.lastLogin().tdsVersion, 0x74000004u);
        // Each text goes in an update of its own, so the updates match c.sent in order.
        for (const auto &[text, bytes] : c.sent)
            conn.execute(QStringLiteral("update ClientesBVX set Descricao = ? where Codigo = ?"),
                         {text, QStringLiteral("0001")});
        for (const QString &text : c.refused) {
            // errorOf returns the DatabaseError the lambda throws, so its state can be checked.
            const DatabaseError refused = zp::test::errorOf([&] {
                conn.execute(QStringLiteral("update EquivalenciasClientes set NomeBVX = ? where CodigoBVX = ?"),
                             {text, QStringLiteral("0001")});
            });
            EXPECT_EQ(refused.sqlState(), QStringLiteral("22018")) << refused.description().toStdString();
        }
        EXPECT_EQ(
            conn.scalar(QStringLiteral("select Descricao from ClientesBVX where Codigo = ?"), {QStringLiteral("0001")})
                .toString(),
            c.read);
        conn.close();

        const auto updates = requestsWith(server, QStringLiteral("update ClientesBVX"));
        // There is one request per text sent, so no refused text became a request.
        ASSERT_EQ(updates.size(), c.sent.size());
        for (qsizetype i = 0; i < updates.size(); ++i) {
            ASSERT_GE(updates[i].params.size(), 2);
            EXPECT_EQ(updates[i].params[updates[i].params.size() - 2].value.toHex(), c.sent[i].second.toHex());
        }
        // Nothing refused reached the server; the session went on.
        EXPECT_TRUE(requestsWith(server, QStringLiteral("update EquivalenciasClientes")).isEmpty());
        // A refusal must not reopen the connection: one connection serves the whole case.
        EXPECT_EQ(server.connections(), 1);
    }
}

TEST(SqlServerText, AServerSpeakingAnOlderVersionIsUsedAsItIsAndAUtf8DatabaseItCannotCarryIsRefused) {
    // The version asked for is 7.4; a server that acknowledges 7.3 is spoken
    // to in 7.3, its texts in its code page.
    {
        FakeTdsServer server(FakeTdsServer::Logins::Accepted);
        ASSERT_NE(server.port(), 0);
        // speakAtMost caps the version the stub acknowledges; here it acknowledges 7.3.
        server.speakAtMost(0x730b0003);
        Connection conn;
        ASSERT_NO_THROW(conn.open(stubLogin(server.port())));
        conn.execute(QStringLiteral("update ClientesBVX set Descricao = ? where Codigo = ?"),
                     {QStringLiteral("ção"), QStringLiteral("0001")});
        // Under 7.3 the texts follow code page 1252, so Łódź is refused with 22018.
        EXPECT_EQ(zp::test::errorOf([&] {
                      conn.execute(QStringLiteral("update ClientesBVX set Descricao = ? where Codigo = ?"),
                                   {QStringLiteral("Łódź"), QStringLiteral("0002")});
                  }).sqlState(),
                  QStringLiteral("22018"));
        conn.close();
        const auto updates = requestsWith(server, QStringLiteral("update ClientesBVX"));
        ASSERT_EQ(updates.size(), 1);
        // Only the first update reached the server, and its text went as code page 1252 bytes.
        EXPECT_EQ(updates[0].params[updates[0].params.size() - 2].value.toHex(), QByteArray("e7e36f"));
    }
    // A UTF-8 database reached through TDS 7.3 would get code page 1252
    // bytes read as UTF-8: the open says so.
    for (const quint32 newest : {0x74000004u, 0x730b0003u}) {
        SCOPED_TRACE(newest);
        FakeTdsServer server(FakeTdsServer::Logins::Accepted);
        ASSERT_NE(server.port(), 0);
        server.setCollation(FakeTdsServer::Collation::Utf8);
        server.speakAtMost(newest);
        ConnectionOptions o = stubLogin(server.port());
        // The "odbc:" prefix is followed by an ODBC connection string, which replaces the stub
        // login's own.
        o.server = QStringLiteral("odbc:Driver=FreeTDS;Server=127.0.0.1;Port=%1;Database=Brelvix;TDS_Version=7.3")
                       .arg(server.port());
        Connection conn;
        const DatabaseError refused = zp::test::errorOf([&] { conn.open(o); });
        EXPECT_FALSE(conn.isOpen());
        EXPECT_TRUE(refused.description().contains(QStringLiteral("UTF-8"))) << refused.description().toStdString();
        // The refused open reports the same number as a lost link, and no update reaches the
        // server.
        EXPECT_EQ(refused.number(), errnum::ConnectionFailed);
        EXPECT_TRUE(requestsWith(server, QStringLiteral("update")).isEmpty());
    }
}

namespace {
// Qt messages captured while keepDbLogged is installed; a plain function can only reach a global.
QStringList g_dbLogged;
void keepDbLogged(QtMsgType, const QMessageLogContext &, const QString &message) { g_dbLogged << message; }
} // namespace

// Two opens against the same unreadable code page must produce one log line, not one per
// connection.
TEST(SqlServerText, ACodePageThatCannotBeReadIsLoggedOnceWithTheReason) {
    FakeTdsServer server(FakeTdsServer::Logins::Accepted);
    ASSERT_NE(server.port(), 0);
    // The stub reports a collation whose code page the connection cannot read.
    server.codePageUnknown();
    g_dbLogged.clear();
    // The previous handler is kept and put back afterwards, so other tests' logging is unchanged.
    const QtMessageHandler previous = qInstallMessageHandler(keepDbLogged);
    for (int i = 0; i < 2; ++i) {
        Connection conn;
        EXPECT_NO_THROW(conn.open(stubLogin(server.port())));
        // Left to the driver, as before.
        EXPECT_NO_THROW(conn.execute(QStringLiteral("update ClientesBVX set Descricao = ? where Codigo = ?"),
                                     {QStringLiteral("ção"), QStringLiteral("0001")}));
    }
    qInstallMessageHandler(previous);
    // Only lines mentioning "code page" count; other log lines are ignored.
    const QStringList logged = g_dbLogged.filter(QStringLiteral("code page"));
    ASSERT_EQ(logged.size(), 1) << g_dbLogged.join(u'\n').toStdString();
    EXPECT_TRUE(logged[0].contains(QStringLiteral("no code page"))) << logged[0].toStdString();
    EXPECT_FALSE(logged[0].contains(QStringLiteral("Segr3do")));
}

// A connection string and a data source that both name ISO-8859-1 as the client charset must not
// change the bytes the server gets.
TEST(SqlServerText, AStringOrDataSourceNamingAnotherCharsetStillLeavesInTheServersCodePage) {
    // Run under LANG=C and pt_PT.UTF-8 as the test above.
    FakeTdsServer server(FakeTdsServer::Logins::Accepted);
    ASSERT_NE(server.port(), 0);
    // The driver manager keeps what it read per DSN name, so each run within the process uses a
    // fresh name.
    static int serial = 0; // the driver manager keeps what it read per name
    const QString dsn = QStringLiteral("zp-latin-%1").arg(++serial);
    zp::test::TempFolder folder;
    folder.write(QStringLiteral("odbc.ini"),
                 QStringLiteral("[%1]\nDriver=FreeTDS\nServer=127.0.0.1\nPort=%2\nDatabase=Brelvix\n"
                                "TDS_Version=7.3\nClientCharset=ISO-8859-1\n")
                     .arg(dsn)
                     .arg(server.port())
                     .toUtf8());
    // had and previous are initialised before the constructor body sets ODBCINI, so they hold the
    // earlier value. The destructor restores it, or unsets the variable if it was not set.
    struct UserDataSources {
        const bool had = qEnvironmentVariableIsSet("ODBCINI");
        const QByteArray previous = qgetenv("ODBCINI");
        explicit UserDataSources(const QString &file) { qputenv("ODBCINI", file.toLocal8Bit()); }
        ~UserDataSources() { had ? qputenv("ODBCINI", previous) : qunsetenv("ODBCINI"); }
    } sources(folder.file(QStringLiteral("odbc.ini")));
    // The same target, spelled once as a full connection string and once as a data source name.
    const QString servers[] = {
        QStringLiteral("odbc:Driver=FreeTDS;Server=127.0.0.1;Port=%1;Database=Brelvix;TDS_Version=7.3;"
                       "ClientCharset=ISO-8859-1")
            .arg(server.port()),
        QStringLiteral("odbc:DSN=") + dsn,
    };
    for (const QString &name : servers) {
        SCOPED_TRACE(name.toStdString());
        ConnectionOptions o = stubLogin(server.port());
        o.server = name;
        Connection conn;
        ASSERT_NO_THROW(conn.open(o));
        conn.execute(QStringLiteral("update ClientesBVX set Descricao = ? where Codigo = ?"),
                     {QStringLiteral("ção"), name.right(4)});
        conn.close();
    }
    // Two updates, one for each spelling, each carrying the same three bytes.
    const auto updates = requestsWith(server, QStringLiteral("update ClientesBVX"));
    ASSERT_EQ(updates.size(), 2);
    for (const FakeTdsServer::Request &update : updates) {
        ASSERT_GE(update.params.size(), 2);
        EXPECT_EQ(update.params[update.params.size() - 2].value.toHex(), QByteArray("e7e36f"));
    }
}

TEST(SqlServerBusy, LockTimeOutAndDeadlockReadAsBusy) {
    FakeTdsServer server(FakeTdsServer::Logins::Accepted);
    ASSERT_NE(server.port(), 0);
    // Native error 1222 with the lock time-out message, for the update below.
    server.failWhen(QStringLiteral("update FicheirosRecebe"), 1222,
                    QStringLiteral("Lock request time out period exceeded."));
    server.failWhen(QStringLiteral("insert into Encomendas_Fornecedores"), 1205,
                    QStringLiteral("Transaction (Process ID 53) was deadlocked on lock resources with another process "
                                   "and has been chosen as the deadlock victim. Rerun the transaction."),
                    13);
    Connection conn;
    // A command time-out of 30 seconds, so the 10-second bound below can only be met through the
    // lock wait.
    ASSERT_NO_THROW(conn.open(stubLogin(server.port(), 30)));

    // A lock wait set: the statement waits in slices, the caller's events
    // running between them, and gives up after the lock wait, not the
    // command time-out.
    int calls = 0;
    // A lock wait of 400 ms. The callback counts how often the caller's events were run between
    // slices.
    conn.setLockWait(400, [&] { ++calls; });
    QElapsedTimer timer;
    timer.start();
    const DatabaseError locked = zp::test::errorOf([&] {
        conn.execute(QStringLiteral("update FicheirosRecebe set Estado = ? where NumRegisto = ?"), {1, 2});
    });
    EXPECT_LT(timer.elapsed(), 10000);
    EXPECT_TRUE(isTimeOut(locked)) << locked.sqlState().toStdString();
    EXPECT_EQ(locked.nativeError(), 1222);
    EXPECT_GE(calls, 1);
    // At least two requests: the statement was sent again after a slice ran out.
    EXPECT_GE(requestsWith(server, QStringLiteral("update FicheirosRecebe")).size(), 2); // tried again
    EXPECT_FALSE(requestsWith(server, QStringLiteral("SET LOCK_TIMEOUT 50")).isEmpty()); // the slice
    EXPECT_TRUE(locked.description().startsWith(errors::description(errors::DatabaseCondition::Busy)))
        << locked.description().toStdString();

    // A deadlock's victim was rolled back by the server: read as busy at
    // once, never tried again.
    calls = 0;
    // The Transaction lives inside the lambda, so when the insert throws, commit is never reached
    // and the destructor runs during unwinding.
    const DatabaseError deadlock = zp::test::errorOf([&] {
        Transaction t(conn);
        conn.execute(QStringLiteral("insert into Encomendas_Fornecedores (Numero) values (?)"), {7});
        t.commit();
    });
    EXPECT_TRUE(isTimeOut(deadlock)) << deadlock.sqlState().toStdString();
    EXPECT_EQ(deadlock.nativeError(), 1205);
    // No calls and one insert: a deadlock is neither waited on in slices nor retried.
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(requestsWith(server, QStringLiteral("insert into Encomendas_Fornecedores")).size(), 1);
    EXPECT_TRUE(deadlock.description().startsWith(errors::description(errors::DatabaseCondition::Busy)))
        << deadlock.description().toStdString();

    // Without a lock wait the command time-out bounds the server's wait.
    conn.setLockWait(0);
    // With no lock wait, the 30-second command time-out goes to the server as 30000 ms.
    EXPECT_FALSE(requestsWith(server, QStringLiteral("SET LOCK_TIMEOUT 30000")).isEmpty());
    conn.close();
}

// Each null is bound with the type its QVariant carries. A null with no type, or a nullptr, is
// bound the way a QString null is.
TEST(SqlServerNulls, ANullGoesWithItsValuesTypeAndAnUntypedOneAsText) {
    // A null as VARBINARY is refused by date, datetime2, float and text
    // columns; a text null is taken by all but binary ones.
    const struct {
        const char *what;
        QVariant value;
        int tdsType;
    } cases[] = {
        {"date", QVariant(QMetaType::fromType<QDate>()), 0x28},
        {"date and time", QVariant(QMetaType::fromType<QDateTime>()), 0x2a},
        {"double", QVariant(QMetaType::fromType<double>()), 0x6d},
        {"int", QVariant(QMetaType::fromType<int>()), 0x26},
        {"text", QVariant(QMetaType::fromType<QString>()), 0xa7},
        {"no type", QVariant(), 0xa7},
        {"nullptr", QVariant::fromValue(nullptr), 0xa7},
    };
    FakeTdsServer server(FakeTdsServer::Logins::Accepted);
    ASSERT_NE(server.port(), 0);
    Connection conn;
    ASSERT_NO_THROW(conn.open(stubLogin(server.port())));
    QVariantList values;
    QStringList marks;
    for (const auto &c : cases) {
        values << c.value;
        marks << QStringLiteral("?");
    }
    // All seven nulls go in one insert, so the parameters follow the cases' order.
    conn.execute(QStringLiteral("insert into Tipos values (%1)").arg(marks.join(u',')), values);
    conn.close();

    const auto inserts = requestsWith(server, QStringLiteral("insert into Tipos"));
    ASSERT_EQ(inserts.size(), 1);
    const QList<FakeTdsServer::Param> &params = inserts[0].params;
    const qsizetype count = qsizetype(std::size(cases));
    ASSERT_GE(params.size(), count);
    for (qsizetype i = 0; i < count; ++i) {
        SCOPED_TRACE(cases[i].what);
        // The last seven parameters are the cases' own; counting from the end allows for any
        // parameters recorded before them.
        const FakeTdsServer::Param &p = params[params.size() - count + i];
        EXPECT_TRUE(p.isNull);
        EXPECT_EQ(p.type, cases[i].tdsType);
    }
}

// After a deadlock inside a Transaction, the connection must refuse every later statement and the
// commit itself, rather than run them outside the transaction the server already ended.
TEST(SqlServerTransactions, ATransactionTheServerEndedIsNeverTakenForAnOpenOne) {
    FakeTdsServer server(FakeTdsServer::Logins::Accepted);
    ASSERT_NE(server.port(), 0);
    server.failWhen(QStringLiteral("insert into Encomendas_Fornecedores"), 1205,
                    QStringLiteral("Transaction (Process ID 53) was deadlocked on lock resources with another process "
                                   "and has been chosen as the deadlock victim. Rerun the transaction."),
                    13, 1);
    Connection conn;
    ASSERT_NO_THROW(conn.open(stubLogin(server.port())));
    {
        Transaction t(conn);
        markReceived(conn, 1);
        const DatabaseError deadlock = zp::test::errorOf(
            [&] { conn.execute(QStringLiteral("insert into Encomendas_Fornecedores (Numero) values (?)"), {7}); });
        EXPECT_EQ(deadlock.nativeError(), 1205);
        // The server rolled it back: nothing more of it may run, to commit on its own.
        const DatabaseError after = zp::test::errorOf(
            [&] { conn.execute(QStringLiteral("insert into ControladorFicheiros (Ficheiro) values (?)"), {1}); });
        EXPECT_TRUE(isTimeOut(after));
        EXPECT_EQ(after.nativeError(), 1205);
        EXPECT_TRUE(requestsWith(server, QStringLiteral("insert into ControladorFicheiros")).isEmpty());
        // The commit reports the same 1205.
        EXPECT_EQ(zp::test::errorOf([&] { t.commit(); }).nativeError(), 1205);
    }
    // Leaving the scope leaves no transaction on the connection.
    EXPECT_FALSE(conn.inTransaction());
    {
        // The next transaction begins on the server before its first statement.
        Transaction t(conn);
        conn.execute(QStringLiteral("update Mensagens set Estado = ? where NumRegisto = ?"), {2, 3});
        EXPECT_NO_THROW(t.commit());
    }
    const auto next = requestsWith(server, QStringLiteral("update Mensagens"));
    ASSERT_EQ(next.size(), 1);
    // The update was seen inside a transaction, so the begin reached the server before it.
    EXPECT_TRUE(next[0].inTransaction);
    const auto first = requestsWith(server, QStringLiteral("update FicheirosRecebe"));
    ASSERT_EQ(first.size(), 1);
    EXPECT_TRUE(first[0].inTransaction);
    conn.close();
}

// When the rollback of an uncommitted Transaction fails as a reset link, the connection logs in
// again and reapplies its settings.
TEST(SqlServerTransactions, ARollbackThatFailsOpensTheConnectionAgain) {
    FakeTdsServer server(FakeTdsServer::Logins::Accepted);
    ASSERT_NE(server.port(), 0);
    failRollbacks(server, 1);
    Connection conn;
    ASSERT_NO_THROW(conn.open(stubLogin(server.port())));
    // A lock wait of 300 ms, which must survive the new session.
    conn.setLockWait(300);
    {
        // This Transaction goes out of scope uncommitted, and the rollback it sends fails once.
        Transaction t(conn);
        markReceived(conn, 1);
    }
    // A new session, with its settings, takes the connection's next statements.
    EXPECT_TRUE(conn.isOpen());
    EXPECT_EQ(conn.lockWait(), 300);
    conn.execute(QStringLiteral("update Mensagens set Estado = ? where NumRegisto = ?"), {2, 3});
    conn.close();
    const QList<FakeTdsServer::Request> requests = server.requests();
    // Connection 2 is the new session; it gets SET TEXTSIZE, as a first open does, and the next
    // update.
    EXPECT_GE(firstIndexOf(requests, QStringLiteral("SET TEXTSIZE"), 2), 0);
    EXPECT_GE(firstIndexOf(requests, QStringLiteral("update Mensagens"), 2), 0);
}

// The first three reads return two rows and then fail with 1222; after that the stub answers
// "completa". That makes four requests, and only the last attempt's row reaches the caller.
TEST(SqlServerBusy, AReadThatMeetsALockAfterItsFirstRowsWaitsAndReturnsTheRowsOnce) {
    FakeTdsServer server(FakeTdsServer::Logins::Accepted);
    ASSERT_NE(server.port(), 0);
    const QString query = QStringLiteral("select Conteudo from FicheirosRecebe where Processada = ?");
    server.rowsThenFailWhen(QStringLiteral("from FicheirosRecebe"), {"primeira", "segunda"}, 1222,
                            QStringLiteral("Lock request time out period exceeded."), 3);
    server.answerTextWhen(QStringLiteral("from FicheirosRecebe"), "completa");
    Connection conn;
    ASSERT_NO_THROW(conn.open(stubLogin(server.port(), 30)));
    int calls = 0;
    // A 5000 ms lock wait leaves room for the three failed attempts. Each failure runs the
    // callback at least once.
    conn.setLockWait(5000, [&] { ++calls; });
    Reader reader = conn.query(query, {QStringLiteral("N")});
    QStringList rows;
    while (reader.next())
        rows << reader.value(0).toString();
    // The rows read before each failure are not handed out again, so the caller sees one row.
    EXPECT_EQ(rows, QStringList{QStringLiteral("completa")});
    EXPECT_EQ(requestsWith(server, QStringLiteral("from FicheirosRecebe")).size(), 4);
    EXPECT_GE(calls, 3);
    conn.close();
}

// A text refused before binding must not spoil the session, either outside a transaction or inside
// one.
TEST(SqlServerText, ATextOutsideTheCodePageIsRefusedAndTheConnectionGoesOn) {
    FakeTdsServer server(FakeTdsServer::Logins::Accepted);
    ASSERT_NE(server.port(), 0);
    Connection conn;
    ASSERT_NO_THROW(conn.open(stubLogin(server.port())));
    const DatabaseError refused = zp::test::errorOf([&] {
        conn.execute(QStringLiteral("update EquivalenciasClientes set NomeBVX = ? where CodigoBVX = ?"),
                     {QStringLiteral("Łódź"), QStringLiteral("0001")});
    });
    EXPECT_TRUE(refused.description().startsWith(QStringLiteral("O texto tem caracteres que a base de dados não "
                                                                "pode guardar")))
        << refused.description().toStdString();
    // Refused here, before the driver binds it (the driver's own refusal
    // would come with its state, and spoil the session).
    EXPECT_EQ(refused.sqlState(), QStringLiteral("22018"));
    // Outside a transaction and inside one, the next statements work.
    EXPECT_NO_THROW(conn.execute(QStringLiteral("update Mensagens set Estado = ? where NumRegisto = ?"), {2, 3}));
    {
        // The refused text throws inside the Transaction, which then ends uncommitted. The
        // statement after the block must still work.
        Transaction t(conn);
        EXPECT_THROW(conn.execute(QStringLiteral("update EquivalenciasClientes set NomeBVX = ? where CodigoBVX = ?"),
                                  {QStringLiteral("ł"), QStringLiteral("0002")}),
                     DatabaseError);
    }
    EXPECT_NO_THROW(conn.execute(QStringLiteral("update Pessoas set Estado = ? where NumRegisto = ?"), {2, 3}));
    conn.close();
    // One request each: nothing was retried, and no extra session was needed.
    EXPECT_EQ(requestsWith(server, QStringLiteral("update Mensagens")).size(), 1);
    EXPECT_EQ(requestsWith(server, QStringLiteral("update Pessoas")).size(), 1);
}

// A dropped link reads as ConnectionFailed with the Unreachable description, and the next
// statement runs on connection 2.
TEST(SqlServerLost, AServerThatDropsTheConnectionReadsAsLostAndTheNextStatementOpensAgain) {
    FakeTdsServer server(FakeTdsServer::Logins::Accepted);
    ASSERT_NE(server.port(), 0);
    server.dropWhen(QStringLiteral("update FicheirosRecebe"));
    Connection conn;
    ASSERT_NO_THROW(conn.open(stubLogin(server.port())));
    const DatabaseError lost = zp::test::errorOf([&] { markReceived(conn, 1); });
    EXPECT_EQ(lost.number(), errnum::ConnectionFailed);
    EXPECT_TRUE(lost.description().startsWith(errors::description(errors::DatabaseCondition::Unreachable)))
        << lost.description().toStdString();
    EXPECT_NO_THROW(conn.execute(QStringLiteral("update Mensagens set Estado = ? where NumRegisto = ?"), {2, 3}));
    conn.close();
    const QList<FakeTdsServer::Request> requests = server.requests();
    EXPECT_GE(firstIndexOf(requests, QStringLiteral("update Mensagens"), 2), 0);
}

// The stub itself is checked here: its affected-row count, and its handling of the driver's own
// transaction requests.
TEST(SqlServerStub, KeepsATransactionPerConnectionAndCountsRowsAsTheServerDoes) {
    FakeTdsServer server(FakeTdsServer::Logins::Accepted);
    ASSERT_NE(server.port(), 0);
    // The stub reports three affected rows, and execute returns that count.
    server.affectWhen(QStringLiteral("update Contagem"), 3);
    server.failWhen(QStringLiteral("insert into Encomendas"), 1205,
                    QStringLiteral("Transaction (Process ID 53) was deadlocked on lock resources with another process "
                                   "and has been chosen as the deadlock victim. Rerun the transaction."),
                    13);
    {
        Connection conn;
        ASSERT_NO_THROW(conn.open(stubLogin(server.port())));
        EXPECT_EQ(conn.execute(QStringLiteral("update Contagem set N = ? where K = ?"), {1, 2}), 3);
        conn.close();
    }
    // The driver's own transactions (the transaction manager's requests): the
    // deadlock's victim is rolled back by the server, so the rollback that
    // follows finds none (3903).
    const QString name = QStringLiteral("zp-stub-own-transactions");
    {
        // QODBC is used directly, without Connection, so the transactions are the driver's own
        // requests rather than statements.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), name);
        db.setDatabaseName(odbcConnectionString(stubLogin(server.port())));
        ASSERT_TRUE(db.open()) << db.lastError().text().toStdString();
        ASSERT_TRUE(db.transaction());
        QSqlQuery q(db);
        EXPECT_FALSE(q.exec(QStringLiteral("insert into Encomendas values (1)")));
        // The rollback fails because the server already rolled the transaction back when it chose
        // the deadlock victim.
        EXPECT_FALSE(db.rollback());
        EXPECT_TRUE(
            db.lastError().text().contains(QStringLiteral("ROLLBACK TRANSACTION request has no"), Qt::CaseInsensitive))
            << db.lastError().text().toStdString();
        // The query is released and the database closed before removeDatabase, which Qt expects
        // for a connection name no longer in use.
        q = QSqlQuery();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    int managerRequests = 0;
    for (const FakeTdsServer::Request &r : server.requests())
        managerRequests += r.connection == 2 && r.type == 0x0e ? 1 : 0;
    EXPECT_GE(managerRequests, 2); // begin, rollback
    const auto inserts = requestsWith(server, QStringLiteral("insert into Encomendas"), 2);
    ASSERT_EQ(inserts.size(), 1);
    EXPECT_TRUE(inserts[0].inTransaction);
}

// Each case spoils a pooled session in one way; the next Connection must still see only its own
// transaction.
TEST(SqlServerPooling, ASessionHandedBackByThePoolIsCleanedBeforeItIsUsed) {
    // unixODBC's pool hands the next open the same server session, with no
    // new login and whatever it held: the next Transaction commits its own
    // writes at @@TRANCOUNT 1 and leaves none open.
    DriverSettings pooling(
        QStringLiteral("[ODBC]\nPooling=Yes\n\n[FreeTDS]\nDriver=%1\nCPTimeout=60\n").arg(kFreeTdsLibrary).toUtf8());
    // A write, then a text outside the code page, in one transaction.
    const auto refusedText = [](FakeTdsServer &, Connection &conn) {
        Transaction t(conn);
        markReceived(conn, 1);
        writeNameOutsideTheCodePage(conn);
    };
    const struct {
        const char *what;
        bool codePageKnown;
        std::function<void(FakeTdsServer &, Connection &)> spoil;
    } cases[] = {
        {"a rollback that failed", true,
         [](FakeTdsServer &server, Connection &conn) {
             // The Transaction ends uncommitted, and its rollback fails once.
             failRollbacks(server, 1);
             Transaction t(conn);
             markReceived(conn, 1);
         }},
        {"a text the driver could not convert", false, refusedText},
        {"a text refused before it was bound", true, refusedText},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        FakeTdsServer server(FakeTdsServer::Logins::Accepted);
        ASSERT_NE(server.port(), 0);
        // The driver, not the program, then deals with the text, so the refusal comes from the
        // driver.
        if (!c.codePageKnown)
            server.codePageUnknown();
        {
            Connection conn;
            ASSERT_NO_THROW(conn.open(stubLogin(server.port())));
            // Leaving the scope destroys conn, which hands its session back to the pool.
            c.spoil(server, conn);
        }
        // This open may get the spoiled session back from the pool, without a new login.
        Connection next;
        ASSERT_NO_THROW(next.open(stubLogin(server.port())));
        {
            Transaction t(next);
            next.execute(QStringLiteral("update Mensagens set Estado = ? where NumRegisto = ?"), {2, 3});
            ASSERT_NO_THROW(t.commit());
        }
        const auto writes = requestsWith(server, QStringLiteral("update Mensagens"));
        ASSERT_EQ(writes.size(), 1);
        // A trancount of 1 at the write means only the Transaction's own begin was open; 0
        // afterwards means nothing was left open.
        EXPECT_EQ(writes[0].trancount, 1);
        EXPECT_EQ(server.trancount(writes[0].connection), 0);
        next.close();
    }
    // The pool was in use: a session was handed back without a new login.
    FakeTdsServer server(FakeTdsServer::Logins::Accepted);
    ASSERT_NE(server.port(), 0);
    for (int i = 0; i < 2; ++i) {
        Connection conn;
        ASSERT_NO_THROW(conn.open(stubLogin(server.port())));
        conn.execute(QStringLiteral("update Mensagens set Estado = ? where NumRegisto = ?"), {2, 3});
    }
    EXPECT_EQ(server.connections(), 1);
}

namespace {

// Waits until check holds or about ten seconds passed; whether it holds.
bool eventually(const std::function<bool()> &check) {
    // The condition is polled every 20 ms for up to ten seconds, then checked once more, so a
    // condition met at the deadline still counts.
    QElapsedTimer timer;
    timer.start();
    while (!check() && timer.elapsed() < 10000)
        QThread::msleep(20);
    return check();
}

} // namespace

TEST(SqlServerPooling, ASpoiledSessionEndsAtTheServerInsteadOfStayingInThePool) {
    // Sessions stay in the pool a minute: only the program's own doing ends
    // one within the test.
    DriverSettings pooling(
        QStringLiteral("[ODBC]\nPooling=Yes\n\n[FreeTDS]\nDriver=%1\nCPTimeout=60\n").arg(kFreeTdsLibrary).toUtf8());
    const QString write = QStringLiteral("update FicheirosRecebe set Processada = 'S' where NumRegisto = ?");
    const struct {
        const char *what;
        std::function<void(FakeTdsServer &)> arrange;
        std::function<void(Connection &)> spoil; // inside a transaction, after a write
    } cases[] = {
        {"a text the driver could not convert", [](FakeTdsServer &server) { server.codePageUnknown(); },
         [](Connection &conn) { writeNameOutsideTheCodePage(conn); }},
        {"a rollback that failed", [](FakeTdsServer &server) { failRollbacks(server, 1); }, [](Connection &) {}},
        {"a transaction the server did not say it still held",
         [](FakeTdsServer &server) {
             // The insert fails with 547 and the next @@TRANCOUNT question fails as a reset, so
             // the program cannot learn whether the transaction is still held.
             server.failWhen(QStringLiteral("insert into Encomendas_Fornecedores"), 547,
                             QStringLiteral("The INSERT statement conflicted with the FOREIGN KEY constraint."), 16, 1);
             server.failWhenWhole(QStringLiteral("SELECT @@TRANCOUNT"), 10054,
                                  QStringLiteral("The connection was reset."), 1);
         },
         [](Connection &conn) {
             EXPECT_THROW(conn.execute(QStringLiteral("insert into Encomendas_Fornecedores (Numero) values (?)"), {7}),
                          DatabaseError);
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        FakeTdsServer server(FakeTdsServer::Logins::Accepted);
        ASSERT_NE(server.port(), 0);
        c.arrange(server);
        {
            Connection conn;
            ASSERT_NO_THROW(conn.open(stubLogin(server.port())));
            Transaction t(conn);
            conn.execute(write, {1});
            c.spoil(conn);
        }
        // The session that held the transaction and its locks ended: the
        // server rolled it back.
        EXPECT_TRUE(eventually([&] { return !server.isOpen(1); }));
        EXPECT_EQ(server.trancount(1), 0);
        // Opens a second apart each find a clean session.
        for (int i = 0; i < 2; ++i) {
            QThread::msleep(1100);
            Connection next;
            ASSERT_NO_THROW(next.open(stubLogin(server.port())));
            Transaction t(next);
            next.execute(QStringLiteral("update Mensagens set Estado = ? where NumRegisto = ?"), {2, i});
            ASSERT_NO_THROW(t.commit());
        }
        const auto writes = requestsWith(server, QStringLiteral("update Mensagens"));
        ASSERT_EQ(writes.size(), 2);
        for (const FakeTdsServer::Request &w : writes) {
            // Neither write may run on connection 1, and each must find only its own transaction
            // open.
            EXPECT_NE(w.connection, 1);
            EXPECT_EQ(w.trancount, 1);
        }
        // At most one session stays open at the end: the healthy one the pool keeps.
        EXPECT_LE(server.sessionsOpen(), 1);
    }
    // Healthy sessions are still pooled: two opens, one login.
    FakeTdsServer server(FakeTdsServer::Logins::Accepted);
    ASSERT_NE(server.port(), 0);
    for (int i = 0; i < 2; ++i) {
        Connection conn;
        ASSERT_NO_THROW(conn.open(stubLogin(server.port())));
        conn.execute(QStringLiteral("update Mensagens set Estado = ? where NumRegisto = ?"), {2, 3});
    }
    EXPECT_EQ(server.connections(), 1);
}

TEST(SqlServerPooling, FailuresInARowLeaveNoMoreSessionsAtTheServerThanInUse) {
    DriverSettings pooling(
        QStringLiteral("[ODBC]\nPooling=Yes\n\n[FreeTDS]\nDriver=%1\nCPTimeout=120\n").arg(kFreeTdsLibrary).toUtf8());
    // Eight failures in a row; in the first case failRollbacks arms exactly that many.
    constexpr int kFailures = 8;
    const struct {
        const char *what;
        std::function<void(FakeTdsServer &)> arrange;
        std::function<void(Connection &, int)> fail;
    } cases[] = {
        {"rollbacks that failed", [](FakeTdsServer &server) { failRollbacks(server, kFailures); },
         [](Connection &conn, int i) {
             Transaction t(conn);
             markReceived(conn, i);
         }},
        {"texts the driver could not convert", [](FakeTdsServer &server) { server.codePageUnknown(); },
         [](Connection &conn, int i) {
             Transaction t(conn);
             markReceived(conn, i);
             writeNameOutsideTheCodePage(conn);
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        FakeTdsServer server(FakeTdsServer::Logins::Accepted);
        ASSERT_NE(server.port(), 0);
        c.arrange(server);
        Connection conn;
        ASSERT_NO_THROW(conn.open(stubLogin(server.port())));
        // The worker is opened and destroyed in each iteration, so a second session is in use
        // while conn fails.
        for (int i = 0; i < kFailures; ++i) {
            // A second connection in use alongside (the worker's).
            Connection worker;
            ASSERT_NO_THROW(worker.open(stubLogin(server.port())));
            c.fail(conn, i);
        }
        conn.execute(QStringLiteral("update Mensagens set Estado = ? where NumRegisto = ?"), {2, 3});
        // Two in use at most, and at most one more the pool keeps.
        EXPECT_TRUE(eventually([&] { return server.sessionsOpen() <= 3; })) << server.sessionsOpen();
        // Every session still open must hold no transaction.
        for (int connection = 1; connection <= server.connections(); ++connection) {
            if (server.isOpen(connection)) {
                EXPECT_EQ(server.trancount(connection), 0) << connection;
            }
        }
        conn.close();
    }
}

// After a failure inside a Transaction, the server is asked once whether it still holds the
// transaction. Errors 245 and 3609 are expected to end it and 547 is not.
TEST(SqlServerTransactions, AFailureInsideATransactionAsksTheServerWhetherItStillHoldsIt) {
    const struct {
        const char *what;
        int error;
        bool ends;
    } cases[] = {
        {"a batch-aborting conversion error", 245, true},
        {"a trigger that rolled back", 3609, true},
        {"a statement's own error", 547, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        FakeTdsServer server(FakeTdsServer::Logins::Accepted);
        ASSERT_NE(server.port(), 0);
        server.failWhen(QStringLiteral("insert into Encomendas_Fornecedores"), c.error,
                        QStringLiteral("The statement failed."), 16, 1);
        Connection conn;
        ASSERT_NO_THROW(conn.open(stubLogin(server.port())));
        {
            Transaction t(conn);
            markReceived(conn, 1);
            EXPECT_EQ(zp::test::errorOf([&] {
                          conn.execute(QStringLiteral("insert into Encomendas_Fornecedores (Numero) values (?)"), {7});
                      }).nativeError(),
                      c.error);
            const auto next = [&] {
                conn.execute(QStringLiteral("insert into ControladorFicheiros (Ficheiro) values (?)"), {1});
                t.commit();
            };
            // When the transaction ended, the next statement and the commit fail with the same
            // number. When it did not, both run inside the transaction.
            if (c.ends) {
                // Nothing more reaches the server, to commit on its own.
                EXPECT_EQ(zp::test::errorOf(next).nativeError(), c.error);
                EXPECT_TRUE(requestsWith(server, QStringLiteral("insert into ControladorFicheiros")).isEmpty());
            } else {
                EXPECT_NO_THROW(next());
                const auto after = requestsWith(server, QStringLiteral("insert into ControladorFicheiros"));
                ASSERT_EQ(after.size(), 1);
                EXPECT_TRUE(after[0].inTransaction);
            }
        }
        // One question to the server, for the one failure.
        EXPECT_EQ(requestsWith(server, QStringLiteral("SELECT @@TRANCOUNT")).size(), 1);
        // After the scope the server holds no transaction: it was either rolled back or committed.
        EXPECT_EQ(server.trancount(1), 0);
        // The next transaction goes on the same session.
        {
            Transaction t(conn);
            conn.execute(QStringLiteral("update Mensagens set Estado = ? where NumRegisto = ?"), {2, 3});
            EXPECT_NO_THROW(t.commit());
        }
        const auto writes = requestsWith(server, QStringLiteral("update Mensagens"));
        ASSERT_EQ(writes.size(), 1);
        // A trancount of 1 on the same session means the earlier transaction left nothing behind.
        EXPECT_EQ(writes[0].trancount, 1);
        conn.close();
    }
}

TEST(SqlServerLost, AQuestionAboutTheTransactionThatGetsNoAnswerReadsAsLostWithinItsOwnTimeOut) {
    const struct {
        const char *what;
        std::function<void(FakeTdsServer &)> arrange;
    } cases[] = {
        {"the connection gone at the question",
         [](FakeTdsServer &server) { server.dropWhen(QStringLiteral("SELECT @@TRANCOUNT")); }},
        {"a host gone quiet at the question",
         [](FakeTdsServer &server) { server.silentWhenWhole(QStringLiteral("SELECT @@TRANCOUNT")); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        FakeTdsServer server(FakeTdsServer::Logins::Accepted);
        ASSERT_NE(server.port(), 0);
        server.failWhen(QStringLiteral("insert into Encomendas_Fornecedores"), 547,
                        QStringLiteral("The INSERT statement conflicted with the FOREIGN KEY constraint."), 16, 1);
        c.arrange(server);
        Connection conn;
        // A command time-out far longer than the question's own.
        ASSERT_NO_THROW(conn.open(stubLogin(server.port(), 60)));
        {
            Transaction t(conn);
            markReceived(conn, 1);
            QElapsedTimer timer;
            timer.start();
            EXPECT_EQ(zp::test::errorOf([&] {
                          conn.execute(QStringLiteral("insert into Encomendas_Fornecedores (Numero) values (?)"), {7});
                      }).nativeError(),
                      547);
            // Thirty seconds against a 60-second command time-out: only the question's shorter
            // time-out meets this bound.
            EXPECT_LT(timer.elapsed(), 30000);
            // The next statement and the commit say the connection was lost.
            for (const DatabaseError &e :
                 {zp::test::errorOf([&] {
                      conn.execute(QStringLiteral("insert into ControladorFicheiros (Ficheiro) values (?)"), {1});
                  }),
                  zp::test::errorOf([&] { t.commit(); })}) {
                // Both calls fail as 08S01 with the Unreachable text, rather than as the insert's
                // 547.
                EXPECT_EQ(e.sqlState(), QStringLiteral("08S01")) << e.description().toStdString();
                EXPECT_TRUE(e.description().startsWith(errors::description(errors::DatabaseCondition::Unreachable)))
                    << e.description().toStdString();
            }
        }
        EXPECT_TRUE(requestsWith(server, QStringLiteral("insert into ControladorFicheiros")).isEmpty());
        // The next transaction runs on a new session.
        {
            Transaction t(conn);
            conn.execute(QStringLiteral("update Mensagens set Estado = ? where NumRegisto = ?"), {2, 3});
            EXPECT_NO_THROW(t.commit());
        }
        const auto writes = requestsWith(server, QStringLiteral("update Mensagens"));
        ASSERT_EQ(writes.size(), 1);
        // The next transaction must run on a session other than connection 1.
        EXPECT_NE(writes[0].connection, 1);
        conn.close();
    }
}

TEST(SqlServerTransactions, ACommitThatDidNotEndTheTransactionIsAFailedCommit) {
    // The commit is sent together with a check that raises an error if a transaction is still
    // open. A RAISERROR given message text reports 50000, the number in the second case.
    const QString commit =
        QStringLiteral("COMMIT TRANSACTION; IF @@TRANCOUNT > 0 RAISERROR('COMMIT TRANSACTION left a transaction "
                       "open', 16, 1)");
    const struct {
        const char *what;
        int error;
        const char *message;
    } cases[] = {
        {"none open (3902)", 3902, "The COMMIT TRANSACTION request has no corresponding BEGIN TRANSACTION."},
        {"one left open", 50000, "COMMIT TRANSACTION left a transaction open"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        FakeTdsServer server(FakeTdsServer::Logins::Accepted);
        ASSERT_NE(server.port(), 0);
        // Only this exact commit text fails, once.
        server.failWhenWhole(commit, c.error, QString::fromUtf8(c.message), 1);
        Connection conn;
        ASSERT_NO_THROW(conn.open(stubLogin(server.port())));
        DatabaseError failed = zp::test::errorOf([&] {
            Transaction t(conn);
            conn.execute(QStringLiteral("update Mensagens set Estado = ? where NumRegisto = ?"), {2, 3});
            t.commit();
        });
        EXPECT_EQ(failed.nativeError(), c.error);
        // Both cases read as state 25000 with the Portuguese "not committed" text, and leave
        // neither the connection nor the server in a transaction.
        EXPECT_EQ(failed.sqlState(), QStringLiteral("25000"));
        EXPECT_TRUE(failed.description().startsWith(QStringLiteral("A transacção não foi confirmada")))
            << failed.description().toStdString();
        EXPECT_FALSE(conn.inTransaction());
        EXPECT_EQ(server.trancount(1), 0);
        conn.close();
    }
}

TEST(SqlServerLost, AConnectionLostAtABeginASettingOrACommitIsOpenedAgain) {
    const struct {
        const char *what;
        const char *needle;
        std::function<void(Connection &)> meet;
    } cases[] = {
        {"at a begin", "BEGIN TRANSACTION", [](Connection &conn) { Transaction t(conn); }},
        {"at a setting", "SET LOCK_TIMEOUT 50", [](Connection &conn) { conn.setLockWait(500); }},
        {"at a commit", "COMMIT TRANSACTION",
         [](Connection &conn) {
             Transaction t(conn);
             markReceived(conn, 1);
             t.commit();
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        FakeTdsServer server(FakeTdsServer::Logins::Accepted);
        ASSERT_NE(server.port(), 0);
        server.dropWhen(QString::fromLatin1(c.needle));
        Connection conn;
        ASSERT_NO_THROW(conn.open(stubLogin(server.port(), 7)));
        const DatabaseError lost = zp::test::errorOf([&] { c.meet(conn); });
        EXPECT_EQ(lost.sqlState(), QStringLiteral("08S01")) << lost.description().toStdString();
        // The next statement on the object runs, on a new session.
        EXPECT_NO_THROW(conn.execute(QStringLiteral("update Mensagens set Estado = ? where NumRegisto = ?"), {2, 3}));
        const auto writes = requestsWith(server, QStringLiteral("update Mensagens"));
        ASSERT_EQ(writes.size(), 1);
        // The next statement goes on connection 2, a new session.
        EXPECT_EQ(writes[0].connection, 2);
        conn.close();
    }
}

// A link lost inside a transaction is left by a rollback or a close without trying to log in
// again.
TEST(SqlServerLost, AConnectionLostInsideATransactionIsLeftWithoutALoginWait) {
    const struct {
        const char *what;
        std::function<void(Connection &)> end;
    } cases[] = {
        {"the rollback", [](Connection &conn) { conn.rollback(); }},
        {"the close", [](Connection &conn) { conn.close(); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        FakeTdsServer server(FakeTdsServer::Logins::Accepted);
        ASSERT_NE(server.port(), 0);
        server.dropWhen(QStringLiteral("update FicheirosRecebe"));
        ConnectionOptions options = stubLogin(server.port());
        // A 30-second login time-out, so any new login would break the 5-second bound below.
        options.connectionTimeout = 30;
        Connection conn;
        ASSERT_NO_THROW(conn.open(options));
        conn.beginTransaction();
        EXPECT_THROW(
            conn.execute(QStringLiteral("update FicheirosRecebe set Processada = 'S' where NumRegisto = ?"), {1}),
            DatabaseError);
        // A login now would wait its whole time-out.
        server.stallLogins();
        QElapsedTimer timer;
        timer.start();
        EXPECT_NO_THROW(c.end(conn));
        EXPECT_LT(timer.elapsed(), 5000);
        EXPECT_FALSE(conn.inTransaction());
        // Still one connection: no new login was attempted.
        EXPECT_EQ(server.connections(), 1);
        conn.close();
    }
}

// A suite of its own: the driver manager reads where its settings are once
// in a process.
TEST(SqlServerDriverName, AFreeTdsDriverUnderAnyNameGetsTextsInUtf8) {
    FakeTdsServer server(FakeTdsServer::Logins::Accepted);
    ASSERT_NE(server.port(), 0);
    // A driver registered under a name, and a file, that do not tell it; the
    // string names another character set.
    zp::test::TempFolder library;
    // A link under an unrelated name pointing to the FreeTDS library.
    const QString file = library.file(QStringLiteral("libligacao.so"));
    ASSERT_TRUE(QFile::link(kFreeTdsLibrary, file));
    // The driver is registered as "Ligacao", a name that does not mention FreeTDS.
    DriverSettings drivers(QStringLiteral("[Ligacao]\nDriver=%1\n").arg(file).toUtf8());
    ConnectionOptions o = stubLogin(server.port());
    o.server = QStringLiteral("odbc:Driver=Ligacao;Server=127.0.0.1;Port=%1;Database=Brelvix;TDS_Version=7.3;"
                              "ClientCharset=ISO-8859-1")
                   .arg(server.port());
    Connection conn;
    ASSERT_NO_THROW(conn.open(o));
    conn.execute(QStringLiteral("update ClientesBVX set Descricao = ? where Codigo = ?"),
                 {QStringLiteral("ção"), QStringLiteral("0001")});
    conn.close();
    const auto updates = requestsWith(server, QStringLiteral("update ClientesBVX"));
    ASSERT_EQ(updates.size(), 1);
    ASSERT_GE(updates[0].params.size(), 2);
    // The text still leaves as the three code 1252 bytes, as it does under the driver's usual
    // name.
    EXPECT_EQ(updates[0].params[updates[0].params.size() - 2].value.toHex(), QByteArray("e7e36f"));
}
