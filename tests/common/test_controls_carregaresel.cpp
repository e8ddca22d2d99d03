// Filling an option selector from a table, on real databases.

#include "common/controls/SelOpta.h"
#include "common/data/carregar_esel.h"
#include "platform/error.h"
#include "platform/ui/dialogs.h"
#include "support/dbfixture.h"
#include "support/testsupport.h"

#include <QComboBox>
#include <gtest/gtest.h>

using namespace zp;

namespace {

using zp::test::itemsOf;

// The suite runs once for SQLite and once for ODBC. Each test starts with an empty ClientesBVX
// table whose NumRegisto column fills itself.
class CarregarEsel : public test::DbPathFixture {
protected:
    void SetUp() override {
        db.run({QStringLiteral("create table ClientesBVX (NumRegisto integer primary key, Codigo varchar(4), "
                               "Descricao varchar(100), Contribuinte varchar(20))")});
    }
    void add(const QVariant &codigo, const QVariant &descricao) {
        // Values are bound as parameters, so a null QVariant is stored as SQL null.
        db.exec(QStringLiteral("insert into ClientesBVX (Codigo, Descricao) values (?, ?)"), {codigo, descricao});
    }
    SelOpta esel;
};

// The text column is an SQL expression joining the code and the description, trailing space
// included.
const QString kTexto = QStringLiteral("Codigo || ' - ' || Descricao ");

TEST_P(CarregarEsel, FillsTheKeyTextListInQueryOrder) {
    add(QStringLiteral("0002"), QStringLiteral("B"));
    add(QStringLiteral("0001"), QStringLiteral("A"));
    ui::DialogScript script;
    EXPECT_EQ(Gerex::Carregar_ESEL(esel, QStringLiteral("ClientesBVX"), QStringLiteral("Codigo"), kTexto, QString(),
                                   QStringLiteral(" order by Codigo")),
              QString());
    // Lista holds key:text pairs, each ended by ";", in the query's order rather than insertion
    // order. The first key becomes the current one.
    EXPECT_EQ(esel.Lista(), QStringLiteral("0001:0001 - A;0002:0002 - B;"));
    EXPECT_EQ(itemsOf(esel), QStringList({"0001 - A", "0002 - B"}));
    EXPECT_EQ(esel.Chave(), QStringLiteral("0001"));
    // A successful load shows no dialog.
    EXPECT_TRUE(script.shown().empty());

    // A condition, and a null text read as "".
    add(QStringLiteral("0003"), QVariant());
    // The key column is given in lower case as "codigo" and still matches. The row with a null
    // description appears with an empty text after its colon.
    Gerex::Carregar_ESEL(esel, QStringLiteral("ClientesBVX"), QStringLiteral("codigo"), QStringLiteral("Descricao"),
                         QStringLiteral(" where Codigo <> '0002'"), QStringLiteral(" order by Codigo desc"));
    // The where clause drops 0002, and the descending order puts 0003 before 0001.
    EXPECT_EQ(esel.Lista(), QStringLiteral("0003:;0001:A;"));
}

TEST_P(CarregarEsel, EmptyTableLeavesTheListEmpty) {
    // A preset list checks that an empty result clears Lista while the entries already shown stay
    // in the drop-down.
    esel.setLista(QStringLiteral("9:Antigo;"));
    Gerex::Carregar_ESEL(esel, QStringLiteral("ClientesBVX"), QStringLiteral("Codigo"), kTexto, QString(),
                         QStringLiteral(" order by Codigo"));
    EXPECT_EQ(esel.Lista(), QString());
    EXPECT_EQ(itemsOf(esel), QStringList({"Antigo"})) << "an empty list leaves the entries shown";
}

TEST_P(CarregarEsel, ReadFailureIsRaisedWithTheListEmpty) {
    add(QStringLiteral("0001"), QStringLiteral("A"));
    esel.setLista(QStringLiteral("9:Antigo;"));
    // An unknown text column makes the read fail. The Error reaches the caller, and Lista is left
    // empty.
    EXPECT_THROW(Gerex::Carregar_ESEL(esel, QStringLiteral("ClientesBVX"), QStringLiteral("Codigo"),
                                      QStringLiteral("NaoExiste"), QString(), QString()),
                 Error);
    EXPECT_EQ(esel.Lista(), QString());
}

TEST_P(CarregarEsel, NamesThatAreNoIdentifiersAreRefused) {
    add(QStringLiteral("0001"), QStringLiteral("A"));
    // A table name carrying a second statement and a key carrying a trailing clause and comment
    // are both refused with an Error. The count of 1 afterward shows the table was not dropped.
    for (const auto &[table, key] :
         {std::pair{QStringLiteral("ClientesBVX; drop table ClientesBVX"), QStringLiteral("Codigo")},
          std::pair{QStringLiteral("ClientesBVX"), QStringLiteral("Codigo from ClientesBVX --")}}) {
        EXPECT_THROW(Gerex::Carregar_ESEL(esel, table, key, kTexto, QString(), QString()), Error);
        EXPECT_EQ(esel.Lista(), QString());
    }
    EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from ClientesBVX")).toInt(), 1);
}

// Each parameterised test runs once per database path, named by dbPathName.
INSTANTIATE_TEST_SUITE_P(Paths, CarregarEsel, ::testing::Values(test::DbPath::Sqlite, test::DbPath::Odbc),
                         test::dbPathName);

TEST(CarregarEselConnection, NoConnectionGivesAnEmptyList) {
    SelOpta esel;
    {
        // With a server setting of only spaces, the load gives an empty list and opens no dialog.
        test::ConnectionSettingsGuard blank(QStringLiteral("   "));
        ui::DialogScript script;
        Gerex::Carregar_ESEL(esel, QStringLiteral("ClientesBVX"), QStringLiteral("Codigo"), kTexto, QString(),
                             QString());
        EXPECT_EQ(esel.Lista(), QString());
        EXPECT_TRUE(script.shown().empty()) << "a blank server opens nothing, silently";
    }
    {
        test::TempFolder folder;
        // A SQLite file inside folders that do not exist cannot be opened, so the list stays empty
        // and exactly one dialog reports the error.
        test::ConnectionSettingsGuard missing(QStringLiteral("sqlite:") +
                                              folder.file(QStringLiteral("no/such/dir/x.db")));
        ui::DialogScript script;
        Gerex::Carregar_ESEL(esel, QStringLiteral("ClientesBVX"), QStringLiteral("Codigo"), kTexto, QString(),
                             QString());
        EXPECT_EQ(esel.Lista(), QString());
        EXPECT_EQ(script.shown().size(), 1u) << "the connection error was shown";
    }
}

} // namespace
