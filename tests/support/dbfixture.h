#pragma once
// A temporary SQLite database file for data-layer tests, reached directly
// ("sqlite:PATH") or through the SQLite ODBC driver
// ("odbc:Driver=SQLite3;Database=PATH").

#include "support/testsupport.h"

#include "common/data/mainmod.h"
#include "platform/db/connection.h"
#include "platform/ui/dialogs.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <atomic>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <vector>

namespace zp::test {

enum class DbPath { Sqlite, Odbc };

class TempDatabase {
public:
    explicit TempDatabase(DbPath path = DbPath::Sqlite);

    QString file() const;                  // the SQLite file
    QString serverName() const;            // "sqlite:<file>" or "odbc:Driver=SQLite3;Database=<file>"
    db::ConnectionOptions options() const; // server name and short time-outs
    const TempFolder &folder() const { return m_folder; }

    // A new open connection (throws db::DatabaseError on failure).
    db::Connection open() const;

    // Runs DDL or data statements in order on one connection (values bound).
    void run(const QStringList &statements) const;
    void exec(const QString &sql, const QVariantList &values = {}) const;
    QVariant scalar(const QString &sql, const QVariantList &values = {}) const;

private:
    TempFolder m_folder;
    DbPath m_path;
};

// Points the connection settings of MainMod at a database while alive and
// puts the previous settings back afterwards.
class ConnectionSettingsGuard {
public:
    explicit ConnectionSettingsGuard(const QString &server, const QString &login = QStringLiteral("tester"),
                                     const QString &password = QString(), const QString &mode = QStringLiteral("SQL"))
        : m_server(MainMod::strSQL_Servidor),
          m_login(MainMod::strSQL_Login),
          m_password(MainMod::strSQL_Password),
          m_mode(MainMod::strSQL_Autenticacao) {
        MainMod::strSQL_Servidor = server;
        MainMod::strSQL_Login = login;
        MainMod::strSQL_Password = password;
        MainMod::strSQL_Autenticacao = mode;
    }
    ~ConnectionSettingsGuard() {
        MainMod::strSQL_Servidor = m_server;
        MainMod::strSQL_Login = m_login;
        MainMod::strSQL_Password = m_password;
        MainMod::strSQL_Autenticacao = m_mode;
    }
    ConnectionSettingsGuard(const ConnectionSettingsGuard &) = delete;
    ConnectionSettingsGuard &operator=(const ConnectionSettingsGuard &) = delete;

private:
    QString m_server, m_login, m_password, m_mode;
};

// Answers every message box and dialog that the test did not script itself,
// and fails the test for it, so that an unexpected box never waits for a user.
class UnscriptedDialogs {
public:
    UnscriptedDialogs() = default;
    ~UnscriptedDialogs() {
        for (const ui::ShownBox &box : m_script.shown())
            ADD_FAILURE() << "unscripted box or dialog: " << box.title.toStdString() << " / " << box.text.toStdString();
    }
    UnscriptedDialogs(const UnscriptedDialogs &) = delete;
    UnscriptedDialogs &operator=(const UnscriptedDialogs &) = delete;

private:
    ui::DialogScript m_script;
};

// A fixture with a temporary database and the connection settings pointing
// at it ("sqlite:<file>").
class DbFixture : public ::testing::Test {
protected:
    UnscriptedDialogs unscripted;
    TempDatabase db;
    ConnectionSettingsGuard settings{db.serverName()};
};

// The same, run once directly and once through the ODBC driver.
class DbPathFixture : public ::testing::TestWithParam<DbPath> {
protected:
    UnscriptedDialogs unscripted;
    TempDatabase db{GetParam()};
    ConnectionSettingsGuard settings{db.serverName()};
};

// A loopback port speaking just enough TDS for the FreeTDS driver: it answers
// the pre-login, then either turns every login down the way SQL Server does
// for a wrong password (error 18456, "Login failed for user ..."), or accepts
// it (its collation SQL_Latin1_General_CP1_CI_AS, code page 1252) and answers
// every request with an empty result, except a request whose text holds
// "waitfor", which it never answers (a cancel is acknowledged), "NaoExiste"
// (error 208, invalid object name), "selec " (error 102, incorrect syntax), or
// a text given to failWhen, answerTextWhen, answerRowsWhen, rowsThenFailWhen or
// affectWhen.
// It records every batch and RPC. Each client is served on a thread of its
// own.
//
// As the server does, it keeps a transaction per connection: BEGIN TRAN,
// COMMIT, ROLLBACK and "IF @@TRANCOUNT > 0 ROLLBACK" batches and the
// transaction manager's begin, commit and rollback requests are answered
// with their environment changes; a commit or rollback with no transaction
// open fails with 3902 or 3903 (ending the statement, not the batch); a
// batch is read statement by statement, "IF @@TRANCOUNT > 0 ROLLBACK" and
// "IF @@TRANCOUNT > 0 RAISERROR('text', ...)" (error 50000) read against its
// count, and "SELECT @@TRANCOUNT" answered with it; an error that ends the
// transaction with XACT_ABORT off (a deadlock's 1205, conversion errors 241,
// 242, 245 and 8114, a trigger's rollback 3609) rolls the connection's
// transaction back, announced before the error. A connection the stub drops
// ends its transaction. The database's collation is SQL_Latin1_General_CP1_CI_AS
// (code page 1252) unless setCollation says otherwise; COLLATIONPROPERTY's
// code page is answered as a sql_variant and as an int inside CONVERT(int,
// ...), or with no row after codePageUnknown. The login is acknowledged with
// the TDS version the client asked for, up to speakAtMost's.
class FakeTdsServer {
public:
    // AcceptedThenSilent: the login is taken, and then no request is answered.
    enum class Logins { Rejected, Accepted, AcceptedThenSilent };
    explicit FakeTdsServer(Logins logins);
    ~FakeTdsServer();
    FakeTdsServer(const FakeTdsServer &) = delete;
    FakeTdsServer &operator=(const FakeTdsServer &) = delete;

