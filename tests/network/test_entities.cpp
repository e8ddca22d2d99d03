// The authorised entities window: the list and the rename.

#include "networkfixture.h"

#include "network/frmEntidadeBVX.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/listview.h"

#include <QPushButton>

namespace zp::test {
namespace {

using ui::ReportListView;

// 0200 is added before 0100, which has a null name and taxpayer number, so the list's order must
// come from the codes.
class EntityWindowTest : public NetworkFixture {
protected:
    void SetUp() override {
        db.addEntity(QStringLiteral("0200"), QStringLiteral("Armazém"), QStringLiteral("500100200"));
        db.addEntity(QStringLiteral("0100"), QVariant(), QVariant());
    }
    // Reads the stored name straight from the table, to compare with what the window shows.
    QString nameOf(const QString &codigo) const {
        return db.scalar(QStringLiteral("select Descricao from ClientesBVX where Codigo=?"), {codigo}).toString();
    }
};

// Expects three columns, rows in code order, the null name shown empty and no row selected; with
// nothing selected, Alterar shows no input box.
TEST_F(EntityWindowTest, ListsEveryEntityInCodeOrderWithoutSelectingOne) {
    network::frmEntidadeBVX w;
    auto *list = w.findChild<ReportListView *>(QStringLiteral("lvwEntidadesBVX"));
    ASSERT_TRUE(list);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Definição de Entidades BVX Autorizadas"));
    ASSERT_EQ(list->columnHeaderCount(), 3);
    EXPECT_EQ(list->columnCaption(3), QStringLiteral("Contribuinte"));
    ASSERT_EQ(list->itemCount(), 2);
    EXPECT_EQ(ReportListView::cellText(list->listItem(1), 0), QStringLiteral("0100"));
    EXPECT_EQ(ReportListView::cellText(list->listItem(1), 1), QString()); // null name
    EXPECT_EQ(ReportListView::cellText(list->listItem(2), 1), QStringLiteral("Armazém"));
    EXPECT_EQ(ReportListView::cellText(list->listItem(2), 2), QStringLiteral("500100200"));
    EXPECT_EQ(list->selectedItem(), nullptr);

    ui::DialogScript script;
    w.findChild<QPushButton *>(QStringLiteral("cmdAlterar"))->click(); // nothing selected
    EXPECT_EQ(script.count(ui::ShownBox::Input), 0);
}

// The cases run in order on the same row, so each expected name depends on the one before it.
// After the apostrophe case, both the cancelled (empty) answer and the blank-only one leave Loja
// d'Avó. The cut case sends 65 characters and expects the first 50: ABCDE plus 45 x.
TEST_F(EntityWindowTest, RenameStoresTheAnswerCutTo50AndIgnoresABlankOne) {
    struct Case {
        const char *what;
        QString answer;
        QString stored;
    };
    const QString long60 = QString(60, QLatin1Char('x'));
    const Case cases[] = {
        {"plain name", QStringLiteral("Nova Loja"), QStringLiteral("Nova Loja")},
        {"cut to 50", QStringLiteral("ABCDE") + long60, QStringLiteral("ABCDE") + QString(45, QLatin1Char('x'))},
        {"blanks around kept", QStringLiteral("  Loja  "), QStringLiteral("  Loja  ")},
        {"apostrophe as typed", QStringLiteral("Loja d'Avó"), QStringLiteral("Loja d'Avó")},
        {"cancelled changes nothing", QString(), QStringLiteral("Loja d'Avó")},
        {"blanks only change nothing", QStringLiteral("    "), QStringLiteral("Loja d'Avó")},
    };
    network::frmEntidadeBVX w;
    auto *list = w.findChild<ReportListView *>(QStringLiteral("lvwEntidadesBVX"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Row 2 is 0200 in code order.
        list->setSelectedItem(list->listItem(2));
        ui::DialogScript script;
        script.answerInput(c.answer);
        w.findChild<QPushButton *>(QStringLiteral("cmdAlterar"))->click();
        // Each click must show exactly one input box with this title and prompt, and the answer
        // must reach both the table and the list cell.
        ASSERT_EQ(script.count(ui::ShownBox::Input), 1);
        EXPECT_EQ(script.shown()[0].title, QStringLiteral("Alteração de Conteúdos"));
        EXPECT_EQ(script.shown()[0].text, QStringLiteral("Nome da Entidade"));
        EXPECT_EQ(nameOf(QStringLiteral("0200")), c.stored);
        EXPECT_EQ(ReportListView::cellText(list->listItem(2), 1), c.stored);
    }
    // The other entity's null name stays null throughout.
    EXPECT_TRUE(db.scalar(QStringLiteral("select Descricao from ClientesBVX where Codigo='0100'")).isNull());
}

TEST_F(EntityWindowTest, RefusedRenameSaysSoAndKeepsTheName) {
    // The trigger aborts every update with the text recusado; that text must appear in the single
    // message box, and the stored name must stay Armazém.
    db.exec(QStringLiteral("create trigger recusa before update on ClientesBVX "
                           "begin select raise(abort, 'recusado'); end"));
    network::frmEntidadeBVX w;
    auto *list = w.findChild<ReportListView *>(QStringLiteral("lvwEntidadesBVX"));
    list->setSelectedItem(list->listItem(2));
    ui::DialogScript script;
    script.answerInput(QStringLiteral("Outro"));
    w.findChild<QPushButton *>(QStringLiteral("cmdAlterar"))->click();
    EXPECT_EQ(nameOf(QStringLiteral("0200")), QStringLiteral("Armazém"));
    ASSERT_EQ(script.count(ui::ShownBox::Message), 1);
    EXPECT_TRUE(script.shown().back().text.contains(QStringLiteral("recusado")));
}

} // namespace
} // namespace zp::test
