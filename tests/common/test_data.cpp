// Opening connections from the settings, counts, look-ups, table and column
// procedures: on an SQLite file directly and through the SQLite ODBC driver,
// and on a closed local port through FreeTDS.

#include "common/data/connexao.h"
#include "common/data/lookups.h"
#include "common/data/mainmod.h"
#include "common/data/statements.h"
#include "platform/ui/dialogs.h"
#include "support/dbfixture.h"

#include <QDialog>
#include <QLabel>
#include <QSqlDatabase>
#include <gtest/gtest.h>

using namespace zp;
using zp::test::DbPath;

namespace {

struct ShownDialog {
    QString caption;
    QString text;
};

void captureDialogs(ui::DialogScript &script, std::vector<ShownDialog> &shown, int count = 1) {
    for (int i = 0; i < count; ++i)
        script.onDialog([&shown](QDialog &d) {
            auto *label = d.findChild<QLabel *>(QStringLiteral("lblMensagem"));
            shown.push_back({d.windowTitle(), label ? label->text() : QString()});
            return int(QDialog::Accepted);
        });
}

class Data : public zp::test::DbPathFixture {
protected:
    void SetUp() override {
        db.run({
            QStringLiteral("create table FicheirosRecebe (NumRegisto INTEGER PRIMARY KEY AUTOINCREMENT, "
                           "Receptor varchar(10) null, Tipo varchar(4) null, Processada varchar(1) null, "
                           "NumDocumento varchar(10) null)"),
            QStringLiteral("create table ParamGeral (NumRegisto INTEGER PRIMARY KEY AUTOINCREMENT, "
                           "TempoEnvio int null, CaminhoGeral_Recepcao varchar(255) null)"),
            QStringLiteral("create table ClientesBVX (Codigo varchar(10) null, Contribuinte varchar(20) null)"),
        });
    }

    void addReceived(const QString &receptor, const QString &tipo, const QString &processada) {
        db.exec(QStringLiteral("insert into FicheirosRecebe (Receptor, Tipo, Processada) values (?, ?, ?)"),
                {receptor, tipo, processada});
    }
};

} // namespace

// Clears the mode first so the write-back can be seen: a blank mode comes back as "SQL", while a
// non-blank "sql" is kept with its lower case, so the mode is not normalised.
TEST_P(Data, OpensFromTheSettingsAndWritesBackABlankMode) {
    MainMod::strSQL_Autenticacao = QString();
    db::Connection conn;
    EXPECT_TRUE(Gerex::Abre_Connexao(conn));
    EXPECT_TRUE(conn.isOpen());
    EXPECT_EQ(MainMod::strSQL_Autenticacao, QStringLiteral("SQL"));
    MainMod::strSQL_Autenticacao = QStringLiteral("sql");
    EXPECT_TRUE(Gerex::Abre_Connexao(conn, QStringLiteral("Brelvix"), 10, 10));
    EXPECT_EQ(MainMod::strSQL_Autenticacao, QStringLiteral("sql"));
}

TEST_P(Data, ABlankServerFailsSilentlyAndLeavesTheConnectionAlone) {
    db::Connection held = db.open();
    const QString name = held.connectionName();
    for (const QString &server : {QString(), QStringLiteral("   ")}) {
        MainMod::strSQL_Servidor = server;
        // A new script on each pass, so the dialog count checked below covers only this pass.
        ui::DialogScript script;
        EXPECT_FALSE(Gerex::Abre_Connexao(held));
        EXPECT_EQ(script.shown().size(), 0u);
        EXPECT_TRUE(held.isOpen());
        EXPECT_EQ(held.connectionName(), name);
    }
}

