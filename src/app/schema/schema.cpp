#include "app/schema/schema.h"

#include "common/data/lookups.h"
#include "platform/core/log.h"
#include "platform/db/catalog.h"
#include "platform/db/connection.h"

#include <QStringList>

// SQLite stands in for SQL Server as follows:
// - the identity key is INTEGER PRIMARY KEY AUTOINCREMENT; no [dbo]. owner and
//   no ON [PRIMARY] filegroup;
// - index names are global in SQLite, so each table's index gets its own name;
// - every text column is declared COLLATE NOCASE, as SQL Server's default
//   collation compares ignoring case; trailing blanks are ignored only where a
//   query compares through Dialect::textEquals (QSQLITE offers no way to add a
//   collation that ignores both);
// - the width of a varchar column of the program's own tables is enforced by
//   CHECK (length(column) <= n), so an over-long value is refused as SQL
//   Server refuses it;
// - a column cannot be widened in place, so Encomendas_Fornecedores.Numero is
//   created at its final width of 14.

namespace zp::schema {

namespace {

using Kind = Step::Kind;

// A column of a table created here: varchar of a width, or another type.
struct Column {
    QString name;
    int width = 0;       // varchar width; 0 = use `type`
    QString type;        // SQL Server type text when width is 0
    QString sqliteType;  // SQLite type text when width is 0
    bool checked = true; // enforce the width on SQLite
};

struct Table {
    QString name;
    QString primaryKey;
    QList<Column> columns; // after NumRegisto
};

Column text(const QString &name, int width, bool checked = true) {
    return Column{name, width, QString(), QString(), checked};
}

Column other(const QString &name, const QString &sqlServerType, const QString &sqliteType) {
    return Column{name, 0, sqlServerType, sqliteType, false};
}

QString sqliteTextColumn(const QString &name, int width, bool checked) {
    QString out = QStringLiteral("varchar(%1) NULL COLLATE NOCASE").arg(width);
    if (checked)
        out += QStringLiteral(" CHECK (length(%1) <= %2)").arg(name).arg(width);
    return out;
}

QString createTable(const Table &table, bool sqlite) {
    QStringList parts;
    if (sqlite) {
        parts << QStringLiteral("NumRegisto INTEGER CONSTRAINT %1 PRIMARY KEY AUTOINCREMENT").arg(table.primaryKey);
        for (const Column &c : table.columns)
            parts << c.name + QLatin1Char(' ') +
                         (c.width > 0 ? sqliteTextColumn(c.name, c.width, c.checked) : c.sqliteType);
        return QStringLiteral("CREATE TABLE %1 (%2)").arg(table.name, parts.join(QStringLiteral(", ")));
    }
    parts << QStringLiteral("[NumRegisto] [numeric](18, 0) IDENTITY (1, 1) NOT NULL");
    for (const Column &c : table.columns)
        parts << QStringLiteral("[%1] ").arg(c.name) +
                     (c.width > 0 ? QStringLiteral("[varchar] (%1) NULL").arg(c.width) : c.type);
    parts << QStringLiteral("CONSTRAINT [%1] PRIMARY KEY CLUSTERED ([NumRegisto]) ON [PRIMARY]").arg(table.primaryKey);
    return QStringLiteral("CREATE TABLE [dbo].[%1] (%2) ON [PRIMARY]")
        .arg(table.name, parts.join(QStringLiteral(", ")));
}

QList<Column> equivalenceColumns() {
    return {text(QStringLiteral("CodigoBVXAutorizado"), 4),
            text(QStringLiteral("CodigoBVX"), 4),
            text(QStringLiteral("NomeBVX"), 100),
            text(QStringLiteral("CodigoExterno"), 20),
            text(QStringLiteral("Directorio"), 200),
            text(QStringLiteral("NomeFicheiro"), 50),
            text(QStringLiteral("Activo"), 1)};
}

QString createIndex(const QString &table, bool sqlite) {
    if (sqlite)
        return QStringLiteral("CREATE UNIQUE INDEX IDX_%1_CodigoBVX ON %1 (CodigoBVX, CodigoBVXAutorizado)").arg(table);
    return QStringLiteral(" CREATE  UNIQUE  INDEX [IDX_CodigoBVX] ON [dbo].[%1]([CodigoBVX], [CodigoBVXAutorizado]) "
                          "ON [PRIMARY]")
        .arg(table);
}

// An add-column step: SQL Server's type text as given; on SQLite the
// collation and the width check added.
Step addText(const QString &table, const QString &column, int width, bool sqlite) {
    return {Kind::Add, table, column,
            sqlite ? sqliteTextColumn(column, width, true) : QStringLiteral("varchar (%1) null").arg(width)};
}

Step direct(const QString &sql) { return {Kind::Direct, QString(), QString(), sql}; }

} // namespace

QList<Step> upgradeSteps(db::DatabaseType type) {
    const bool sqlite = type == db::DatabaseType::Sqlite;
    const QString paramGeral = QStringLiteral("ParamGeral");
    const QString clientes = QStringLiteral("EquivalenciasClientes");
    const QString fornecedores = QStringLiteral("EquivalenciasFornecedores");
    const QString encomendas = QStringLiteral("Encomendas_Fornecedores");

    const Table paramTable{
        paramGeral,
        QStringLiteral("PK_ParamGeral"),
        {text(QStringLiteral("CaminhoGeral_Recepcao"), 200), text(QStringLiteral("CaminhoGeral_Envio"), 200)}};
    const Table clientesTable{clientes, QStringLiteral("PRK_EquivalenciasClientes"), equivalenceColumns()};
    const Table fornecedoresTable{fornecedores, QStringLiteral("PRK_EquivalenciasFornecedores"), equivalenceColumns()};
    const Table encomendasTable{
        encomendas,
        QStringLiteral("PRK_Encomendas_Fornecedores"),
        {text(QStringLiteral("Processada"), 1), text(QStringLiteral("Emissor"), 4), text(QStringLiteral("Receptor"), 4),
         text(QStringLiteral("Receptor_CodigoExterno"), 20), text(QStringLiteral("Receptor_Nome"), 50),
         text(QStringLiteral("Numero"), sqlite ? 14 : 10), text(QStringLiteral("Data"), 10),
         text(QStringLiteral("Produto_Codigo"), 15), text(QStringLiteral("Produto_Descricao"), 50),
         text(QStringLiteral("Produto_Quantidade"), 20)}};

    QList<Step> steps{
        direct(createTable(paramTable, sqlite)),
        {Kind::Add, paramGeral, QStringLiteral("TempoEnvio"), QStringLiteral("smallint null")},
        direct(QStringLiteral("Update ParamGeral set TempoEnvio=5 where TempoEnvio is null")),
        addText(paramGeral, QStringLiteral("ArranqueAutomatico"), 1, sqlite),
        direct(QStringLiteral("Update ParamGeral set ArranqueAutomatico='N' where ArranqueAutomatico is null")),
        // A network table: no width check, as the network does not enforce one here.
        {Kind::Add, QStringLiteral("ClientesBVX"), QStringLiteral("Descricao"),
         sqlite ? QStringLiteral("varchar(50) NULL COLLATE NOCASE") : QStringLiteral("varchar (50) null")},
        direct(QStringLiteral("Update ClientesBVX set Descricao='' where Descricao is null")),
        direct(createTable(clientesTable, sqlite)),
        direct(createIndex(clientes, sqlite)),
        direct(createTable(fornecedoresTable, sqlite)),
        direct(createIndex(fornecedores, sqlite)),
        addText(clientes, QStringLiteral("NomeFicheiro_Extensao"), 10, sqlite),
        direct(QStringLiteral(
            "Update EquivalenciasClientes set NomeFicheiro_Extensao='' where NomeFicheiro_Extensao is null")),
        addText(clientes, QStringLiteral("NomeFicheiro_DataHora"), 1, sqlite),
        direct(QStringLiteral(
            "Update EquivalenciasClientes set NomeFicheiro_DataHora='N' where NomeFicheiro_DataHora is null")),
        addText(fornecedores, QStringLiteral("NomeFicheiro_Extensao"), 10, sqlite),
        direct(QStringLiteral(
            "Update EquivalenciasFornecedores set NomeFicheiro_Extensao='' where NomeFicheiro_Extensao is null")),
        direct(createTable(encomendasTable, sqlite)),
        addText(fornecedores, QStringLiteral("ValidarConteudo"), 1, sqlite),
        direct(QStringLiteral("Update EquivalenciasFornecedores set ValidarConteudo='' where ValidarConteudo is null")),
        addText(clientes, QStringLiteral("CodigoDestino"), 10, sqlite),
        direct(QStringLiteral("Update EquivalenciasClientes set CodigoDestino='' where CodigoDestino is null")),
        {Kind::Alter, encomendas, QStringLiteral("Numero"), QStringLiteral("varchar (14) null")},
        {Kind::Alter, QStringLiteral("FicheirosRecebe"), QStringLiteral("NumDocumento"),
         QStringLiteral("varchar (14) NULL ")},
        {Kind::Alter, QStringLiteral("FicheirosEnviar"), QStringLiteral("NumDocumento"),
         QStringLiteral("varchar (14) NULL ")},
    };
    // SQL Server: the staged-row queries seek their order's rows instead of
    // scanning the table, so two controllers writing supplier orders at once
    // no longer meet each other's new rows (a deadlock).
    if (!sqlite)
        steps.append(direct(
            QStringLiteral("IF NOT EXISTS (SELECT 1 FROM sys.indexes WHERE name = 'IDX_Encomendas_Fornecedores_Ordem' "
                           "AND object_id = OBJECT_ID('dbo.Encomendas_Fornecedores')) "
                           "CREATE INDEX [IDX_Encomendas_Fornecedores_Ordem] ON [dbo].[Encomendas_Fornecedores]"
                           "([Emissor], [Receptor], [Numero], [Processada]) ON [PRIMARY]")));
    return steps;
}

QList<Step> networkTableSteps() {
    // Text columns hold codes, flags, dates as "yyyy-mm-dd" and file names;
    // Conteudo and the attachments are long texts.
    const QString longText = QStringLiteral("text NULL");
    const QString smallInt = QStringLiteral("smallint NULL");
    const Table clientes{QStringLiteral("ClientesBVX"),
                         QStringLiteral("PK_ClientesBVX"),
                         {text(QStringLiteral("Codigo"), 4, false), text(QStringLiteral("Contribuinte"), 20, false)}};
    const Table recebe{
        QStringLiteral("FicheirosRecebe"),
        QStringLiteral("PK_FicheirosRecebe"),
        {text(QStringLiteral("Emissor"), 4, false), text(QStringLiteral("Receptor"), 4, false),
         text(QStringLiteral("Tipo"), 4, false), text(QStringLiteral("Processada"), 1, false),
         text(QStringLiteral("RecebidaData"), 10, false), text(QStringLiteral("RecebidaNomeFicheiro"), 255, false),
         text(QStringLiteral("NumDocumento"), 14, false), other(QStringLiteral("Conteudo"), QString(), longText)}};
    const Table enviar{QStringLiteral("FicheirosEnviar"),
                       QStringLiteral("PK_FicheirosEnviar"),
                       {text(QStringLiteral("Emissor"), 4, false),
                        text(QStringLiteral("Contribuinte"), 20, false),
                        text(QStringLiteral("Receptor"), 4, false),
                        text(QStringLiteral("Data"), 10, false),
                        text(QStringLiteral("NumDocumento"), 14, false),
                        text(QStringLiteral("Tipo"), 4, false),
                        other(QStringLiteral("Conteudo"), QString(), longText),
                        text(QStringLiteral("Enviada"), 1, false),
                        text(QStringLiteral("EnviadaData"), 10, false),
                        text(QStringLiteral("EnviadaNomeFicheiro"), 255, false),
                        other(QStringLiteral("Modulo"), QString(), smallInt),
                        text(QStringLiteral("DataEntrega"), 10, false),
                        text(QStringLiteral("HoraEntrega"), 8, false),
                        text(QStringLiteral("Utilizador"), 10, false),
                        other(QStringLiteral("Resposta"), QString(), smallInt),
                        other(QStringLiteral("DataSys"), QString(), QStringLiteral("datetime NULL")),
                        other(QStringLiteral("Tentativas"), QString(), smallInt),
                        text(QStringLiteral("NomeFicheiro1"), 255, false),
                        text(QStringLiteral("NomeFicheiro2"), 255, false),
                        other(QStringLiteral("Anexo1"), QString(), longText),
                        other(QStringLiteral("Anexo2"), QString(), longText)}};
    QList<Step> steps;
    for (const Table *t : {&clientes, &recebe, &enviar})
        steps.append({Kind::Direct, t->name, QString(), createTable(*t, true)});
    return steps;
}

namespace {

bool isExpectedSchemaFailure(const Error &e) {
    const auto *database = dynamic_cast<const db::DatabaseError *>(&e);
    if (!database)
        return false;
    // SQLSTATE 42S01 table or view exists, 42S11 index exists; SQL Server's
    // 2714 (object) and 1913 (index); SQLite says so only in its text.
    const QString state = database->sqlState().toUpper();
    if (state == QLatin1String("42S01") || state == QLatin1String("42S11") || database->nativeError() == 2714 ||
        database->nativeError() == 1913 || database->driverText().contains(QLatin1String("already exists")))
        return true;
    return e.number() == errors::MissingObject;
}

} // namespace

void criarActualizarTabelas(db::Connection &conn) {
    for (const Step &step : upgradeSteps(conn.dialect().type())) {
        switch (step.kind) {
        case Kind::Direct: try { conn.execute(step.text);
            } catch (const Error &e) {
                // A table or index there already (every start after the first), or a
                // table of the network that is missing: expected. Anything else warns.
                if (isExpectedSchemaFailure(e))
                    log::debug(zpDb, QStringLiteral("Schema step: ") + QString::fromLocal8Bit(e.what()));
                else
                    log::ignored(zpDb, QStringLiteral("Schema step"), e);
            }
            break;
        case Kind::Add: MainMod::Adiciona_Campo_bln(conn, step.table, step.column, step.text); break;
        case Kind::Alter:
            // Never narrows: a column the network widened is left as it is.
            MainMod::Altera_Campo_var(conn, step.table, step.column, step.text);
            break;
        }
    }
}

bool criarTabelasRede(db::Connection &conn) {
    if (conn.dialect().type() != db::DatabaseType::Sqlite)
        return false;
    try {
        for (const Step &step : networkTableSteps()) {
            if (!db::tableExists(conn, step.table))
                conn.execute(step.text);
        }
    } catch (const Error &e) {
        log::ignored(zpDb, QStringLiteral("Network tables"), e);
        return false;
    }
    return true;
}

} // namespace zp::schema