    int port() const { return m_port; } // 0 when it could not listen
    // A login the stub takes (on 127.0.0.1), with short time-outs.
    static db::ConnectionOptions loginOptions(int port, int commandTimeout = 5);
    int loginsRejected() const { return m_rejected; }
    int requestsLeftUnanswered() const { return m_unanswered; }

    // What the last login carried, as the server reads it.
    struct Login {
        QString user, password, database;
        quint32 tdsVersion = 0; // as asked, e.g. 0x74000004 for 7.4
    };
    // The database's collation as the server sends it in its environment
    // change and column metadata: SQL_Latin1_General_CP1_CI_AS; a UTF-8 one
    // (Latin1_General_100_CI_AS_SC_UTF8, code page 65001) sent as it is; or
    // that one under the server's closest-collation compatibility, which
    // sends Latin1_General_100_CI_AS_SC (1252) and converts texts into it.
    enum class Collation { Latin1, Utf8, Utf8Closest };
    void setCollation(Collation collation) { m_collation = collation; }
    // The newest TDS version the stub acknowledges (0x730b0003: 7.3).
    void speakAtMost(quint32 version) { m_newestVersion = version; }
    Login lastLogin() const;

    // A parameter of an RPC: its name, TDS type byte and value bytes as sent
    // (without length prefixes; null: isNull).
    struct Param {
        QString name;
        int type = 0;
        QByteArray value;
        bool isNull = false;
    };
    // A request as it arrived: type 1 (SQL batch), 3 (RPC) or 14
    // (transaction manager); text is the batch's statement, or an RPC's
    // first text parameter (the statement of sp_executesql and its kin).
    struct Request {
        int connection = 0; // which client connection, counting from 1
        int type = 0;
        QString procedure; // RPC: its name, or "#<id>" for a numbered one
        QString text;
        QList<Param> params;
        QByteArray raw;
        bool inTransaction = false; // the connection had a transaction open when it arrived
        int trancount = 0;          // its @@TRANCOUNT then
    };
    QList<Request> requests() const;
    // The text of every batch and RPC, in order.
    QStringList statements() const;

