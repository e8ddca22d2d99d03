#include "support/dbfixture.h"

namespace zp::test {

TempDatabase::TempDatabase(DbPath path) : m_path(path) {}

QString TempDatabase::file() const {
    return m_folder.file(QStringLiteral("test.db"));
}

QString TempDatabase::serverName() const {
    if (m_path == DbPath::Odbc)
        return QStringLiteral("odbc:Driver=SQLite3;Database=") + file();
    return QStringLiteral("sqlite:") + file();
}

db::ConnectionOptions TempDatabase::options() const {
    db::ConnectionOptions o;
    o.server = serverName();
    o.login = QStringLiteral("tester");
    o.connectionTimeout = 10;
    o.commandTimeout = 10;
    return o;
}

db::Connection TempDatabase::open() const {
    db::Connection conn;
    conn.open(options());
    return conn;
}

void TempDatabase::run(const QStringList &statements) const {
    db::Connection conn = open();
    for (const QString &sql : statements)
        conn.execute(sql);
}

void TempDatabase::exec(const QString &sql, const QVariantList &values) const {
    db::Connection conn = open();
    conn.execute(sql, values);
}

QVariant TempDatabase::scalar(const QString &sql, const QVariantList &values) const {
    db::Connection conn = open();
    return conn.scalar(sql, values);
}

} // namespace zp::test