TEST_P(Data, OnlySpacesAreBlankInTheSettings) {
    // A tab is a server name and a mode of its own: the open is tried and
    // fails with the connection dialog; the mode is not replaced by "SQL".
    struct Case {
        const char *what;
        QString server, mode;
    };
    const Case cases[] = {
        {"server of one tab", QStringLiteral("\t"), QStringLiteral("SQL")},
        {"mode of one tab", QString(), QStringLiteral("\t")},
    };
    // Saved so that a case with a null server keeps the fixture's database, and only the mode
    // under test differs.
    const QString server = MainMod::strSQL_Servidor; // the fixture's database
    for (const Case &c : cases) {
        MainMod::strSQL_Servidor = c.server.isNull() ? server : c.server;
        MainMod::strSQL_Autenticacao = c.mode;
        ui::DialogScript script;
        std::vector<ShownDialog> shown;
        // One handler, because each case expects exactly one connection dialog.
        captureDialogs(script, shown);
        db::Connection conn;
        EXPECT_FALSE(Gerex::Abre_Connexao(conn, QStringLiteral("Brelvix"), 5, 5)) << c.what;
        EXPECT_EQ(shown.size(), 1u) << c.what;
        // The tab mode is kept as given, which shows it was not treated as blank.
        EXPECT_EQ(MainMod::strSQL_Autenticacao, c.mode) << c.what;
    }
}

// Each successful open replaces the connection in the variable: the second one gets a new name,
// and the first name is no longer registered with QSqlDatabase.
TEST_P(Data, OpeningAgainClosesThePreviousConnection) {
    db::Connection conn;
    ASSERT_TRUE(Gerex::Abre_Connexao(conn));
    const QString first = conn.connectionName();
    ASSERT_TRUE(Gerex::Abre_Connexao(conn));
    EXPECT_NE(conn.connectionName(), first);
    EXPECT_FALSE(QSqlDatabase::contains(first));
}

// The inner block ends the first script and its handlers before the suppressed attempt, so the
// quiet script starts with nothing recorded.
TEST_P(Data, AnUnknownModeFailsWithTheConnectionDialogUnlessSuppressed) {
    MainMod::strSQL_Autenticacao = QStringLiteral("XYZ");
    {
        ui::DialogScript script;
        std::vector<ShownDialog> shown;
        captureDialogs(script, shown);
        // The connection the variable held is closed even though the new one fails.
        db::Connection conn = db.open();
        // Taken before the call, because the call replaces what conn holds.
        const QString previous = conn.connectionName();
        EXPECT_FALSE(Gerex::Abre_Connexao(conn));
        EXPECT_FALSE(conn.isOpen());
        EXPECT_FALSE(QSqlDatabase::contains(previous));
        EXPECT_EQ(MainMod::strSQL_Autenticacao, QStringLiteral("XYZ"));
        ASSERT_EQ(shown.size(), 1u);
        // The caption carries the server name between parentheses, and the text carries the
        // connection-failure reason.
        EXPECT_EQ(shown[0].caption,
                  QStringLiteral("Ligação à Base de Dados (") + db.serverName() + QStringLiteral(") -> Abrir Ligação"));
        EXPECT_TRUE(shown[0].text.contains(
            QStringLiteral("Falha na Ligação ao Servidor ou não pode abrir mais Ligações na Transacção")));
    }
    ui::DialogScript quiet;
    db::Connection conn;
    // The last argument set to true suppresses the dialog: the open still fails, and nothing is
    // recorded.
    EXPECT_FALSE(Gerex::Abre_Connexao(conn, QStringLiteral("Brelvix"), 120, 60, true));
    EXPECT_EQ(quiet.shown().size(), 0u);
}

