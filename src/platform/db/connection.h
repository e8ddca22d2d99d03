#pragma once
// A small ADO-like layer over QtSql: one Connection per operation, forward-only
// readers over bound-parameter queries, commands returning the rows affected,
// and transactions.
//
// The server name picks the backend:
//   "sqlite:PATH"             an embedded SQLite file (QSQLITE, WAL journal,
//                             busy time-out = command time-out);
//   "odbc:CONNECTION-STRING"  any ODBC data source through QODBC ("DSN=name" or
//                             "Driver=...;..."); login and password, when given,
//                             are added brace-quoted; the SQLite ODBC driver
//                             gets a short "Timeout" unless the string or the
//                             data source sets one (see setLockWait);
//   anything else             an SQL Server host ("host", "host\instance",
//                             "host,port") through QODBC and the FreeTDS driver.
// The dialect is chosen from the database type the driver reports after the
// open, not from the name form.
//
// Every failure throws db::DatabaseError (a zp::Error) carrying the mapped
// error number (see errors.h). No text built here ever holds the password.

#include "platform/db/dialect.h"
#include "platform/db/errors.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <functional>
#include <memory>

namespace zp::db {

enum class Authentication { Sql, Windows };

struct ConnectionOptions {
    QString server; // backend and place, as above
    QString database = QStringLiteral("Brelvix");
    QString login;
    QString password; // kept in memory only, never logged
    Authentication authentication = Authentication::Sql;
    int connectionTimeout = 60; // seconds; 0 = no limit
    int commandTimeout = 120;   // seconds; 0 = no limit
};

// How the server name was read.
enum class Backend { Sqlite, Odbc, SqlServer };
Backend backendOf(const QString &server);

// The ODBC connection string we build for an options set (Odbc and SqlServer
// backends): every value brace-quoted, and the string ends with ";" (QODBC
// hands the driver the terminating NUL too, which FreeTDS would otherwise read
// into the last value). It holds the password: never log or show it.
QString odbcConnectionString(const ConnectionOptions &options);

// A value brace-quoted for an ODBC connection string: "{" + value + "}". The
// FreeTDS driver reads a braced value up to the first "}" followed by ";" and
// takes every character before it as it stands ("}}" is not halved), so a
// value holding "};" cannot be passed: see canQuoteForOdbc.
QString odbcQuote(const QString &value);

// False when the value holds "};", which would end a braced value early.
bool canQuoteForOdbc(const QString &value);

// The server name as it may be shown: a password written into an
// "odbc:" string (PWD=... or Password=...) is masked.
QString displayServerName(const QString &server);

// The server name without the PWD= and Password= attributes of an "odbc:"
// string (the password goes in the password box, never in the settings).
QString withoutPasswordAttributes(const QString &server);

class Reader;
namespace detail {
struct Session;
} // namespace detail

// Readers must be closed or destroyed before their connection.
class Connection {
public:
    Connection();
    ~Connection(); // closes and removes its QSqlDatabase
    Connection(Connection &&other) noexcept;
    Connection &operator=(Connection &&other) noexcept;
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    // Opens under a new, unique QSqlDatabase name; closes a previous one first.
    // Throws DatabaseError when the open fails (the connection stays closed).
    void open(const ConnectionOptions &options);
    void close(); // rolls back an open transaction; idempotent
    bool isOpen() const;

    // The dialect of the open connection (the SQLite one while closed).
    const Dialect &dialect() const;
    Backend backend() const;

    int commandTimeout() const;
    // Applies to the next statements (throws DatabaseError when it cannot).
    void setCommandTimeout(int seconds);

    // On an SQLite database, a statement that finds the database locked by
    // another program waits at most `milliseconds` for it, in short slices
    // with whileWaiting called between them (a window lets its events run
    // there), then fails as the busy time-out does (HYT00). 0 puts the
    // command time-out back in charge. Through the SQLite ODBC driver this
    // holds when the server text leaves the driver's "Timeout" to us (and
    // then a commit that finds readers in the way waits the same way);
    // otherwise the driver's own wait stays.
    void setLockWait(int milliseconds, std::function<void()> whileWaiting = {});
    int lockWait() const;

    // The options this connection was opened with, its command time-out as
    // now: another connection opens on the same database with them (a
    // worker thread, which may not use this one). They hold the password.
    ConnectionOptions options() const;