    // A request whose text holds `needle` (ignoring case) is answered with
    // this error (severity 16 and above ends the statement); only the first
    // `times` such requests when times >= 0.
    void failWhen(const QString &needle, int number, const QString &message, int severity = 16, int times = -1);
    // The same for a request whose whole text (trimmed) is `text`.
    void failWhenWhole(const QString &text, int number, const QString &message, int times = -1);
    // The @@TRANCOUNT a client connection holds now (0 once it ended).
    int trancount(int connection) const;
    // How many client connections came (logins included).
    int connections() const { return m_connections; }
    // How many client connections are open now (a session a pool keeps
    // counts).
    int sessionsOpen() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return int(m_open.size());
    }
    // Whether client connection `connection` (counting from 1) is still open.
    bool isOpen(int connection) const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_openConnections.contains(connection);
    }
    // New connections get no answer to their pre-login: a login waits its
    // whole time-out.
    void stallLogins() { m_stallLogins = true; }
    // The code page query gets no row.
    void codePageUnknown() { m_codePageKnown = false; }
    // The first `times` requests whose text holds `needle` (every one when
    // times < 0) get the rows (one varchar(max) column, bytes of the code
    // page) and then the error, as a scan that meets a lock after its first
    // rows does.
    void rowsThenFailWhen(const QString &needle, const QList<QByteArray> &rows, int number, const QString &message,
                          int times = -1);
    // A request whose text holds `needle` is answered with these rows of
    // varchar(max) columns (bytes of the code page).
    void answerRowsWhen(const QString &needle, const QStringList &columns, const QList<QList<QByteArray>> &rows);
    // The first request whose text holds `needle` gets no answer: the
    // connection is closed, as by a server that went away.
    void dropWhen(const QString &needle);
    // The first request whose text is `text` (trimmed, ignoring case) gets
    // no answer, as by a host gone quiet (a cancel is acknowledged).
    void silentWhenWhole(const QString &text);
    // A request whose text holds `needle` reports `rows` rows affected (an
    // RPC in a DONEINPROC, as the server answers a procedure call).
    void affectWhen(const QString &needle, int rows);
    // A request whose text holds `needle` is answered with one row of one
    // varchar(max) column holding `value` (bytes of the code page). As SQL
    // Server does, a value longer than the connection's text size (4096
    // until a "set textsize") is cut.
    void answerTextWhen(const QString &needle, const QByteArray &value);

private:
    struct Reply {
        QString needle;
        int error = 0;
        int severity = 16;
        QString message;
        QList<QByteArray> rows; // sent before the error, if any
        int affected = -1;      // rows affected to report (>= 0)
        int times = -1;         // how many more requests it answers (< 0: all)
        QStringList columns;    // answerRowsWhen's
        QList<QList<QByteArray>> table;
        bool drop = false;   // dropWhen's
        bool whole = false;  // failWhenWhole's
        bool silent = false; // silentWhenWhole's
    };
    void setTrancount(int connection, int depth);
    static Reply reply(const QString &needle);
    void serve();
    void answer(int client, int connection);
    Logins m_logins;
    mutable std::mutex m_mutex;
    Login m_last;
    QList<Request> m_requests;
    QList<Reply> m_replies;
    int m_fd = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_rejected{0};
    std::atomic<int> m_unanswered{0};
    std::atomic<int> m_connections{0};
    std::atomic<bool> m_stallLogins{false};
    std::atomic<bool> m_codePageKnown{true};
    std::atomic<Collation> m_collation{Collation::Latin1};
    std::atomic<quint32> m_newestVersion{0x74000004};
    QMap<int, int> m_trancounts;
    QList<int> m_open;            // the client sockets not yet closed
    QList<int> m_openConnections; // and their numbers
    std::thread m_thread;
    std::vector<std::thread> m_clients;
};

class RejectingTdsServer : public FakeTdsServer {
public:
    RejectingTdsServer() : FakeTdsServer(Logins::Rejected) {}
};

inline std::string dbPathName(const ::testing::TestParamInfo<DbPath> &info) {
    return info.param == DbPath::Sqlite ? "Sqlite" : "Odbc";
}

// Runs fn and returns the db::DatabaseError it throws (a failure when none).
template <typename Fn>
db::DatabaseError errorOf(Fn fn) {
    try {
        fn();
    } catch (const db::DatabaseError &e) {
        return e;
    }
    ADD_FAILURE() << "no DatabaseError thrown";
    return db::DatabaseError(errors::OtherNumber(0), QString(), QString(), 0);
}

} // namespace zp::test