// Four rows: three with Processada 'N', two of those with Tipo '0001' (the first and the fourth),
// and two distinct Receptor values.
TEST_P(Data, CountsRowsWithTheFixedConditionAndBoundValues) {
    addReceived("0001", "0001", "N");
    addReceived("0001", "0003", "N");
    addReceived("0002", "0001", "S");
    addReceived("0002", "0001", "N");
    db::Connection conn = db.open();

    QString column;
    // The column argument goes in empty and comes back as "NumRegisto", so it is both read and
    // written.
    EXPECT_EQ(Gerex::ContaRegistos_lng(QStringLiteral("FicheirosRecebe"), column, QString(), conn), 4);
    EXPECT_EQ(column, QStringLiteral("NumRegisto"));

    struct Case {
        const char *what;
        QString column, where, join;
        bool distinct;
        QVariantList values;
        int count;
    };
    // Worked counts: 'N' matches 3 rows; 'N' with '0001' matches 2; distinct Receptor gives 0001
    // and 0002, so 2; the join keeps the two rows whose Receptor is '0001'. The two failing cases
    // return 0 instead of raising.
    const Case cases[] = {
        {"condition continuing the fixed part",
         QStringLiteral("NumRegisto"),
         QStringLiteral(" and Processada = 'N'"),
         QString(),
         false,
         {},
         3},
        {"bound values",
         QStringLiteral("NumRegisto"),
         QStringLiteral(" and Processada = ? and Tipo = ?"),
         QString(),
         false,
         {QStringLiteral("N"), QStringLiteral("0001")},
         2},
        {"distinct", QStringLiteral("Receptor"), QStringLiteral("  "), QString(), true, {}, 2},
        {"join",
         QStringLiteral("NumRegisto"),
         QString(),
         QStringLiteral(" inner join ClientesBVX on ClientesBVX.Codigo = FicheirosRecebe.Receptor "),
         false,
         {},
         2},
        {"invalid condition",
         QStringLiteral("NumRegisto"),
         QStringLiteral(" and NaoExiste = 1"),
         QString(),
         false,
         {},
         0},
        {"name that is no identifier", QStringLiteral("NumRegisto) from x; --"), QString(), QString(), false, {}, 0},
    };
    // The single ClientesBVX row, with code '0001', is what the join case matches against.
    db.exec(QStringLiteral("insert into ClientesBVX (Codigo) values ('0001')"));
    for (const Case &c : cases) {
        // A copy, because the column parameter can be written back, and c is const.
        QString counted = c.column;
        EXPECT_EQ(Gerex::ContaRegistos_lng(QStringLiteral("FicheirosRecebe"), counted, c.where, conn, c.join,
                                           c.distinct, c.values),
                  c.count)
            << c.what;
    }
    ui::DialogScript script;
    // A missing table counts as 0, shows no box, and leaves the given connection open.
    EXPECT_EQ(Gerex::ContaRegistos_lng(QStringLiteral("NaoExiste"), column, QString(), conn), 0);
    EXPECT_EQ(script.shown().size(), 0u);
    EXPECT_TRUE(conn.isOpen());
}

TEST_P(Data, LooksUpOneValue) {
    db::Connection conn = db.open();
    // Run before any ParamGeral row exists, so no row gives an empty string.
    EXPECT_EQ(MainMod::Valor_Campo_str(QStringLiteral("ParamGeral"), QStringLiteral("TempoEnvio")), QString());
    // TempoEnvio is set to 7 and CaminhoGeral_Recepcao to null, so the null case has a row to
    // read.
    db.exec(QStringLiteral("insert into ParamGeral (TempoEnvio, CaminhoGeral_Recepcao) values (?, ?)"),
            {7, QVariant()});
    db.exec(QStringLiteral("insert into ClientesBVX (Codigo, Contribuinte) values (?, ?)"),
            {QStringLiteral("O'Ne"), QStringLiteral("500")});

    struct Case {
        const char *what;
        QString table, column, whereColumn, whereValue;
        const char *result;
    };
    const Case cases[] = {
        {"whole number", QStringLiteral("ParamGeral"), QStringLiteral("TempoEnvio"), {}, {}, "7"},
        {"null", QStringLiteral("ParamGeral"), QStringLiteral("CaminhoGeral_Recepcao"), {}, {}, ""},
        {"apostrophe matched literally", QStringLiteral("ClientesBVX"), QStringLiteral("Contribuinte"),
         QStringLiteral("Codigo"), QStringLiteral("O'Ne"), "500"},
        {"case and trailing blanks ignored", QStringLiteral("ClientesBVX"), QStringLiteral("Contribuinte"),
         QStringLiteral("Codigo"), QStringLiteral("o'ne  "), "500"},
        {"no row", QStringLiteral("ClientesBVX"), QStringLiteral("Contribuinte"), QStringLiteral("Codigo"),
         QStringLiteral("x"), ""},
        {"where value without a where column",
         QStringLiteral("ClientesBVX"),
         QStringLiteral("Contribuinte"),
         {},
         QStringLiteral("O'Ne"),
         ""},
        {"missing table", QStringLiteral("NaoExiste"), QStringLiteral("x"), {}, {}, ""},
        {"column that is no identifier", QStringLiteral("ClientesBVX"), QStringLiteral("1; drop table x"), {}, {}, ""},
    };
    // Snapshot of the registered connection names. The look-ups that open their own connection
    // must leave none of them behind.
    const QStringList before = QSqlDatabase::connectionNames();
    for (const Case &c : cases) {
        EXPECT_EQ(MainMod::Valor_Campo_str(c.table, c.column, c.whereColumn, c.whereValue), QString::fromUtf8(c.result))
            << c.what << " (own connection)";
        // The same cases again, now through a given connection passed by pointer.
        EXPECT_EQ(MainMod::Valor_Campo_str(c.table, c.column, c.whereColumn, c.whereValue, &conn),
                  QString::fromUtf8(c.result))
            << c.what << " (given connection)";
    }
    EXPECT_EQ(QSqlDatabase::connectionNames(), before); // its own connections are gone
    EXPECT_TRUE(conn.isOpen());                         // a given one stays open
}

