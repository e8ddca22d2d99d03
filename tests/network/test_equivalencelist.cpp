// The equivalence list windows: loading modes, order, colours, and the
// buttons that open the edit dialog.

#include "networkfixture.h"

#include "common/controls/SelOpta.h"
#include "network/frmEquivalenciaBVX.h"
#include "platform/ui/color.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/listview.h"

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <memory>

namespace zp::test {
namespace {

using network::frmEquivalenciaBVX;
using ui::ReportListView;

// The fixture fills both tables, so each window can be checked to read only its own table.
const QString kClientTable = QStringLiteral("EquivalenciasClientes");
const QString kSupplierTable = QStringLiteral("EquivalenciasFornecedores");

// Walks the list's 1-based item indices from 1 to itemCount. An empty list gives an empty
// QStringList, so comparing against an expected list also checks the row count.
QStringList rowTexts(const ReportListView &list, int cell) {
    QStringList out;
    for (int r = 1; r <= list.itemCount(); ++r)
        out << ReportListView::cellText(list.listItem(r), cell);
    return out;
}

// Every cell the row holds has the colour and is not bold (cells never
// written, from null columns, hold nothing to colour).
bool rowIs(const QTreeWidgetItem *item, qint32 colour) {
    for (int cell = 0; cell <= ReportListView::subItemCount(item); ++cell) {
        const QColor c = ReportListView::cellForeColor(item, cell);
        // The first cell with another colour, or in bold, fails the whole row.
        if (c != ui::toQColor(colour) || ReportListView::cellBold(item, cell))
            return false;
    }
    return true;
}

// Fixture whose SetUp seeds two entities and five equivalence rows: three client rows under 0100,
// one client row under 0200 and one supplier row under 0100. open() then builds a window and
// caches its list and entity selector for the test body.
class EquivalenceListTest : public NetworkFixture {
protected:
    void SetUp() override {
        // 0100 is added first, and the load test expects it to be the entity selected when the
        // window opens.
        db.addEntity(QStringLiteral("0100"), QStringLiteral("Loja"));
        db.addEntity(QStringLiteral("0200"), QStringLiteral("Armazém"));
        // Codes are seeded out of order (0031, 0002, 0012) so the tests can see the window sort
        // them. The Activo values cover "N", "S", null and "". Argument order differs from column
        // order: X31 shows in cell 2, /d/31/ in cell 3 and enc31 in cell 4.
        db.addEquivalence(kClientTable, QStringLiteral("0100"), QStringLiteral("0031"), QStringLiteral("Trinta e um"),
                          QStringLiteral("N"), QStringLiteral("/d/31/"), QStringLiteral("enc31"),
                          QStringLiteral("X31"));
        // 0002 has a null name, which the load test expects to show as an empty cell.
        db.addEquivalence(kClientTable, QStringLiteral("0100"), QStringLiteral("0002"), QVariant(), QStringLiteral("S"),
                          QVariant(), QStringLiteral("enc02"));
        db.addEquivalence(kClientTable, QStringLiteral("0100"), QStringLiteral("0012"), QStringLiteral("Doze"),
                          QVariant());
        // The only row under 0200 has an empty Activo, which must not count as inactive.
        db.addEquivalence(kClientTable, QStringLiteral("0200"), QStringLiteral("0003"), QStringLiteral("Três"),
                          QStringLiteral(""));
        // The single supplier row has Activo "N", so the supplier window must draw it in colour
        // 255.
        db.addEquivalence(kSupplierTable, QStringLiteral("0100"), QStringLiteral("0044"), QStringLiteral("Fornecedor"),
                          QStringLiteral("N"), QStringLiteral("/f/"), QStringLiteral("*.txt"));
    }

    // Picks the concrete window class from the table, then finds children by object name; a
    // missing name leaves a pointer null. Every call reassigns list and esel.
    std::unique_ptr<frmEquivalenciaBVX> open(network::EquivalenceTable table = network::EquivalenceTable::Clientes) {
        std::unique_ptr<frmEquivalenciaBVX> w;
        if (table == network::EquivalenceTable::Clientes)
            w = std::make_unique<network::frmEquivalenciaClientesBVX>();
        else
            w = std::make_unique<network::frmEquivalenciaFornecedoresBVX>();
        list = w->findChild<ReportListView *>(QStringLiteral("lvwEntidades"));
        esel = w->findChild<SelOpta *>(QStringLiteral("eselEntidadesAutorizadas"));
        return w;
    }

