/*
 * Stands up a temporary embedded database for the application tests and points the program's
 * global connection settings and its pass-phrase environment variable at it while an AppDatabase
 * lives. The constructor saves the four MainMod settings and the variable into a Saved record,
 * overwrites them, then opens a connection and builds the network tables and the program's schema.
 * The destructor writes each saved value back. open, exec and scalar each open a connection of
 * their own.
 */
#include "app/appfixture.h"

#include "app/schema/schema.h"
#include "common/data/connexao.h"
#include "common/data/mainmod.h"
#include "platform/db/connection.h"
#include "platform/error.h"

#include <QByteArray>

namespace zp::test {

// Made up for the tests; the network's real pass phrase is never in the repository.
const QString AppDatabase::passPhrase = QStringLiteral("Teste-Frase-17car");

// hadPassPhraseVariable is kept apart from passPhraseVariable because qgetenv returns an empty
// array both for an unset variable and for one set empty; the destructor uses it to unset the
// variable rather than leave it set empty.
struct AppDatabase::Saved {
    QString server, login, password, mode;
    QByteArray passPhraseVariable;
    bool hadPassPhraseVariable = false;
};

// m_folder is declared before m_path, so it is built before this body runs and serverName()
// already has a folder to name.
AppDatabase::AppDatabase(AppPath path) : m_path(path), m_saved(std::make_unique<Saved>()) {
    m_saved->server = MainMod::strSQL_Servidor;
    m_saved->login = MainMod::strSQL_Login;
    m_saved->password = MainMod::strSQL_Password;
    m_saved->mode = MainMod::strSQL_Autenticacao;
    m_saved->hadPassPhraseVariable = qEnvironmentVariableIsSet("ZPONTIVO_PASSPHRASE");
    m_saved->passPhraseVariable = qgetenv("ZPONTIVO_PASSPHRASE");

    MainMod::strSQL_Servidor = serverName();
    MainMod::strSQL_Login = QStringLiteral("teste");
    MainMod::strSQL_Password = QString();
    MainMod::strSQL_Autenticacao = QStringLiteral("SQL");
    qputenv("ZPONTIVO_PASSPHRASE", passPhrase.toUtf8());

    std::unique_ptr<db::Connection> conn = open();
    // A false return from criarTabelasRede becomes an Error, so the test stops here rather than
    // running against missing tables.
    if (!schema::criarTabelasRede(*conn))
        throw Error(errors::OtherNumber(0), QStringLiteral("network tables not created"));
    schema::criarActualizarTabelas(*conn);
    conn->close();
}

AppDatabase::~AppDatabase() {
    MainMod::strSQL_Servidor = m_saved->server;
    MainMod::strSQL_Login = m_saved->login;
    MainMod::strSQL_Password = m_saved->password;
    MainMod::strSQL_Autenticacao = m_saved->mode;
    if (m_saved->hadPassPhraseVariable)
        qputenv("ZPONTIVO_PASSPHRASE", m_saved->passPhraseVariable);
    else
        qunsetenv("ZPONTIVO_PASSPHRASE");
}

QString AppDatabase::databasePath() const { return m_folder.file(QStringLiteral("brelvix.db")); }

QString AppDatabase::serverName() const {
    if (m_path == AppPath::Odbc)
        return QStringLiteral("odbc:Driver=SQLite3;Database=") + databasePath();
    return QStringLiteral("sqlite:") + databasePath();
}

std::unique_ptr<db::Connection> AppDatabase::open() const {
    auto conn = std::make_unique<db::Connection>();
    if (!Gerex::Abre_Connexao(*conn, QStringLiteral("Brelvix"), 120, 60, true))
        throw Error(errors::OtherNumber(0), QStringLiteral("cannot open the test database"));
    return conn;
}

void AppDatabase::exec(const QString &sql, const QVariantList &values) const {
    std::unique_ptr<db::Connection> conn = open();
    conn->execute(sql, values);
}

QVariant AppDatabase::scalar(const QString &sql, const QVariantList &values) const {
    std::unique_ptr<db::Connection> conn = open();
    return conn->scalar(sql, values);
}

} // namespace zp::test