TEST_P(Data, ALookUpWithoutADatabaseShowsTheConnectionDialogOnce) {
    // The "sqlite:" server setting points at a file inside folders that do not exist, so the open
    // cannot succeed.
    MainMod::strSQL_Servidor = QStringLiteral("sqlite:") + db.folder().file(QStringLiteral("no/such/dir/x.db"));
    ui::DialogScript script;
    EXPECT_EQ(MainMod::Valor_Campo_str(QStringLiteral("ParamGeral"), QStringLiteral("TempoEnvio")), QString());
    // Exactly one connection dialog, even though the look-up fails.
    EXPECT_EQ(script.count(ui::ShownBox::Dialog), 1);
}

// Tabela_Em_Falta_bln reports a missing table. Ver_Se_Existe_Tabela_bln gives the opposite answer
// and, only for a missing table, shows an OK-only exclamation box.
TEST_P(Data, TableChecks) {
    db::Connection conn = db.open();
    EXPECT_FALSE(MainMod::Tabela_Em_Falta_bln(conn, QStringLiteral("ParamGeral")));
    EXPECT_TRUE(MainMod::Tabela_Em_Falta_bln(conn, QStringLiteral("NaoExiste")));

    ui::DialogScript script;
    EXPECT_TRUE(Gerex::Ver_Se_Existe_Tabela_bln(QStringLiteral("ParamGeral"), conn));
    EXPECT_EQ(script.shown().size(), 0u);
    EXPECT_FALSE(Gerex::Ver_Se_Existe_Tabela_bln(QStringLiteral("NaoExiste"), conn));
    ASSERT_EQ(script.shown().size(), 1u);
    EXPECT_EQ(script.shown()[0].kind, ui::ShownBox::Message);
    EXPECT_EQ(script.shown()[0].text,
              QStringLiteral("Falta Desta Tabela na Base de Dados.\nDeve efectuar Actualização de Base de Dados"));
    EXPECT_EQ(script.shown()[0].style, ui::mb::OKOnly | ui::mb::Exclamation);

    // A catalogue that cannot be read counts as "not missing", silently.
    db::Connection closed;
    // A default-constructed connection is not open. Both checks then answer "present", and the box
    // count stays at one.
    EXPECT_FALSE(MainMod::Tabela_Em_Falta_bln(closed, QStringLiteral("NaoExiste")));
    EXPECT_TRUE(Gerex::Ver_Se_Existe_Tabela_bln(QStringLiteral("NaoExiste"), closed));
    EXPECT_EQ(script.shown().size(), 1u);
}