    // Non-owning pointers to children of the last window returned by open(); they are only usable
    // while that unique_ptr lives.
    ReportListView *list = nullptr;
    SelOpta *esel = nullptr;
};

TEST_F(EquivalenceListTest, LoadShowsFirstEntitysRowsInCodeOrderWithInactiveRowsRed) {
    auto w = open();
    ASSERT_TRUE(list && esel);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Definição de Equivalências de Entidades BVX com Clientes Externos"));
    EXPECT_EQ(esel->Chave(), QStringLiteral("0100"));
    ASSERT_TRUE(esel->findChild<QComboBox *>());
    EXPECT_EQ(esel->findChild<QComboBox *>()->currentText(), QStringLiteral("0100 - Loja"));
    ASSERT_EQ(list->columnHeaderCount(), 5);
    EXPECT_EQ(list->columnCaption(4), QStringLiteral("Directoria de Recepção"));
    EXPECT_EQ(list->columnWidthTwips(2), 3000);

    // Rows come back sorted by code, 0002, 0012, 0031, though they were inserted as 0031, 0002,
    // 0012.
    EXPECT_EQ(rowTexts(*list, 0), (QStringList{"0002", "0012", "0031"}));
    EXPECT_EQ(rowTexts(*list, 1), (QStringList{"", "Doze", "Trinta e um"})); // a null name shows empty
    const QTreeWidgetItem *r31 = list->listItem(3);
    EXPECT_EQ(ReportListView::cellText(r31, 2), QStringLiteral("X31"));
    EXPECT_EQ(ReportListView::cellText(r31, 3), QStringLiteral("/d/31/"));
    EXPECT_EQ(ReportListView::cellText(r31, 4), QStringLiteral("enc31"));

    // Only Activo "N" gives colour 255; "S" and null both give 0.
    EXPECT_TRUE(rowIs(list->listItem(1), 0));   // "S"
    EXPECT_TRUE(rowIs(list->listItem(2), 0));   // null
    EXPECT_TRUE(rowIs(list->listItem(3), 255)); // "N"
    // A full load leaves the first row selected.
    EXPECT_EQ(list->selectedItem(), list->listItem(1));
}

TEST_F(EquivalenceListTest, ChoosingAnotherEntityReloadsAndAnEntityWithoutRowsEmptiesTheList) {
    auto w = open();
    // Setting the selector's key reloads the list by itself, with no refresh click.
    esel->setChave(QStringLiteral("0200"));
    EXPECT_EQ(rowTexts(*list, 0), (QStringList{"0003"}));
    EXPECT_TRUE(rowIs(list->listItem(1), 0)); // "" is not inactive

    // Deleting the shown entity's rows and refreshing checks that a full reload clears stale rows
    // and leaves no selection.
    db.exec(QStringLiteral("delete from EquivalenciasClientes where CodigoBVXAutorizado='0200'"));
    w->findChild<QPushButton *>(QStringLiteral("cmdRefresh"))->click();
    EXPECT_EQ(list->itemCount(), 0);
    EXPECT_EQ(list->selectedItem(), nullptr);
}

TEST_F(EquivalenceListTest, AppendModeAddsOnlyTheSelectedEntitysRowAndSelectsIt) {
    auto w = open();
    db.addEquivalence(kClientTable, QStringLiteral("0100"), QStringLiteral("0004"), QStringLiteral("Quatro"),
                      QStringLiteral("N"));
    db.addEquivalence(kClientTable, QStringLiteral("0200"), QStringLiteral("0005"), QStringLiteral("Cinco"),
                      QStringLiteral("S"));

    // Mode "N" appends the one row for that code at the end without re-sorting, so 0004 lands
    // after 0031, takes the inactive colour and becomes the selection.
    w->CarregarRegistos(QStringLiteral("N"), QStringLiteral("0004"));
    EXPECT_EQ(rowTexts(*list, 0), (QStringList{"0002", "0012", "0031", "0004"}));
    EXPECT_EQ(list->selectedItem(), list->listItem(4));
    EXPECT_TRUE(rowIs(list->listItem(4), 255));

    // 0005 is stored under 0200, not the selected 0100, so no row is appended and the count stays
    // 4.
    w->CarregarRegistos(QStringLiteral("N"), QStringLiteral("0005")); // another entity's row
    EXPECT_EQ(list->itemCount(), 4);

    // A partner code is a value, never SQL text.
    w->CarregarRegistos(QStringLiteral("N"), QStringLiteral("0' or '1'='1"));
    // The quoted text matches no stored code, so the count stays 4.
    EXPECT_EQ(list->itemCount(), 4);
}

TEST_F(EquivalenceListTest, RewriteModeChangesTheSelectedRowOnlyAndRecoloursIt) {
    auto w = open();
    list->setSelectedItem(list->listItem(2)); // 0012, black
    // A null name, a new external code and Activo 'N' check three things: a null column keeps the
    // old cell text, a non-null one overwrites it, and the colour follows Activo.
    db.exec(QStringLiteral("update EquivalenciasClientes set NomeBVX=null, CodigoExterno='E12', Activo='N' "
                           "where CodigoBVX='0012'"));

    w->CarregarRegistos(QStringLiteral("A"), QStringLiteral("0012"));
    const QTreeWidgetItem *row = list->listItem(2);
    EXPECT_EQ(ReportListView::cellText(row, 0), QStringLiteral("0012"));
    EXPECT_EQ(ReportListView::cellText(row, 1), QStringLiteral("Doze")); // a null leaves the cell
    EXPECT_EQ(ReportListView::cellText(row, 2), QStringLiteral("E12"));
    EXPECT_TRUE(rowIs(row, 255));
    EXPECT_EQ(list->selectedItem(), row);
    EXPECT_EQ(list->itemCount(), 3);

    // With nothing selected, "A" for 0031 changes nothing: the row still shows X31 although the
    // database now holds Z.
    list->setSelectedItem(nullptr);
    db.exec(QStringLiteral("update EquivalenciasClientes set CodigoExterno='Z' where CodigoBVX='0031'"));
    w->CarregarRegistos(QStringLiteral("A"), QStringLiteral("0031"));
    EXPECT_EQ(ReportListView::cellText(list->listItem(3), 2), QStringLiteral("X31"));
}

TEST_F(EquivalenceListTest, RewriteOfAnotherPartnersRowLeavesTheSelectedRowAlone) {
    // A new-row edit that found 0031 stored tells the list "A" while 0002 is selected.
    auto w = open();
    list->setSelectedItem(list->listItem(1));
    const QStringList before{ReportListView::cellText(list->listItem(1), 1),
                             ReportListView::cellText(list->listItem(1), 2)};
    // Making 0031 active lets the test see that the row was redrawn, since its colour must go from
    // 255 to 0.
    db.exec(QStringLiteral("update EquivalenciasClientes set CodigoExterno='NOVO', Activo='S' where CodigoBVX='0031'"));

    w->CarregarRegistos(QStringLiteral("A"), QStringLiteral("0031"));
    EXPECT_EQ(rowTexts(*list, 0), QStringList({"0002", "0012", "0031"}));
    EXPECT_EQ(
        QStringList({ReportListView::cellText(list->listItem(1), 1), ReportListView::cellText(list->listItem(1), 2)}),
        before);
    EXPECT_EQ(ReportListView::cellText(list->listItem(3), 2), QStringLiteral("NOVO"));
    EXPECT_TRUE(rowIs(list->listItem(3), 0));
    // Rewriting 0031 moves the selection from 0002 to the rewritten row.
    EXPECT_EQ(list->selectedItem(), list->listItem(3));

    // A partner the list does not show: nothing changes.
    list->setSelectedItem(list->listItem(1));
    // 0055 exists under 0100 but is not in the list, so mode "A" must not append it.
    db.exec(QStringLiteral("insert into EquivalenciasClientes (CodigoBVXAutorizado, CodigoBVX, NomeBVX, CodigoExterno) "
                           "values ('0100', '0055', 'Novo', 'E55')"));
    w->CarregarRegistos(QStringLiteral("A"), QStringLiteral("0055"));
    EXPECT_EQ(rowTexts(*list, 0), QStringList({"0002", "0012", "0031"}));
    // The first row's external-code cell still matches the value saved before any rewrite.
    EXPECT_EQ(rowTexts(*list, 2).first(), before.at(1));
}

TEST_F(EquivalenceListTest, SupplierWindowListsItsOwnTableUnderTheSameCaptions) {
    auto w = open(network::EquivalenceTable::Fornecedores);
    EXPECT_EQ(w->objectName(), QStringLiteral("frmEquivalenciaFornecedoresBVX"));
    EXPECT_EQ(w->windowTitle(),
              QStringLiteral("Definição de Equivalências de Entidades BVX com Fornecedores Externos"));
    // Captions seem numbered from 1 and cells from 0, so caption 5 heads the same file column
    // whose cell 4 holds *.txt.
    EXPECT_EQ(list->columnCaption(5), QStringLiteral("Nome do Ficheiro de Recepção"));
    EXPECT_EQ(rowTexts(*list, 0), (QStringList{"0044"}));
    EXPECT_EQ(ReportListView::cellText(list->listItem(1), 4), QStringLiteral("*.txt"));
    EXPECT_TRUE(rowIs(list->listItem(1), 255));
}

TEST_F(EquivalenceListTest, UnreachableDatabaseKeepsTheRowsShown) {
    auto w = open();
    ui::DialogScript script;
    // A SQLite file inside a folder that does not exist makes the refresh fail to connect. The
    // real server is restored right after the click, so later steps use the seeded database.
    db.pointSettingsAt(QStringLiteral("sqlite:") + db.folder().file(QStringLiteral("missing/folder/x.db")));
    w->findChild<QPushButton *>(QStringLiteral("cmdRefresh"))->click();
    db.pointSettingsAt(db.serverName());
    // A failed refresh leaves the three rows already shown.
    EXPECT_EQ(list->itemCount(), 3);
    EXPECT_EQ(script.count(ui::ShownBox::Dialog), 1); // the connection error only
}

TEST_F(EquivalenceListTest, ButtonsOpenTheEditDialogForANewOrTheSelectedRow) {
    auto w = open();
    ui::DialogScript script;
    QString entity, code;
    bool codeEnabled = true;
    // Records the entity, the code and whether the code box is enabled in the edit dialog. It
    // returns Rejected, so the dialog closes without saving.
    auto look = [&](QDialog &d) {
        entity = d.findChild<SelOpta *>(QStringLiteral("eselEntidadesAutorizadas"))->Chave();
        auto *box = d.findChild<QLineEdit *>(QStringLiteral("txtCodigoBXV"));
        code = box->text();
        codeEnabled = box->isEnabled();
        return int(QDialog::Rejected);
    };
    script.onDialog(look);
    // Adicionar opens the dialog on the selected entity, with an empty and enabled code box.
    w->findChild<QPushButton *>(QStringLiteral("cmdAdicionar"))->click();
    EXPECT_EQ(entity, QStringLiteral("0100"));
    EXPECT_EQ(code, QString());
    EXPECT_TRUE(codeEnabled);

    list->setSelectedItem(list->listItem(3));
    script.onDialog(look);
    // Alterar fills the code from the selected row, 0031, and disables the box.
    w->findChild<QPushButton *>(QStringLiteral("cmdAlterar"))->click();
    EXPECT_EQ(code, QStringLiteral("0031"));
    EXPECT_FALSE(codeEnabled);
    ASSERT_EQ(script.count(ui::ShownBox::Dialog), 2);
    // The second shown dialog's text is the edit form's name.
    EXPECT_EQ(script.shown()[1].text, QStringLiteral("frmEquivalenciaClientesBVXIns"));
}

TEST(EquivalenceListEmpty, WithoutEntitiesTheListIsEmptyAndAlterarDoesNothing) {
    UnscriptedDialogs unscripted;
    NetworkDatabase db;
    // Built on a database with no entities, so the selector's key is empty and the list has no
    // rows.
    network::frmEquivalenciaClientesBVX w;
    auto *list = w.findChild<ReportListView *>(QStringLiteral("lvwEntidades"));
    EXPECT_EQ(w.findChild<SelOpta *>(QStringLiteral("eselEntidadesAutorizadas"))->Chave(), QString());
    EXPECT_EQ(list->itemCount(), 0);

    ui::DialogScript script;
    // With no row selected, Alterar shows no dialog, while Adicionar still opens one.
    w.findChild<QPushButton *>(QStringLiteral("cmdAlterar"))->click();
    EXPECT_EQ(script.count(ui::ShownBox::Dialog), 0);
    w.findChild<QPushButton *>(QStringLiteral("cmdAdicionar"))->click();
    EXPECT_EQ(script.count(ui::ShownBox::Dialog), 1);
}

} // namespace
} // namespace zp::test
