#pragma once
// Shared fixture of the application tests: a temporary embedded database
// holding the network's tables and the program's whole schema, the
// connection settings pointing at it, and a made-up pass phrase set.

#include "support/testsupport.h"

#include <QString>
#include <QVariant>
#include <gtest/gtest.h>
#include <memory>

namespace zp::db {
class Connection;
} // namespace zp::db

namespace zp::test {

// How the database is reached: the embedded driver, or the SQLite ODBC driver
// (the path a site's ODBC data source takes).
enum class AppPath { Sqlite, Odbc };

// Sets everything up on construction and restores the connection settings
// and the pass phrase on destruction. Usable inside any fixture.
class AppDatabase {
public:
    explicit AppDatabase(AppPath path = AppPath::Sqlite);
    ~AppDatabase();
    AppDatabase(const AppDatabase &) = delete;
    AppDatabase &operator=(const AppDatabase &) = delete;

    static const QString passPhrase; // 17 characters, made up for the tests

    QString databasePath() const;                         // the SQLite file
    QString serverName() const;                           // "sqlite:PATH" or "odbc:Driver=SQLite3;Database=PATH"
    const TempFolder &folder() const { return m_folder; } // holds the file; free for the test's own files

    // A new open connection to the database (the caller closes it).
    std::unique_ptr<db::Connection> open() const;

    // One-statement helpers for arranging and checking rows (values bound).
    void exec(const QString &sql, const QVariantList &values = {}) const;
    QVariant scalar(const QString &sql, const QVariantList &values = {}) const;

private:
    TempFolder m_folder;
    AppPath m_path;
    struct Saved;
    std::unique_ptr<Saved> m_saved;
};

class AppFixture : public ::testing::Test {
protected:
    explicit AppFixture(AppPath path = AppPath::Sqlite) : db(path) {}
    AppDatabase db;
};

} // namespace zp::test