// Adiciona_Campo_bln returns true only when it adds the column. A duplicate, a missing table, a
// name that is no identifier, and a type carrying a further statement all give false, with no box.
TEST_P(Data, AddsAndWidensColumnsWithoutReporting) {
    db::Connection conn = db.open();
    ui::DialogScript script;
    EXPECT_TRUE(MainMod::Adiciona_Campo_bln(conn, QStringLiteral("ClientesBVX"), QStringLiteral("Descricao"),
                                            QStringLiteral("varchar (50) null")));
    EXPECT_FALSE(MainMod::Adiciona_Campo_bln(conn, QStringLiteral("ClientesBVX"), QStringLiteral("Descricao"),
                                             QStringLiteral("varchar (50) null"))); // already there
    EXPECT_FALSE(MainMod::Adiciona_Campo_bln(conn, QStringLiteral("NaoExiste"), QStringLiteral("X"),
                                             QStringLiteral("int null")));
    EXPECT_FALSE(MainMod::Adiciona_Campo_bln(conn, QStringLiteral("ClientesBVX"), QStringLiteral("X int; --"),
                                             QStringLiteral("int null")));
    EXPECT_FALSE(MainMod::Adiciona_Campo_bln(conn, QStringLiteral("ClientesBVX"), QStringLiteral("Y"),
                                             QStringLiteral("int; drop table ParamGeral")));
    // This insert works only if the Descricao column was really added.
    db.exec(QStringLiteral("insert into ClientesBVX (Codigo, Descricao) values ('1', 'A')"));

    // Altera_Campo_var returns a boolean in a QVariant: true when the existing column is retyped,
    // false for a missing column or a type text without a type name.
    EXPECT_EQ(MainMod::Altera_Campo_var(conn, QStringLiteral("FicheirosRecebe"), QStringLiteral("NumDocumento"),
                                        QStringLiteral("varchar (14) null")),
              QVariant(true));
    EXPECT_EQ(MainMod::Altera_Campo_var(conn, QStringLiteral("FicheirosRecebe"), QStringLiteral("NaoExiste"),
                                        QStringLiteral("varchar (14) null")),
              QVariant(false));
    EXPECT_EQ(MainMod::Altera_Campo_var(conn, QStringLiteral("FicheirosRecebe"), QStringLiteral("NumDocumento"),
                                        QStringLiteral("(14)")),
              QVariant(false));
    EXPECT_EQ(script.shown().size(), 0u);
    EXPECT_TRUE(conn.isOpen());
}

TEST_P(Data, LoginsAndDetaching) {
    ui::DialogScript script;
    // The embedded database has no logins.
    EXPECT_FALSE(Gerex::Ver_se_Existe_Login(QString(), QString(), QStringLiteral("sa")));
    EXPECT_EQ(script.shown().size(), 0u);

    db::Connection conn = db.open();
    // The file is bound as a parameter. Detaching "Outra" succeeds once; the second detach fails,
    // because it is no longer attached.
    conn.execute(QStringLiteral("ATTACH DATABASE ? AS Outra"), {db.folder().file(QStringLiteral("outra.db"))});
    EXPECT_TRUE(Gerex::Sp_Detach_Db(conn, QStringLiteral("Outra")));
    EXPECT_FALSE(Gerex::Sp_Detach_Db(conn, QStringLiteral("Outra")));
    EXPECT_EQ(script.shown().size(), 0u);
}

// Every Data test runs twice, once on each path, named by dbPathName.
INSTANTIATE_TEST_SUITE_P(Paths, Data, ::testing::Values(DbPath::Sqlite, DbPath::Odbc), zp::test::dbPathName);

