// Start-up seeding of the default equivalences.

#include "networkfixture.h"

#include "common/data/mainmod.h"
#include "network/BVX.h"
#include "platform/ui/dialogs.h"

#include <QStringList>

namespace zp::test {
namespace {

// The two tables the seeding fills; every test checks both.
const QStringList kTables{QStringLiteral("EquivalenciasClientes"), QStringLiteral("EquivalenciasFornecedores")};

class SeedingTest : public NetworkFixture {};

// An entity outside the partner list gets six rows per table, while 0012, itself a partner code,
// gets five because no row pairs an entity with itself. Every seeded row is inactive, has a null
// folder, file name and external code, and carries the partner's name as NomeBVX.
TEST_F(SeedingTest, EveryEntityGetsInactiveDefaultsInBothTablesButNeverItself) {
    db.addEntity(QStringLiteral("0100"), QStringLiteral("Loja"));
    db.addEntity(QStringLiteral("0012"), QStringLiteral("Armazém")); // one of the partner codes

    BVX::Lista_de_EntidadesBVX();

    for (const QString &table : kTables) {
        SCOPED_TRACE(table.toStdString());
        EXPECT_EQ(db.count(table, QStringLiteral("CodigoBVXAutorizado='0100'")), 6);
        EXPECT_EQ(db.count(table, QStringLiteral("CodigoBVXAutorizado='0012'")), 5);
        EXPECT_EQ(db.count(table, QStringLiteral("CodigoBVXAutorizado=CodigoBVX")), 0);
        EXPECT_EQ(db.count(table, QStringLiteral("Activo<>'N' or Activo is null")), 0);
        EXPECT_EQ(db.count(table, QStringLiteral("Directorio is not null or NomeFicheiro is not null"
                                                 " or CodigoExterno is not null")),
                  0);
        for (const BVX::DefaultPartner &p : BVX::defaultPartners())
            EXPECT_EQ(db.scalar(QStringLiteral("select NomeBVX from ") + table +
                                    QStringLiteral(" where CodigoBVXAutorizado='0100' and CodigoBVX=?"),
                                {p.codigo})
                          .toString(),
                      p.nome);
    }
}

TEST_F(SeedingTest, SecondRunAddsOnlyMissingPairsAndKeepsChangedRows) {
    db.addEntity(QStringLiteral("0100"));
    BVX::Lista_de_EntidadesBVX();

    // One seeded row is edited and another deleted before a second entity arrives. The second run
    // brings each table to 12 rows, six per entity, so the deleted pair comes back while the
    // edited row keeps its changes.
    db.exec(QStringLiteral("update EquivalenciasClientes set Activo='S', Directorio='/tmp/x/', NomeBVX='Meu' "
                           "where CodigoBVXAutorizado='0100' and CodigoBVX='0003'"));
    db.exec(QStringLiteral("delete from EquivalenciasFornecedores where CodigoBVXAutorizado='0100' and "
                           "CodigoBVX='0031'"));
    db.addEntity(QStringLiteral("0200"));

    BVX::Lista_de_EntidadesBVX();

    for (const QString &table : kTables) {
        SCOPED_TRACE(table.toStdString());
        EXPECT_EQ(db.count(table), 12);
        EXPECT_EQ(db.count(table, QStringLiteral("CodigoBVXAutorizado='0200'")), 6);
    }
    EXPECT_EQ(db.count(QStringLiteral("EquivalenciasClientes"),
                       QStringLiteral("CodigoBVX='0003' and Activo='S' and Directorio='/tmp/x/' and NomeBVX='Meu'")),
              1);
    EXPECT_EQ(db.count(QStringLiteral("EquivalenciasFornecedores"),
                       QStringLiteral("CodigoBVXAutorizado='0100' and CodigoBVX='0031'")),
              1);
}

TEST_F(SeedingTest, TableWithoutItsUniqueIndexStillGetsNoDuplicates) {
    for (const QString &table : kTables) {
        // Indexes with a non-null sql are the ones created explicitly, since SQLite's automatic
        // ones have a null sql; dropping them leaves nothing in the table to block a duplicate
        // pair.
        const QVariant index = db.scalar(
            QStringLiteral("select name from sqlite_master where type='index' and tbl_name=? and sql is not null"),
            {table});
        ASSERT_FALSE(index.isNull()) << table.toStdString();
        db.exec(QStringLiteral("drop index ") + index.toString());
    }
    db.addEntity(QStringLiteral("0100"));
    // A pre-existing active pair with its own name must survive two runs unchanged, and each table
    // must still end with exactly six rows.
    db.addEquivalence(QStringLiteral("EquivalenciasClientes"), QStringLiteral("0100"), QStringLiteral("0002"),
                      QStringLiteral("Já existia"), QStringLiteral("S"));

    BVX::Lista_de_EntidadesBVX();
    BVX::Lista_de_EntidadesBVX();

    for (const QString &table : kTables)
        EXPECT_EQ(db.count(table), 6) << table.toStdString();
    EXPECT_EQ(db.scalar(QStringLiteral("select NomeBVX from EquivalenciasClientes where CodigoBVX='0002'")).toString(),
              QStringLiteral("Já existia"));
}

// With no entity nothing is seeded. With a blank server the run fails silently, showing no box and
// inserting nothing; count() opens serverName() itself, so restoring the settings matters only for
// what follows.
TEST_F(SeedingTest, WithoutEntitiesOrWithoutDatabaseNothingIsInserted) {
    BVX::Lista_de_EntidadesBVX();
    for (const QString &table : kTables)
        EXPECT_EQ(db.count(table), 0);

    db.addEntity(QStringLiteral("0100"));
    ui::DialogScript script;
    db.pointSettingsAt(QString()); // blank server: silent failure
    BVX::Lista_de_EntidadesBVX();
    EXPECT_TRUE(script.shown().empty());
    db.pointSettingsAt(db.serverName());
    for (const QString &table : kTables)
        EXPECT_EQ(db.count(table), 0);
}

} // namespace
} // namespace zp::test
