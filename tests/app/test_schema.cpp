// The schema upgrade on embedded databases in several states, and the
// statements SQL Server receives.

#include "app/appfixture.h"
#include "app/schema/schema.h"
#include "common/data/connexao.h"
#include "common/data/mainmod.h"
#include "platform/db/connection.h"
#include "platform/error.h"
#include "platform/ui/dialogs.h"
#include "support/testsupport.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace {

using zp::schema::Step;

// A description of every table, column and index of an SQLite database.
QStringList catalogue(zp::db::Connection &conn) {
    // Lists every non-internal schema object as "type:name:table", then each table's columns as
    // "table.column type" in declared order. Comparing two such lists catches any added, dropped,
    // retyped or reordered column and any new table or index.
    QStringList out;
    QStringList tables;
    {
        zp::db::Reader r = conn.query(QStringLiteral(
            "SELECT type, name, tbl_name FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' ORDER BY type, name"));
        while (r.next()) {
            out << r.value(0).toString() + ":" + r.value(1).toString() + ":" + r.value(2).toString();
            if (r.value(0).toString() == QLatin1String("table"))
                tables << r.value(1).toString();
        }
    }
    for (const QString &t : tables) {
        zp::db::Reader r = conn.query(QStringLiteral("SELECT name, type FROM pragma_table_info(?) ORDER BY cid"), {t});
        while (r.next())
            out << t + "." + r.value(0).toString() + " " + r.value(1).toString();
    }
    return out;
}

// Points the program's server setting at a SQLite file in a temporary folder for each test and
// restores the earlier server afterwards, so Abre_Connexao opens a fresh embedded database.
class SchemaUpgrade : public ::testing::Test {
protected:
    zp::test::TempFolder folder;
    // Captured when the fixture is built, before SetUp changes it.
    QString savedServer = zp::MainMod::strSQL_Servidor;

    void SetUp() override {
        zp::MainMod::strSQL_Servidor = QStringLiteral("sqlite:") + folder.file(QStringLiteral("brelvix.db"));
        zp::MainMod::strSQL_Autenticacao = QStringLiteral("SQL");
    }
    void TearDown() override { zp::MainMod::strSQL_Servidor = savedServer; }

    // Opens through the program's own connection routine. EXPECT is used rather than ASSERT
    // because this helper returns a value.
    std::unique_ptr<zp::db::Connection> open() {
        auto conn = std::make_unique<zp::db::Connection>();
        EXPECT_TRUE(zp::Gerex::Abre_Connexao(*conn, QStringLiteral("Brelvix"), 120, 60, true));
        return conn;
    }
};

TEST_F(SchemaUpgrade, RunTwiceOnFreshDatabaseGivesSameSchemaSilently) {
    zp::ui::DialogScript dialogs;
    auto conn = open();
    // Creates the network tables and runs the upgrade, then does both again; the second pass must
    // leave the catalogue unchanged and raise no dialog.
    ASSERT_TRUE(zp::schema::criarTabelasRede(*conn));
    zp::schema::criarActualizarTabelas(*conn);
    const QStringList first = catalogue(*conn);
    ASSERT_TRUE(zp::schema::criarTabelasRede(*conn));
    zp::schema::criarActualizarTabelas(*conn);
    EXPECT_EQ(catalogue(*conn), first);
    EXPECT_TRUE(dialogs.shown().empty());

    for (const char *expected :
         {"table:ParamGeral:ParamGeral", "table:EquivalenciasClientes:EquivalenciasClientes",
          "table:EquivalenciasFornecedores:EquivalenciasFornecedores",
          "table:Encomendas_Fornecedores:Encomendas_Fornecedores", "table:ClientesBVX:ClientesBVX",
          "table:FicheirosRecebe:FicheirosRecebe", "table:FicheirosEnviar:FicheirosEnviar",
          "ParamGeral.TempoEnvio smallint", "ClientesBVX.Descricao varchar(50)",
          "EquivalenciasClientes.NomeFicheiro_DataHora varchar(1)", "EquivalenciasClientes.CodigoDestino varchar(10)",
          "EquivalenciasFornecedores.ValidarConteudo varchar(1)",
          "EquivalenciasFornecedores.NomeFicheiro_Extensao varchar(10)", "Encomendas_Fornecedores.Numero varchar(14)",
          "FicheirosRecebe.NumDocumento varchar(14)", "FicheirosEnviar.NumDocumento varchar(14)"})
        EXPECT_TRUE(first.contains(QString::fromLatin1(expected))) << expected;
    // One unique index per equivalence table.
    EXPECT_EQ(first.filter(QStringLiteral("index:")).size(), 2) << first.join('\n').toStdString();
    // The upgrade inserts no ParamGeral row into an empty table.
    EXPECT_EQ(conn->scalar(QStringLiteral("SELECT COUNT(*) FROM ParamGeral")).toInt(), 0);
}