TEST(DataServer, AnUnreachableServerShowsTheConnectionDialogWithoutThePassword) {
    // The password holds ";", "PWD=" and "}", which have meaning in an ODBC connection string. The
    // checks below make sure none of it reaches a caption or a message.
    zp::test::ConnectionSettingsGuard settings(QStringLiteral("127.0.0.1,1"), QStringLiteral("sa"),
                                               QStringLiteral("Segr3do;PWD=x}"));
    ui::DialogScript script;
    std::vector<ShownDialog> shown;
    // Two handlers: one for the failed open, one for the failed login check.
    captureDialogs(script, shown, 2);
    db::Connection conn;
    EXPECT_FALSE(Gerex::Abre_Connexao(conn, QStringLiteral("Brelvix"), 10, 5));
    EXPECT_FALSE(Gerex::Ver_se_Existe_Login(QString(), QString(), QStringLiteral("sa")));
    ASSERT_EQ(shown.size(), 2u);
    for (const ShownDialog &s : shown) {
        EXPECT_EQ(s.caption, QStringLiteral("Ligação à Base de Dados (127.0.0.1,1) -> Abrir Ligação"));
        // The message is a fixed heading, then the failure reason, then "[ " and whatever follows
        // it.
        EXPECT_TRUE(s.text.startsWith(QStringLiteral("Processo/Validação não Executado\n\nFalha na Ligação ao "
                                                     "Servidor ou não pode abrir mais Ligações na Transacção\n\n[ ")))
            << s.text.toStdString();
        EXPECT_FALSE(s.text.contains(QStringLiteral("Segr3do")));
        EXPECT_FALSE(s.caption.contains(QStringLiteral("Segr3do")));
    }
    // After both handlers are used up, a look-up on the unreachable server still returns an empty
    // string.
    EXPECT_EQ(MainMod::Valor_Campo_str(QStringLiteral("ParamGeral"), QStringLiteral("TempoEnvio")), QString());
}

TEST(DataServer, AWrongPasswordShowsTheLoginMessageUnlessSuppressed) {
    zp::test::RejectingTdsServer server;
    // A port of 0 would mean the rejecting server got no port, so the test stops there.
    ASSERT_NE(server.port(), 0);
    const QString host = QStringLiteral("127.0.0.1,%1").arg(server.port());
    zp::test::ConnectionSettingsGuard settings(host, QStringLiteral("sa"), QStringLiteral("Segr3do"));
    {
        ui::DialogScript script;
        std::vector<ShownDialog> shown;
        captureDialogs(script, shown);
        db::Connection conn;
        EXPECT_FALSE(Gerex::Abre_Connexao(conn, QStringLiteral("Brelvix"), 10, 10));
        EXPECT_FALSE(conn.isOpen());
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].caption,
                  QStringLiteral("Ligação à Base de Dados (") + host + QStringLiteral(") -> Abrir Ligação"));
        EXPECT_TRUE(shown[0].text.startsWith(
            QStringLiteral("Processo/Validação não Executado\n\nO Utilizador(Login) ou Password é Inválido!\n\n[ ")))
            << shown[0].text.toStdString();
        EXPECT_FALSE(shown[0].text.contains(QStringLiteral("Segr3do")));
    }
    ui::DialogScript quiet;
    db::Connection conn;
    EXPECT_FALSE(Gerex::Abre_Connexao(conn, QStringLiteral("Brelvix"), 10, 10, true));
    EXPECT_EQ(quiet.shown().size(), 0u);
    // Both attempts reached the server and were refused, including the suppressed one: suppression
    // hides the dialog but still makes the attempt.
    EXPECT_EQ(server.loginsRejected(), 2);
}

TEST(DataServer, APasswordWrittenIntoAnOdbcServerNameIsMaskedInTheCaption) {
    // The password is written as a PWD attribute inside the server text, not in the password
    // setting.
    zp::test::ConnectionSettingsGuard settings(QStringLiteral("odbc:Driver=NoSuchDriver;PWD=Segr3do"));
    ui::DialogScript script;
    std::vector<ShownDialog> shown;
    captureDialogs(script, shown);
    db::Connection conn;
    EXPECT_FALSE(Gerex::Abre_Connexao(conn));
    ASSERT_EQ(shown.size(), 1u);
    // In the caption, only the attribute's value is replaced by four asterisks.
    EXPECT_EQ(shown[0].caption,
              QStringLiteral("Ligação à Base de Dados (odbc:Driver=NoSuchDriver;PWD=****) -> Abrir Ligação"));
    EXPECT_FALSE(shown[0].text.contains(QStringLiteral("Segr3do")));
}