    // Runs a query with "?" placeholders bound in order and returns a
    // forward-only reader positioned before the first row. A null goes with
    // its value's type (QVariant(QMetaType::fromType<QDate>()) for a date
    // column): SQL Server refuses a null of another type for some columns.
    // A null without a type (QVariant(), a nullptr_t) goes as a text null,
    // which every column takes but a binary one.
    Reader query(const QString &sql, const QVariantList &values = {});
    // Runs a statement with bound values; returns the rows affected (-1 when
    // the driver cannot tell).
    int execute(const QString &sql, const QVariantList &values = {});
    // First column of the first row, or a null QVariant when there is no row.
    QVariant scalar(const QString &sql, const QVariantList &values = {});
    // Identity value of the last row inserted on this connection.
    QVariant lastInsertId();

    // On an SQLite database, copies the write-ahead journal into the
    // database and empties it, as far as other connections let it without
    // waiting;
    // otherwise the last connection to close does it. Does nothing on other
    // databases. Never throws: a failure is only logged. A connection opened
    // on the window's thread never folds by itself, and one that closes with
    // a large journal leaves it to a fold aside (journalfold.h).
    void foldJournal() noexcept;

    // On SQL Server a transaction begins where the session holds none (one
    // found open is rolled back first) and a commit is done only when it
    // leaves none open. After a failure inside a transaction the server is
    // asked whether it still holds it: a transaction the server ended (a
    // deadlock's victim, a batch-aborting error, a trigger's rollback, a
    // commit answered 3902) fails every later statement and the commit with
    // that error until it is rolled back. A rollback that fails, or a
    // connection lost, is only noted: the next use opens the connection
    // again, on a session cleaned of any transaction.
    void beginTransaction();
    void commit();
    void rollback(); // does nothing when no transaction is open
    bool inTransaction() const;

    // The underlying Qt connection name ("" while closed).
    QString connectionName() const;

    // False when another thread than the one that opened it asks (true
    // while closed): only that thread may use it.
    bool onOwnThread() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
    friend class Reader;
    friend struct detail::Session;
};

// Forward-only reader over one query's rows. On ODBC sources the rows are
// fetched whole when the query runs, so that the same connection can run
// other statements while a reader is open (SQL Server allows one active
// result per connection).
class Reader {
public:
    Reader(Reader &&) noexcept;
    Reader &operator=(Reader &&) noexcept;
    ~Reader();

    bool next();                                 // false at the end
    QVariant value(const QString &column) const; // by name, ignoring case
    QVariant value(int index) const;
    bool isNull(const QString &column) const;
    bool hasColumn(const QString &column) const;
    int columnCount() const;
    QString columnName(int index) const;
    void close(); // frees the statement
    // False when the statement gave no rows set (an UPDATE, an INSERT
    // without RETURNING): next() is then false at once.
    bool hasRowSet() const;
    // Reads every row not yet passed into memory (ODBC readers already hold
    // them) and returns how many rows next() will still give, the current
    // row included. The statement is done with afterwards.
    int bufferAll();

private:
    friend class Connection;
    Reader(QSqlQuery &&query, DatabaseType type, const QStringList &secrets, bool buffered);
    int indexOf(const QString &column) const;
    QSqlQuery m_query;
    QSqlRecord m_record;
    DatabaseType m_type = DatabaseType::Sqlite;
    QStringList m_secrets; // only to keep them out of error texts; wiped
    bool m_onRow = false;
    bool m_buffered = false;
    QList<QVariantList> m_rows; // buffered rows
    qsizetype m_position = -1;
};

// True for a failure to get a lock or an answer in time (SQLSTATE HYT00:
// SQLite's busy time-out, a server's query time-out, SQL Server's lock
// time-out 1222) or for a deadlock's victim (40001: SQL Server's 1205, whose
// transaction the server rolled back): another program is in the way.
bool isTimeOut(const DatabaseError &error);

// Rolls back on destruction unless commit() was called. While it is open no
// window event pass runs on this thread (platform/core/events.h).
class Transaction {
public:
    explicit Transaction(Connection &conn);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;
    void commit();

private:
    Connection &m_conn;
    bool m_done = false;
};

} // namespace zp::db