TEST_F(SchemaUpgrade, FillsNullsOfColumnsAddedToExistingRows) {
    auto conn = open();
    // Tables as an earlier version left them: created columns only, with rows.
    ASSERT_TRUE(zp::schema::criarTabelasRede(*conn));
    // Runs only the CREATE TABLE steps, leaving tables with their created columns and none of the
    // added ones.
    for (const Step &step : zp::schema::upgradeSteps(zp::db::DatabaseType::Sqlite)) {
        if (step.kind == Step::Kind::Direct && step.text.startsWith(QLatin1String("CREATE TABLE")))
            conn->execute(step.text);
    }
    // Inserts one row per table whose columns the upgrade adds, so the fill steps have rows to
    // update.
    conn->execute("INSERT INTO ParamGeral (CaminhoGeral_Recepcao) VALUES ('/tmp/r')");
    conn->execute("INSERT INTO ClientesBVX (Codigo, Contribuinte) VALUES ('0012', '501234567')");
    conn->execute(
        "INSERT INTO EquivalenciasClientes (CodigoBVXAutorizado, CodigoBVX, Activo) VALUES ('0012', '0099', 'S')");
    conn->execute(
        "INSERT INTO EquivalenciasFornecedores (CodigoBVXAutorizado, CodigoBVX, Activo) VALUES ('0012', '0099', 'S')");

    zp::ui::DialogScript dialogs;
    zp::schema::criarActualizarTabelas(*conn);
    const QStringList upgraded = catalogue(*conn);
    EXPECT_EQ(upgraded.filter(QStringLiteral("index:")).size(), 2) << upgraded.join('\n').toStdString();

    // Added columns on existing rows get their fill values: TempoEnvio 5, ArranqueAutomatico "N",
    // and "" for the text columns.
    EXPECT_EQ(conn->scalar("SELECT TempoEnvio FROM ParamGeral").toInt(), 5);
    EXPECT_EQ(conn->scalar("SELECT ArranqueAutomatico FROM ParamGeral").toString(), QStringLiteral("N"));
    EXPECT_EQ(conn->scalar("SELECT Descricao FROM ClientesBVX").toString(), QStringLiteral(""));
    // The fill is a non-null empty string, not NULL.
    EXPECT_FALSE(conn->scalar("SELECT Descricao FROM ClientesBVX").isNull());
    EXPECT_EQ(conn->scalar("SELECT NomeFicheiro_Extensao FROM EquivalenciasClientes").toString(), QStringLiteral(""));
    EXPECT_EQ(conn->scalar("SELECT NomeFicheiro_DataHora FROM EquivalenciasClientes").toString(), QStringLiteral("N"));
    EXPECT_EQ(conn->scalar("SELECT CodigoDestino FROM EquivalenciasClientes").toString(), QStringLiteral(""));
    EXPECT_EQ(conn->scalar("SELECT NomeFicheiro_Extensao FROM EquivalenciasFornecedores").toString(),
              QStringLiteral(""));
    // "" and not "N" for a supplier row older than the column.
    EXPECT_EQ(conn->scalar("SELECT ValidarConteudo FROM EquivalenciasFornecedores").toString(), QStringLiteral(""));
    EXPECT_FALSE(conn->scalar("SELECT ValidarConteudo FROM EquivalenciasFornecedores").isNull());

    // A NULL written later is replaced at the next start; other values stay.
    conn->execute("UPDATE ParamGeral SET TempoEnvio = NULL, ArranqueAutomatico = 'S'");
    zp::schema::criarActualizarTabelas(*conn);
    // The fill step replaces only NULL, so the "S" written earlier survives.
    EXPECT_EQ(conn->scalar("SELECT TempoEnvio FROM ParamGeral").toInt(), 5);
    EXPECT_EQ(conn->scalar("SELECT ArranqueAutomatico FROM ParamGeral").toString(), QStringLiteral("S"));
    // The second run on existing tables leaves the same schema, silently.
    EXPECT_EQ(catalogue(*conn), upgraded);
    EXPECT_TRUE(dialogs.shown().empty());
    // Still one row: the upgrade adds none to a table that already has one.
    EXPECT_EQ(conn->scalar("SELECT COUNT(*) FROM ParamGeral").toInt(), 1);
}