// A short password does not turn the driver's message into a string of masks
// (nor tell which letters it holds): it is masked only as an attribute value.
TEST(DataServer, AShortPasswordLeavesTheDriverTextReadable) {
    // One-letter and three-letter passwords, each tried once in the server text and once in the
    // password setting.
    for (const QString &password : {QStringLiteral("e"), QStringLiteral("a"), QStringLiteral("ver")}) {
        for (const bool inServer : {false, true}) {
            SCOPED_TRACE(password.toStdString() + (inServer ? " in the server text" : " in the password box"));
            const QString server = inServer ? QStringLiteral("odbc:Driver=NoSuchDriver;PWD=") + password
                                            : QStringLiteral("odbc:Driver=NoSuchDriver");
            zp::test::ConnectionSettingsGuard settings(server, QStringLiteral("tester"),
                                                       inServer ? QString() : password);
            ui::DialogScript script;
            std::vector<ShownDialog> shown;
            captureDialogs(script, shown);
            db::Connection conn;
            EXPECT_FALSE(Gerex::Abre_Connexao(conn));
            ASSERT_EQ(shown.size(), 1u);
            // The caption shows the mask only when the password was in the server text.
            EXPECT_EQ(shown[0].caption, QStringLiteral("Ligação à Base de Dados (odbc:Driver=NoSuchDriver") +
                                            (inServer ? QStringLiteral(";PWD=****") : QString()) +
                                            QStringLiteral(") -> Abrir Ligação"));
            // The driver text has no masks at all, and its "Driver Manager" part stays intact.
            EXPECT_FALSE(shown[0].text.contains(QStringLiteral("****"))) << shown[0].text.toStdString();
            EXPECT_TRUE(shown[0].text.contains(QStringLiteral("Driver Manager"))) << shown[0].text.toStdString();
        }
    }
}

// SQL Server count texts name the result with "TotReg=", read with nolock, and begin the condition
// with the fixed "NumRegisto>0". The caller's condition is then appended as is.
TEST(DataStatements, SqlServerGetsTheCountAndLookUpTexts) {
    const db::Dialect &sqlServer = db::dialectFor(db::DatabaseType::SqlServer);
    EXPECT_EQ(data::contaRegistosSql(sqlServer, "FicheirosRecebe", "NumRegisto", " and Processada='N'", "", false),
              "Select TotReg=Count(FicheirosRecebe.NumRegisto) from FicheirosRecebe with (nolock)  where "
              "FicheirosRecebe.NumRegisto>0  and Processada='N'");
    // A condition of spaces adds no where clause. Distinct goes inside Count, and the join text
    // follows the table.
    EXPECT_EQ(data::contaRegistosSql(sqlServer, "T", "C", "  ", " inner join U on U.K = T.K ", true),
              "Select TotReg=Count( Distinct T.C) from T with (nolock)  inner join U on U.K = T.K ");
    // Only spaces make a condition blank.
    EXPECT_EQ(data::contaRegistosSql(sqlServer, "T", "C", "\t", "", false),
              "Select TotReg=Count(T.C) from T with (nolock)  where T.NumRegisto>0 \t");
    EXPECT_EQ(data::valorCampoSql(sqlServer, "ParamGeral", "TempoEnvio", "", ""),
              "select TempoEnvio  from ParamGeral with (nolock) ");
    // The where column is compared with a bound "?", and the last argument is appended after it.
    EXPECT_EQ(data::valorCampoSql(sqlServer, "ClientesBVX", "Descricao", "Codigo", "and X = 1"),
              "select Descricao  from ClientesBVX with (nolock)  where Codigo = ? and X = 1");

    const db::Dialect &sqlite = db::dialectFor(db::DatabaseType::Sqlite);
    // SQLite uses "as TotReg", has no nolock, and adds no where clause for a blank condition.
    EXPECT_EQ(data::contaRegistosSql(sqlite, "T", "C", "", "", false), "Select Count(T.C) as TotReg from T ");
    EXPECT_EQ(data::valorCampoSql(sqlite, "T", "C", "W", ""),
              "select C  from T  where rtrim(W) = rtrim(?) collate nocase ");
}
