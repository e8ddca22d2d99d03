/*
 * Builds the database the network fixture owns and points the program's global connection settings
 * at it for the fixture's lifetime. The constructor saves the four MainMod settings, creates the
 * network tables and the program's schema in a database under the fixture's temporary folder, and
 * then points the settings at it; the destructor puts the saved values back. The query helpers
 * open a fresh connection at serverName() on each call and never read the settings, so they keep
 * working while a test points the settings elsewhere.
 */
#include "networkfixture.h"

#include "app/schema/schema.h"
#include "common/data/mainmod.h"
#include "platform/db/connection.h"

#include <stdexcept>

namespace zp::test {

namespace {

// Both timeouts are set to 10, and the opened connection is returned by value.
db::Connection openAt(const QString &server) {
    db::ConnectionOptions options;
    options.server = server;
    options.connectionTimeout = 10;
    options.commandTimeout = 10;
    db::Connection conn;
    conn.open(options);
    return conn;
}

} // namespace

// The member initialisers capture the settings before pointSettingsAt runs at the end. If table
// creation throws, the settings are still untouched, which matters because a destructor never runs
// for a constructor that throws.
NetworkDatabase::NetworkDatabase()
    : m_savedServer(MainMod::strSQL_Servidor),
      m_savedLogin(MainMod::strSQL_Login),
      m_savedPassword(MainMod::strSQL_Password),
      m_savedMode(MainMod::strSQL_Autenticacao) {
    db::Connection conn = openAt(serverName());
    if (!schema::criarTabelasRede(conn))
        throw std::runtime_error("cannot create the network tables");
    schema::criarActualizarTabelas(conn);
    conn.close();
    pointSettingsAt(serverName());
}

NetworkDatabase::~NetworkDatabase() {
    MainMod::strSQL_Servidor = m_savedServer;
    MainMod::strSQL_Login = m_savedLogin;
    MainMod::strSQL_Password = m_savedPassword;
    MainMod::strSQL_Autenticacao = m_savedMode;
}

// The login is fixed to tester, with SQL authentication and an empty password; tests pass an empty
// server to make the program's own connection fail.
void NetworkDatabase::pointSettingsAt(const QString &server) const {
    MainMod::strSQL_Servidor = server;
    MainMod::strSQL_Login = QStringLiteral("tester");
    MainMod::strSQL_Password = QString();
    MainMod::strSQL_Autenticacao = QStringLiteral("SQL");
}

void NetworkDatabase::exec(const QString &sql, const QVariantList &values) const {
    db::Connection conn = openAt(serverName());
    conn.execute(sql, values);
}

QVariant NetworkDatabase::scalar(const QString &sql, const QVariantList &values) const {
    db::Connection conn = openAt(serverName());
    return conn.scalar(sql, values);
}

int NetworkDatabase::count(const QString &table, const QString &where, const QVariantList &values) const {
    // Only values are bound; the table and where text go into the SQL as given. For example,
    // count("T", "A=?", {x}) runs select count(*) from T where A=?, and an empty where adds no
    // clause.
    QString sql = QStringLiteral("select count(*) from ") + table;
    if (!where.isEmpty())
        sql += QStringLiteral(" where ") + where;
    return scalar(sql, values).toInt();
}

void NetworkDatabase::addEntity(const QString &codigo, const QVariant &descricao, const QVariant &contribuinte) const {
    exec(QStringLiteral("insert into ClientesBVX (Codigo, Descricao, Contribuinte) values (?, ?, ?)"),
         {codigo, descricao, contribuinte});
}

void NetworkDatabase::addEquivalence(const QString &table, const QString &entity, const QString &partner,
                                     const QVariant &nome, const QVariant &activo, const QVariant &directorio,
                                     const QVariant &nomeFicheiro, const QVariant &codigoExterno) const {
    // entity fills CodigoBVXAutorizado and partner fills CodigoBVX; the table name is spliced in.
    exec(QStringLiteral("insert into ") + table +
             QStringLiteral(" (CodigoBVXAutorizado, CodigoBVX, NomeBVX, Activo, Directorio, NomeFicheiro, "
                            "CodigoExterno) values (?, ?, ?, ?, ?, ?, ?)"),
         {entity, partner, nome, activo, directorio, nomeFicheiro, codigoExterno});
}

} // namespace zp::test