TEST_F(SchemaUpgrade, MissingNetworkTableSkipsOnlyItsStatements) {
    // No network tables at all: the program's own tables still stand.
    auto conn = open();
    // Without criarTabelasRede, the steps on the missing tables are skipped and only four tables
    // are created.
    zp::schema::criarActualizarTabelas(*conn);
    const QStringList tables = catalogue(*conn).filter(QStringLiteral("table:"));
    EXPECT_EQ(tables.size(), 4) << tables.join(' ').toStdString();
    // Steps after the skipped ones still run.
    EXPECT_TRUE(catalogue(*conn).contains("EquivalenciasFornecedores.ValidarConteudo varchar(1)"));
}

TEST_F(SchemaUpgrade, NetworkTablesCreatedOnlyWhenMissing) {
    auto conn = open();
    // Sets up a ClientesBVX that already exists, with an extra column and one row.
    conn->execute("CREATE TABLE ClientesBVX (Codigo varchar(4), Contribuinte varchar(9), Morada varchar(50))");
    conn->execute("INSERT INTO ClientesBVX (Codigo, Contribuinte, Morada) VALUES ('0012', '501234567', 'Rua')");
    // criarTabelasRede keeps the existing table, its column and its row, and creates the missing
    // message tables.
    ASSERT_TRUE(zp::schema::criarTabelasRede(*conn));
    const QStringList after = catalogue(*conn);
    EXPECT_TRUE(after.contains("ClientesBVX.Morada varchar(50)"));
    EXPECT_TRUE(after.contains("table:FicheirosRecebe:FicheirosRecebe"));
    EXPECT_TRUE(after.contains("table:FicheirosEnviar:FicheirosEnviar"));
    EXPECT_EQ(conn->scalar("SELECT COUNT(*) FROM ClientesBVX").toInt(), 1);
}

TEST_F(SchemaUpgrade, DuplicatePairLeavesTableWithoutIndex) {
    auto conn = open();
    const QList<Step> steps = zp::schema::upgradeSteps(zp::db::DatabaseType::Sqlite);
    // steps[7] is the eighth step, the CREATE TABLE of EquivalenciasClientes; the SQLite list
    // keeps the SQL Server order, so the index step follows it.
    conn->execute(steps[7].text); // EquivalenciasClientes, created before its index
    // Two identical pairs make the unique index impossible to build.
    conn->execute("INSERT INTO EquivalenciasClientes (CodigoBVXAutorizado, CodigoBVX) VALUES ('0012', '0099')");
    conn->execute("INSERT INTO EquivalenciasClientes (CodigoBVXAutorizado, CodigoBVX) VALUES ('0012', '0099')");
    // The failing index step is passed over without stopping the run.
    zp::schema::criarActualizarTabelas(*conn);
    EXPECT_EQ(
        conn->scalar("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND tbl_name = 'EquivalenciasClientes'")
            .toInt(),
        0);
    // The other equivalence table still gets its index.
    EXPECT_EQ(
        conn->scalar(
                "SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND tbl_name = 'EquivalenciasFornecedores'")
            .toInt(),
        1);
    // A later fill step still reached both duplicate rows.
    EXPECT_EQ(conn->scalar("SELECT COUNT(*) FROM EquivalenciasClientes WHERE CodigoDestino = ''").toInt(), 2);
}

class SchemaRules : public zp::test::AppFixture {};

