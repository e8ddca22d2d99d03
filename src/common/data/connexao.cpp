/*
 * Opens database connections from the shared MainMod settings and runs small checks over a
 * connection: a row count, table presence, a login lookup and a database detach. Abre_Connexao is
 * also what the login check uses for its own connection. Query failures in the count, login and
 * detach members are logged and turned into 0 or false instead of being thrown.
 */
#include "common/data/connexao.h"

#include "common/data/lookups.h"
#include "common/data/mainmod.h"
#include "common/data/statements.h"
#include "common/dialogs/PesquisaTabelas.h"
#include "platform/core/log.h"
#include "platform/db/identifier.h"
#include "platform/ui/dialogs.h"

namespace zp::Gerex {

namespace {

// Maps the mode text, ignoring case, to the authentication kind; any other text throws a
// DatabaseError with SQLSTATE 08001.
db::Authentication authenticationOf(const QString &mode) {
    if (mode.compare(QLatin1String("SQL"), Qt::CaseInsensitive) == 0)
        return db::Authentication::Sql;
    if (mode.compare(QLatin1String("WIN"), Qt::CaseInsensitive) == 0)
        return db::Authentication::Windows;
    // As an empty connection string would: the open fails.
    throw db::DatabaseError(db::errnum::ConnectionFailed,
                            QStringLiteral("Modo de autenticação desconhecido: \"%1\"").arg(mode),
                            QStringLiteral("08001"), 0);
}

} // namespace

bool Abre_Connexao(db::Connection &Connecxao, const QString &strDbNane, int intCommandTimeOut, int intConnectionTimeOut,
                   bool blnInibirMensagemERRO) {
    // A blank server returns before Connecxao is reset, so whatever it held is kept.
    if (MainMod::strSQL_Servidor.trimmed().isEmpty())
        return false;
    const QString server = MainMod::strSQL_Servidor;
    try {
        // Whatever Connecxao held is replaced with a fresh connection before the new open.
        Connecxao = db::Connection();
        // A blank mode is written back as SQL into the shared setting, so later opens see SQL too.
        if (MainMod::strSQL_Autenticacao.trimmed().isEmpty())
            MainMod::strSQL_Autenticacao = QStringLiteral("SQL");
        db::ConnectionOptions options;
        options.authentication = authenticationOf(MainMod::strSQL_Autenticacao);
        options.server = server;
        options.database = strDbNane;
        options.login = MainMod::strSQL_Login;
        options.password = MainMod::strSQL_Password;
        options.connectionTimeout = intConnectionTimeOut;
        options.commandTimeout = intCommandTimeOut;
        Connecxao.open(options);
        return true;
    } catch (const Error &e) {
        // Written to the program's log as well as shown: a controller left
        // running unattended keeps the reason of every failed open.
        log::warning(zpDb(), QStringLiteral("the connection to %1 could not be opened: %2")
                                 .arg(db::displayServerName(server), e.description()));
        // The message is left out only when the caller asks; the log line is always written.
        if (!blnInibirMensagemERRO)
            PesquisaTabelas::Erros(e.number(), e.description(),
                                   QStringLiteral("Ligação à Base de Dados (") + db::displayServerName(server) + u')',
                                   QStringLiteral("Abrir Ligação"));
        return false;
    }
}

int ContaRegistos_lng(const QString &strTabela, QString &strCampoContador, const QString &strWhere_Geral,
                      db::Connection &Connass, const QString &strInnerJoin, bool blnComDistinct,
                      const QVariantList &values) {
    // The default counter name is written back into the caller's string.
    if (strCampoContador.trimmed().isEmpty())
        strCampoContador = QStringLiteral("NumRegisto");
    // Names that are not plain identifiers give 0 without running a query.
    if (!db::isIdentifier(strTabela) || !db::isIdentifier(strCampoContador))
        return 0;
    try {
        const QString sql = data::contaRegistosSql(Connass.dialect(), strTabela, strCampoContador, strWhere_Geral,
                                                   strInnerJoin, blnComDistinct);
        db::Reader r = Connass.query(sql, values);
        int count = 0;
        if (r.next()) {
            // The count is read from the TotReg column; a null total or no row gives 0.
            const QVariant v = r.value(QStringLiteral("TotReg"));
            if (!v.isNull())
                count = v.toInt();
        }
        r.close();
        return count;
    } catch (const Error &e) {
        // The result stays 0 as the callers expect; the log tells it from "none".
        log::warning(zpDb, QStringLiteral("ContaRegistos_lng(%1): %2").arg(strTabela, e.description()));
        return 0;
    }
}

bool Ver_Se_Existe_Tabela_bln(const QString &strNomeTabela, db::Connection &Conn) {
    // Tabela_Em_Falta_bln gives false when its query fails, so a failure counts as the table
    // existing.
    if (!MainMod::Tabela_Em_Falta_bln(Conn, strNomeTabela))
        return true;
    ui::messageBox(QStringLiteral("Falta Desta Tabela na Base de Dados.\nDeve efectuar Actualização de Base de Dados"),
                   ui::mb::OKOnly | ui::mb::Exclamation);
    return false;
}

bool Ver_se_Existe_Login(const QString &, const QString &, const QString &strLogin) {
    db::Connection conn;
    // Uses a connection of its own to the Brelvix database, with command timeout 10 and connection
    // timeout 60.
    if (!Abre_Connexao(conn, QStringLiteral("Brelvix"), 10, 60))
        return false;
    bool found = false;
    try {
        const QString sql = conn.dialect().loginExists();
        // A dialect with no login query leaves found false.
        if (!sql.isEmpty()) {
            db::Reader r = conn.query(sql, {strLogin});
            found = r.next();
            r.close();
        }
    } catch (const Error &e) {
        log::warning(zpDb, QStringLiteral("Ver_se_Existe_Login: %1").arg(e.description()));
        found = false;
    }
    conn.close();
    return found;
}

bool Sp_Detach_Db(db::Connection &connYY, const QString &strEmpresa) {
    try {
        const QString sql = connYY.dialect().detachDatabase();
        // A dialect with no detach statement gives false without running anything; strEmpresa is
        // bound, not spliced.
        if (sql.isEmpty())
            return false;
        connYY.execute(sql, {strEmpresa});
        return true;
    } catch (const Error &e) {
        log::warning(zpDb, QStringLiteral("Sp_Detach_Db: %1").arg(e.description()));
        return false;
    }
}

} // namespace zp::Gerex
