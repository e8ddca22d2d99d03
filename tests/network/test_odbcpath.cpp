// The same database reached through the SQLite ODBC driver: the seeding's
// statement and the selectors' joined text work on the ODBC path too.

#include "networkfixture.h"

#include "common/controls/SelOpta.h"
#include "network/BVX.h"
#include "network/frmEquivalenciaBVX.h"
#include "platform/ui/listview.h"

#include <QComboBox>

namespace zp::test {
namespace {

class OdbcPathTest : public NetworkFixture {
protected:
    // Seeds one entity with a description, then points the settings at the fixture's database file
    // through an ODBC connection string naming the SQLite3 driver, so every step below reaches the
    // same file through ODBC instead of directly.
    void SetUp() override {
        db.addEntity(QStringLiteral("0100"), QStringLiteral("Loja"));
        db.pointSettingsAt(QStringLiteral("odbc:Driver=SQLite3;Database=") +
                           db.folder().file(QStringLiteral("brelvix.db")));
    }
};

TEST_F(OdbcPathTest, SeedingTwiceAndTheListWindowWorkThroughOdbc) {
    // Seeding runs twice on purpose: the counts of 6 in each table show that the second run adds
    // no duplicate rows.
    BVX::Lista_de_EntidadesBVX();
    BVX::Lista_de_EntidadesBVX();
    EXPECT_EQ(db.count(QStringLiteral("EquivalenciasClientes")), 6);
    EXPECT_EQ(db.count(QStringLiteral("EquivalenciasFornecedores")), 6);

    network::frmEquivalenciaFornecedoresBVX w;
    auto *esel = w.findChild<SelOpta *>(QStringLiteral("eselEntidadesAutorizadas"));
    ASSERT_TRUE(esel->findChild<QComboBox *>());
    // The selector joins code and description with " - ", so entity "0100" with description "Loja"
    // reads "0100 - Loja".
    EXPECT_EQ(esel->findChild<QComboBox *>()->currentText(), QStringLiteral("0100 - Loja"));
    auto *list = w.findChild<ui::ReportListView *>(QStringLiteral("lvwEntidades"));
    ASSERT_EQ(list->itemCount(), 6);
    // The list holds the six seeded rows; the sixth item's first column is its code.
    EXPECT_EQ(ui::ReportListView::cellText(list->listItem(6), 0), QStringLiteral("0031"));
}

} // namespace
} // namespace zp::test