// The unique pair index ignores case, so "00ab" collides with "00AB", while a different CodigoBVX
// is accepted.
TEST_F(SchemaRules, SeedingPairIsUniqueIgnoringCase) {
    auto conn = db.open();
    for (const char *table : {"EquivalenciasClientes", "EquivalenciasFornecedores"}) {
        const QString insert =
            QStringLiteral("INSERT INTO %1 (CodigoBVXAutorizado, CodigoBVX, Activo) VALUES (?, ?, 'N')")
                .arg(QLatin1String(table));
        conn->execute(insert, {"00AB", "0099"});
        EXPECT_THROW(conn->execute(insert, {"00AB", "0099"}), zp::Error) << table;
        EXPECT_THROW(conn->execute(insert, {"00ab", "0099"}), zp::Error) << table;
        EXPECT_NO_THROW(conn->execute(insert, {"00AB", "0098"})) << table;
    }
}

// Each column takes exactly its width and refuses one character more. Numero takes 14, the width
// set by the later Alter step rather than the 10 it is created with.
TEST_F(SchemaRules, OverLongValuesAreRefusedLikeTheServer) {
    struct Case {
        const char *table;
        const char *column;
        int width;
    } cases[] = {
        {"Encomendas_Fornecedores", "Receptor_Nome", 50},  {"Encomendas_Fornecedores", "Numero", 14},
        {"Encomendas_Fornecedores", "Produto_Codigo", 15}, {"Encomendas_Fornecedores", "Produto_Descricao", 50},
        {"EquivalenciasClientes", "CodigoDestino", 10},    {"EquivalenciasFornecedores", "NomeFicheiro_Extensao", 10},
        {"ParamGeral", "CaminhoGeral_Envio", 200},
    };
    auto conn = db.open();
    for (const Case &c : cases) {
        const QString insert = QStringLiteral("INSERT INTO %1 (%2) VALUES (?)").arg(c.table, c.column);
        EXPECT_NO_THROW(conn->execute(insert, {QString(c.width, 'x')})) << c.table << "." << c.column;
        EXPECT_THROW(conn->execute(insert, {QString(c.width + 1, 'x')}), zp::Error) << c.table << "." << c.column;
    }
}

TEST_F(SchemaRules, FlagsCompareIgnoringCase) {
    auto conn = db.open();
    // A lowercase flag stored as written still matches "N" in a WHERE clause.
    conn->execute("INSERT INTO Encomendas_Fornecedores (Processada, Emissor) VALUES ('n', '0012')");
    EXPECT_EQ(conn->scalar("SELECT COUNT(*) FROM Encomendas_Fornecedores WHERE Processada = ?", {"N"}).toInt(), 1);
}

// Pins the exact SQL Server statements and their order. Texts are compared character for
// character, including the leading blank and double spaces of the index statements.
TEST(SchemaStatements, SqlServerTexts) {
    // The column list both equivalence tables share, up to Activo and its trailing separator.
    const QString eqColumns =
        "[NumRegisto] [numeric](18, 0) IDENTITY (1, 1) NOT NULL, [CodigoBVXAutorizado] [varchar] (4) NULL, "
        "[CodigoBVX] [varchar] (4) NULL, [NomeBVX] [varchar] (100) NULL, [CodigoExterno] [varchar] (20) NULL, "
        "[Directorio] [varchar] (200) NULL, [NomeFicheiro] [varchar] (50) NULL, [Activo] [varchar] (1) NULL, ";
    const struct {
        Step::Kind kind;
        const char *table;
        const char *column;
        QString text;
    } expected[] = {
        {Step::Kind::Direct, "", "",
         "CREATE TABLE [dbo].[ParamGeral] ([NumRegisto] [numeric](18, 0) IDENTITY (1, 1) NOT NULL, "
         "[CaminhoGeral_Recepcao] [varchar] (200) NULL, [CaminhoGeral_Envio] [varchar] (200) NULL, "
         "CONSTRAINT [PK_ParamGeral] PRIMARY KEY CLUSTERED ([NumRegisto]) ON [PRIMARY]) ON [PRIMARY]"},
        {Step::Kind::Add, "ParamGeral", "TempoEnvio", "smallint null"},
        {Step::Kind::Direct, "", "", "Update ParamGeral set TempoEnvio=5 where TempoEnvio is null"},
        {Step::Kind::Add, "ParamGeral", "ArranqueAutomatico", "varchar (1) null"},
        {Step::Kind::Direct, "", "", "Update ParamGeral set ArranqueAutomatico='N' where ArranqueAutomatico is null"},
        {Step::Kind::Add, "ClientesBVX", "Descricao", "varchar (50) null"},
        {Step::Kind::Direct, "", "", "Update ClientesBVX set Descricao='' where Descricao is null"},
        {Step::Kind::Direct, "", "",
         "CREATE TABLE [dbo].[EquivalenciasClientes] (" + eqColumns +
             "CONSTRAINT [PRK_EquivalenciasClientes] PRIMARY KEY CLUSTERED ([NumRegisto]) ON [PRIMARY]) ON [PRIMARY]"},
        {Step::Kind::Direct, "", "",
         " CREATE  UNIQUE  INDEX [IDX_CodigoBVX] ON [dbo].[EquivalenciasClientes]([CodigoBVX], [CodigoBVXAutorizado]) "
         "ON [PRIMARY]"},
        {Step::Kind::Direct, "", "",
         "CREATE TABLE [dbo].[EquivalenciasFornecedores] (" + eqColumns +
             "CONSTRAINT [PRK_EquivalenciasFornecedores] PRIMARY KEY CLUSTERED ([NumRegisto]) ON [PRIMARY]) ON "
             "[PRIMARY]"},
        {Step::Kind::Direct, "", "",
         " CREATE  UNIQUE  INDEX [IDX_CodigoBVX] ON [dbo].[EquivalenciasFornecedores]([CodigoBVX], "
         "[CodigoBVXAutorizado]) ON [PRIMARY]"},
        {Step::Kind::Add, "EquivalenciasClientes", "NomeFicheiro_Extensao", "varchar (10) null"},
        {Step::Kind::Direct, "", "",
         "Update EquivalenciasClientes set NomeFicheiro_Extensao='' where NomeFicheiro_Extensao is null"},
        {Step::Kind::Add, "EquivalenciasClientes", "NomeFicheiro_DataHora", "varchar (1) null"},
        {Step::Kind::Direct, "", "",
         "Update EquivalenciasClientes set NomeFicheiro_DataHora='N' where NomeFicheiro_DataHora is null"},
        {Step::Kind::Add, "EquivalenciasFornecedores", "NomeFicheiro_Extensao", "varchar (10) null"},
        {Step::Kind::Direct, "", "",
         "Update EquivalenciasFornecedores set NomeFicheiro_Extensao='' where NomeFicheiro_Extensao is null"},
        {Step::Kind::Direct, "", "",
         "CREATE TABLE [dbo].[Encomendas_Fornecedores] ([NumRegisto] [numeric](18, 0) IDENTITY (1, 1) NOT NULL, "
         "[Processada] [varchar] (1) NULL, [Emissor] [varchar] (4) NULL, [Receptor] [varchar] (4) NULL, "
         "[Receptor_CodigoExterno] [varchar] (20) NULL, [Receptor_Nome] [varchar] (50) NULL, "
         "[Numero] [varchar] (10) NULL, [Data] [varchar] (10) NULL, [Produto_Codigo] [varchar] (15) NULL, "
         "[Produto_Descricao] [varchar] (50) NULL, [Produto_Quantidade] [varchar] (20) NULL, "
         "CONSTRAINT [PRK_Encomendas_Fornecedores] PRIMARY KEY CLUSTERED ([NumRegisto]) ON [PRIMARY]) ON [PRIMARY]"},
        {Step::Kind::Add, "EquivalenciasFornecedores", "ValidarConteudo", "varchar (1) null"},
        {Step::Kind::Direct, "", "",
         "Update EquivalenciasFornecedores set ValidarConteudo='' where ValidarConteudo is null"},
        {Step::Kind::Add, "EquivalenciasClientes", "CodigoDestino", "varchar (10) null"},
        {Step::Kind::Direct, "", "", "Update EquivalenciasClientes set CodigoDestino='' where CodigoDestino is null"},
        {Step::Kind::Alter, "Encomendas_Fornecedores", "Numero", "varchar (14) null"},
        {Step::Kind::Alter, "FicheirosRecebe", "NumDocumento", "varchar (14) NULL "},
        {Step::Kind::Alter, "FicheirosEnviar", "NumDocumento", "varchar (14) NULL "},
        // SQL Server only: the index the staged-row queries seek, made once.
        {Step::Kind::Direct, "", "",
         "IF NOT EXISTS (SELECT 1 FROM sys.indexes WHERE name = 'IDX_Encomendas_Fornecedores_Ordem' "
         "AND object_id = OBJECT_ID('dbo.Encomendas_Fornecedores')) "
         "CREATE INDEX [IDX_Encomendas_Fornecedores_Ordem] ON [dbo].[Encomendas_Fornecedores]"
         "([Emissor], [Receptor], [Numero], [Processada]) ON [PRIMARY]"},
    };
    // The loop reads expected by the same count of 26, so adding a step means updating both the
    // count and the table.
    const QList<Step> steps = zp::schema::upgradeSteps(zp::db::DatabaseType::SqlServer);
    ASSERT_EQ(steps.size(), 26);
    for (int i = 0; i < 26; ++i) {
        SCOPED_TRACE(i + 1);
        EXPECT_EQ(steps[i].kind, expected[i].kind);
        EXPECT_EQ(steps[i].text, expected[i].text);
        // Only Add and Alter steps carry a table and column; Direct steps are checked by their
        // text alone.
        if (steps[i].kind != Step::Kind::Direct) {
            EXPECT_EQ(steps[i].table, QString::fromLatin1(expected[i].table));
            EXPECT_EQ(steps[i].column, QString::fromLatin1(expected[i].column));
        }
    }
    // The same statements, in the same order, reach SQLite (but the index).
    const QList<Step> sqlite = zp::schema::upgradeSteps(zp::db::DatabaseType::Sqlite);
    ASSERT_EQ(sqlite.size(), 25);
    for (int i = 0; i < 25; ++i) {
        EXPECT_EQ(sqlite[i].kind, steps[i].kind) << i + 1;
        EXPECT_EQ(sqlite[i].table, steps[i].table) << i + 1;
        EXPECT_EQ(sqlite[i].column, steps[i].column) << i + 1;
        // SQLite texts carry no [dbo] schema prefix.
        EXPECT_FALSE(sqlite[i].text.contains("[dbo]")) << i + 1;
    }
}

} // namespace

namespace {

// The database layer's warnings while alive.
struct DbWarnings : test::LoggedWarnings {
    // Collects warnings logged under the "zp.db" category until it is destroyed.
    DbWarnings() : LoggedWarnings({"zp.db"}) {}
};

} // namespace

// Every start after the first meets its tables and indexes already there: no
// warning for that; a step that really fails (a unique index over duplicate
// pairs) still warns.
TEST_F(SchemaUpgrade, ObjectsThereAlreadyAreNoWarningARealFailureIs) {
    // The first run creates every table and index.
    auto conn = open();
    ASSERT_TRUE(zp::schema::criarTabelasRede(*conn));
    zp::schema::criarActualizarTabelas(*conn);
    {
        // Scoped so it stops collecting before the failure is set up.
        DbWarnings warnings;
        ASSERT_TRUE(zp::schema::criarTabelasRede(*conn));
        zp::schema::criarActualizarTabelas(*conn);
        EXPECT_TRUE(warnings.lines.isEmpty()) << warnings.lines.join(u'\n').toStdString();
    }
    // On SQLite the pair index is named IDX_EquivalenciasClientes_CodigoBVX. Dropping it and
    // adding a duplicate pair makes rebuilding it fail.
    conn->execute("DROP INDEX IDX_EquivalenciasClientes_CodigoBVX");
    conn->execute("INSERT INTO EquivalenciasClientes (CodigoBVXAutorizado, CodigoBVX) VALUES ('0012', '0099')");
    conn->execute("INSERT INTO EquivalenciasClientes (CodigoBVXAutorizado, CodigoBVX) VALUES ('0012', '0099')");
    DbWarnings warnings;
    zp::schema::criarActualizarTabelas(*conn);
    // Exactly one warning appears, for the failed index step alone.
    ASSERT_EQ(warnings.lines.size(), 1) << warnings.lines.join(u'\n').toStdString();
    EXPECT_TRUE(warnings.lines.first().startsWith(QStringLiteral("Schema step: ")))
        << warnings.lines.first().toStdString();
}
