// The equivalence edit dialogs: field rules, the checks of "&Gravar" in
// their order, insert and update, the folder made, and the refusals.

#include "networkfixture.h"

#include "common/controls/SelOpta.h"
#include "network/equivalencefields.h"
#include "network/frmEquivalenciaBVX.h"
#include "network/frmEquivalenciaBVXIns.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/listview.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <functional>

namespace zp::test {
namespace {

using network::EquivalenceTable;
using network::frmEquivalenciaBVXIns;
using ui::ReportListView;

// Names of the two equivalence tables, used in the SQL counts.
const QString kClientes = QStringLiteral("EquivalenciasClientes");
const QString kFornecedores = QStringLiteral("EquivalenciasFornecedores");

// Drives a shown dialog the way a user does.
struct Driver {
    // Held by reference only: the dialog belongs to AbrirRegisto and must outlive the Driver.
    QDialog &d;

    // QApplication::focusWidget reports focus only inside the active window, and type() and
    // focused() depend on it, hence the activation and the wait.
    void show() {
        d.show();
        QApplication::setActiveWindow(&d);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&d));
    }
    // Each finder looks children up by object name and returns null when no child of that type has
    // the name.
    QLineEdit *box(const char *name) const { return d.findChild<QLineEdit *>(QLatin1String(name)); }
    QCheckBox *check(const char *name) const { return d.findChild<QCheckBox *>(QLatin1String(name)); }
    QPushButton *button(const char *name) const { return d.findChild<QPushButton *>(QLatin1String(name)); }
    SelOpta *esel() const { return d.findChild<SelOpta *>(QStringLiteral("eselEntidadesAutorizadas")); }
    // Empty when no widget holds the focus.
    QString focused() const {
        return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
    }

    // Focuses the box, replaces its text by typing, and leaves it with Tab.
    void type(const char *name, const QString &text) {
        // Select-all and Delete empty the box first, so an empty text leaves it empty; the rule on
        // the box runs only when the final Tab takes the focus away.
        QLineEdit *b = box(name);
        b->setFocus(Qt::TabFocusReason);
        b->selectAll();
        QTest::keyClick(b, Qt::Key_Delete);
        QTest::keyClicks(b, text);
        QTest::keyClick(b, Qt::Key_Tab);
    }
    // A mouse click gives the button the focus, so the focused box loses it and runs its rule
    // before the click. Tests that call button()->click() instead leave the focus where it was.
    void click(const char *name) { QTest::mouseClick(button(name), Qt::LeftButton); }
};

// Runs one AbrirRegisto whose dialog is driven by `drive`.
void edit(EquivalenceTable table, network::frmEquivalenciaBVX *list, const QString &entity, const QString &code,
          const std::function<void(Driver &)> &drive, ui::DialogScript &script) {
    // The handler drives the dialog, then answers Rejected if the dialog is still shown and
    // Accepted if the drive closed it; the tests read the captured results right after
    // AbrirRegisto returns.
    script.onDialog([&](QDialog &d) {
        Driver driver{d};
        driver.show();
        drive(driver);
        return d.isVisible() ? int(QDialog::Rejected) : int(QDialog::Accepted);
    });
    frmEquivalenciaBVXIns::AbrirRegisto(table, list, entity, code);
}

// Every test starts with entities 0100 and 0200 and one full client row 0100/0031, so the client
// table counts 1 and the supplier table 0 before any save.
class EquivalenceDialogTest : public NetworkFixture {
protected:
    void SetUp() override {
        db.addEntity(QStringLiteral("0100"), QStringLiteral("Loja"));
        db.addEntity(QStringLiteral("0200"), QStringLiteral("Armazém"));
        db.addEquivalence(kClientes, QStringLiteral("0100"), QStringLiteral("0031"), QStringLiteral("Trinta e um"),
                          QStringLiteral("S"), QStringLiteral("/d/31/"), QStringLiteral("enc31"),
                          QStringLiteral("X31"));
        // The update has no where clause and reaches only the one row inserted above.
        db.exec(QStringLiteral("update EquivalenciasClientes set NomeFicheiro_Extensao='txt', CodigoDestino='D1', "
                               "NomeFicheiro_DataHora='S'"));
    }

    // Fills every box of a new row without focusing any (no field rule runs).
    static void fillAll(Driver &dr, const QString &folder) {
        // All these values pass the checks, so a test changes only the box it is about; 0044 is
        // the code that later counts look for.
        dr.box("txtCodigoBXV")->setText(QStringLiteral("0044"));
        dr.box("txtDescricaoBVX")->setText(QStringLiteral("Quarenta e quatro"));
        dr.box("txtCodigoExterno")->setText(QStringLiteral("EXT44"));
        dr.box("txtCaminhoDirectoria")->setText(folder);
        dr.box("txtNomeFicheiro")->setText(QStringLiteral("enc44"));
        dr.box("txtNomeFicheiro_Extensao")->setText(QStringLiteral("txt"));
    }

    // Shared by every edit in a test, so shown boxes add up across calls unless cleared.
    ui::DialogScript script;
};

// box is the object name of the QLineEdit typed into; expected is its text after the focus leaves
// it.
struct RuleCase {
    const char *what;
    EquivalenceTable table;
    const char *box;
    QString typed;
    QString expected;
};

TEST_F(EquivalenceDialogTest, FieldRulesApplyWhenTheFocusLeavesEachBox) {
    const RuleCase cases[] = {
        {"lone digit left-filled", EquivalenceTable::Clientes, "txtCodigoBXV", "7", "0007"},
        {"emptied code becomes 0000", EquivalenceTable::Clientes, "txtCodigoBXV", "", "0000"},
        {"letters stay", EquivalenceTable::Clientes, "txtCodigoBXV", " ab", "00ab"},
        {"folder gets its separator", EquivalenceTable::Clientes, "txtCaminhoDirectoria", "/srv/enc", "/srv/enc/"},
        {"folder separator not doubled", EquivalenceTable::Clientes, "txtCaminhoDirectoria", "/srv/enc/", "/srv/enc/"},
        {"blank folder stays", EquivalenceTable::Clientes, "txtCaminhoDirectoria", "", ""},
        {"client base name loses * and ?", EquivalenceTable::Clientes, "txtNomeFicheiro", "a*b?c|d<e>f:g\\h/i",
         "abcdefghi"},
        {"supplier base name keeps *", EquivalenceTable::Fornecedores, "txtNomeFicheiro", "enc*?.t|", "enc*.t"},
        {"client extension", EquivalenceTable::Clientes, "txtNomeFicheiro_Extensao", "t*x?t", "txt"},
        {"supplier extension never keeps *", EquivalenceTable::Fornecedores, "txtNomeFicheiro_Extensao", "t*x?t",
         "txt"},
        {"blank base name becomes empty", EquivalenceTable::Clientes, "txtNomeFicheiro", "   ", ""},
    };
    for (const RuleCase &c : cases) {
        SCOPED_TRACE(c.what);
        QString result;
        edit(
            c.table, nullptr, QStringLiteral("0100"), QString(),
            [&](Driver &dr) {
                dr.type(c.box, c.typed);
                result = dr.box(c.box)->text();
                dr.click("cmdFechar");
            },
            script);
        EXPECT_EQ(result, c.expected);
    }
    // Only the row from SetUp exists, so no case saved anything.
    EXPECT_EQ(db.count(kClientes) + db.count(kFornecedores), 1); // nothing saved
}

TEST_F(EquivalenceDialogTest, ChecksStopAtTheFirstBlankBoxInOrderAndGiveItTheFocus) {
    // The boxes in the order Gravar checks them.
    const char *order[] = {"txtCodigoBXV",         "txtDescricaoBVX", "txtCodigoExterno",
                           "txtCaminhoDirectoria", "txtNomeFicheiro", "txtNomeFicheiro_Extensao"};
    for (int first = 0; first < 6; ++first) {
        SCOPED_TRACE(order[first]);
        QString focused;
        bool stillShown = false;
        edit(
            EquivalenceTable::Clientes, nullptr, QStringLiteral("0100"), QString(),
            [&](Driver &dr) {
                fillAll(dr, QStringLiteral("/nao/existe/"));
                // The box under test gets three blanks and every later box is emptied, so the
                // first failing check must be the one at first, while the earlier boxes keep valid
                // values.
                for (int k = first; k < 6; ++k)
                    dr.box(order[k])->setText(k == first ? QStringLiteral("   ") : QString());
                // The focus starts on the check box, so any move of it comes from Gravar's check;
                // button()->click() does not move it by itself.
                dr.check("chkActivo")->setFocus();
                dr.button("cmdGravar")->click();
                focused = dr.focused();
                stillShown = dr.d.isVisible();
                dr.button("cmdFechar")->click();
            },
            script);
        EXPECT_EQ(focused, QLatin1String(order[first]));
        EXPECT_TRUE(stillShown);
    }
    // No check shows a message: the box only gets the focus, the dialog stays open and nothing is
    // saved.
    EXPECT_EQ(script.count(ui::ShownBox::Message), 0);
    EXPECT_EQ(db.count(kClientes), 1);
}

// A folder the file controller would refuse (Windows form, or relative to
// the program's working folder) is refused at "&Gravar" with the
// controller's reason: nothing saved, nothing made, the box focused.
TEST_F(EquivalenceDialogTest, GravarRefusesAFolderTheControllerWouldRefuseAndMakesNothing) {
    // The working folder is the test's own, so anything made there shows.
    const QString previous = QDir::currentPath();
    // A fresh working folder inside the test folder is made current, so a relative path would be
    // created there; the previous one is restored before the final checks.
    const QString working = db.folder().file(QStringLiteral("trabalho"));
    ASSERT_TRUE(QDir().mkpath(working));
    ASSERT_TRUE(QDir::setCurrent(working));
    // Two Windows-style folders and two relative ones, each with the fragment its refusal must
    // contain.
    struct Case {
        const char *what;
        QString folder;
        QString reason;
    } cases[] = {
        {"drive letter and backslashes", QStringLiteral("C:\\Encomendas\\"), QStringLiteral("à maneira do Windows")},
        {"backslashes only", QStringLiteral("\\\\servidor\\encomendas"), QStringLiteral("à maneira do Windows")},
        {"relative with a closing slash", QStringLiteral("encomendas/"), QStringLiteral("não é um caminho completo")},
        {"relative, two levels", QStringLiteral("dados/encomendas"), QStringLiteral("não é um caminho completo")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        script.clear();
        QString focused;
        bool stillShown = false;
        edit(
            EquivalenceTable::Fornecedores, nullptr, QStringLiteral("0100"), QString(),
            [&](Driver &dr) {
                fillAll(dr, c.folder);
                dr.check("chkActivo")->setFocus();
                dr.button("cmdGravar")->click();
                focused = dr.focused();
                stillShown = dr.d.isVisible();
                dr.button("cmdFechar")->click();
            },
            script);
        // Exactly one OK-only, critical message naming the reason and the folder. The folder box
        // holds the focus, the dialog stays open, nothing is saved and the working folder stays
        // empty.
        ASSERT_EQ(script.count(ui::ShownBox::Message), 1);
        const ui::ShownBox &box = *std::find_if(script.shown().begin(), script.shown().end(),
                                                [](const ui::ShownBox &b) { return b.kind == ui::ShownBox::Message; });
        EXPECT_TRUE(box.text.contains(c.reason)) << box.text.toStdString();
        EXPECT_TRUE(box.text.contains(c.folder));
        EXPECT_EQ(box.style, ui::mb::OKOnly | ui::mb::Critical);
        EXPECT_EQ(focused, QStringLiteral("txtCaminhoDirectoria"));
        EXPECT_TRUE(stillShown);
        EXPECT_EQ(db.count(kFornecedores), 0);
        EXPECT_TRUE(QDir(working).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
        // Nor does a save that reaches the folder step make one.
        EXPECT_FALSE(network::createEquivalenceFolder(c.folder));
        EXPECT_TRUE(QDir(working).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
    }
    // An absolute folder passes the same check and is made.
    const QString absolute = db.folder().file(QStringLiteral("fornecedor"));
    // The absolute folder with a closing slash is saved and created.
    edit(
        EquivalenceTable::Fornecedores, nullptr, QStringLiteral("0100"), QString(),
        [&](Driver &dr) {
            fillAll(dr, absolute + u'/');
            dr.button("cmdGravar")->click();
        },
        script);
    // Restored before the checks, which use absolute paths only.
    QDir::setCurrent(previous);
    EXPECT_EQ(db.count(kFornecedores), 1);
    EXPECT_TRUE(QDir(absolute).exists());
}

// With no entities left, each Gravar shows a message, so two clicks give two; the second is
// checked for its text and its critical OK-only style, and no row is added.
TEST_F(EquivalenceDialogTest, WithoutAnEntityGravarSaysSoEveryTime) {
    db.exec(QStringLiteral("delete from ClientesBVX"));
    edit(
        EquivalenceTable::Clientes, nullptr, QString(), QString(),
        [&](Driver &dr) {
            fillAll(dr, QStringLiteral("/x/"));
            dr.button("cmdGravar")->click();
            dr.button("cmdGravar")->click();
            EXPECT_TRUE(dr.d.isVisible());
            dr.button("cmdFechar")->click();
        },
        script);
    ASSERT_EQ(script.count(ui::ShownBox::Message), 2);
    EXPECT_EQ(script.shown()[1].text, QStringLiteral("Não definiu a Entidade Autorizada!"));
    EXPECT_EQ(script.shown()[1].style, ui::mb::OKOnly | ui::mb::Critical);
    EXPECT_EQ(db.count(kClientes), 1);
}

// The list window closed while the saved row is being listed (its events
// run): the close waits for the reload, and nothing touches the window after
// it is gone (run under ZP_SANITIZE to see a use after free).
TEST_F(EquivalenceDialogTest, GravarWhoseListWindowClosesMeanwhileLeavesNoFreedListTouched) {
    // The list window sits in an MDI sub-window that is deleted on close; the QPointer becomes
    // null once the list itself is destroyed.
    QMdiArea area;
    auto *list = new network::frmEquivalenciaClientesBVX;
    QMdiSubWindow *sub = area.addSubWindow(list);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    area.show();
    sub->show();
    QPointer<QWidget> watched(list);
    const QString folder = db.folder().file(QStringLiteral("fechada"));

    script.onDialog([&](QDialog &d) {
        Driver dr{d};
        fillAll(dr, folder + QLatin1Char('/'));
        // The user closes the list window while the save reloads it.
        QTimer::singleShot(0, sub, [sub] { sub->close(); });
        dr.button("cmdGravar")->click();
        return int(QDialog::Accepted);
    });
    // Adicionar opens the new-row dialog, which the handler above fills and saves.
    list->findChild<QPushButton *>(QStringLiteral("cmdAdicionar"))->click();
    // Runs the pending deferred deletes, so the closed sub-window and the list are really
    // destroyed before the checks.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // The list is gone, yet the row was saved and its folder made.
    EXPECT_FALSE(watched);
    EXPECT_EQ(db.count(kClientes, QStringLiteral("CodigoBVX='0044'")), 1);
    EXPECT_TRUE(QDir(folder).exists());
}

// For a new row the selector starts enabled and holding the focus.
TEST_F(EquivalenceDialogTest, NewRowIsInsertedListedAndItsFolderMade) {
    network::frmEquivalenciaClientesBVX list;
    auto *lvw = list.findChild<ReportListView *>(QStringLiteral("lvwEntidades"));
    ASSERT_EQ(lvw->itemCount(), 1);
    const QString folder = db.folder().file(QStringLiteral("recepcao"));

    script.onDialog([&](QDialog &d) {
        Driver dr{d};
        dr.show();
        QWidget *focus = QApplication::focusWidget();
        EXPECT_TRUE(focus == dr.esel() || dr.esel()->isAncestorOf(focus));
        EXPECT_TRUE(dr.esel()->isEnabled());
        // The typed 44 is stored as 0044 after the code rule; the folder is typed without a slash
        // and stored with one.
        dr.type("txtCodigoBXV", QStringLiteral("44"));
        dr.type("txtDescricaoBVX", QStringLiteral("Quarenta e quatro"));
        dr.type("txtCodigoExterno", QStringLiteral("EXT44"));
        dr.type("txtCaminhoDirectoria", folder);
        dr.type("txtNomeFicheiro", QStringLiteral("enc"));
        dr.type("txtNomeFicheiro_Extensao", QStringLiteral("txt"));
        dr.type("txtCodigoDestino", QStringLiteral("DST"));
        dr.check("chkActivo")->setChecked(true);
        dr.click("cmdGravar");
        EXPECT_FALSE(d.isVisible());
        return int(QDialog::Accepted);
    });
    list.findChild<QPushButton *>(QStringLiteral("cmdAdicionar"))->click();

    // NomeFicheiro_DataHora is N because chkDataHora was left unticked.
    EXPECT_EQ(db.count(kClientes,
                       QStringLiteral("CodigoBVXAutorizado='0100' and CodigoBVX='0044' and NomeBVX='Quarenta e quatro'"
                                      " and CodigoExterno='EXT44' and Directorio=? and NomeFicheiro='enc' and "
                                      "NomeFicheiro_Extensao='txt' and CodigoDestino='DST' and Activo='S' and "
                                      "NomeFicheiro_DataHora='N'"),
                       {folder + QLatin1Char('/')}),
              1);
    // The list gains the new row as row 2 and selects it, and the folder now exists.
    ASSERT_EQ(lvw->itemCount(), 2);
    EXPECT_EQ(ReportListView::cellText(lvw->listItem(2), 0), QStringLiteral("0044"));
    EXPECT_EQ(lvw->selectedItem(), lvw->listItem(2));
    EXPECT_TRUE(QDir(folder).exists());
}

// An existing row opens with the selector, code and name disabled and the focus on the external
// code; only the external code, Activo and the folder are changed.
TEST_F(EquivalenceDialogTest, ExistingRowLoadsLockedAndSavesOnlyItsEditableColumns) {
    network::frmEquivalenciaClientesBVX list;
    auto *lvw = list.findChild<ReportListView *>(QStringLiteral("lvwEntidades"));
    lvw->setSelectedItem(lvw->listItem(1));

    script.onDialog([&](QDialog &d) {
        Driver dr{d};
        dr.show();
        EXPECT_FALSE(dr.esel()->isEnabled());
        EXPECT_FALSE(dr.box("txtCodigoBXV")->isEnabled());
        EXPECT_FALSE(dr.box("txtDescricaoBVX")->isEnabled());
        EXPECT_EQ(dr.focused(), QStringLiteral("txtCodigoExterno"));
        EXPECT_EQ(dr.box("txtDescricaoBVX")->text(), QStringLiteral("Trinta e um"));
        EXPECT_EQ(dr.box("txtCaminhoDirectoria")->text(), QStringLiteral("/d/31/"));
        EXPECT_EQ(dr.box("txtCodigoDestino")->text(), QStringLiteral("D1"));
        EXPECT_TRUE(dr.check("chkActivo")->isChecked());
        EXPECT_TRUE(dr.check("chkDataHora")->isChecked());
        dr.type("txtCodigoExterno", QStringLiteral("NOVO"));
        dr.check("chkActivo")->setChecked(false);
        dr.box("txtCaminhoDirectoria")->setText(QString());
        dr.type("txtCaminhoDirectoria", db.folder().file(QStringLiteral("d31")));
        dr.click("cmdGravar");
        return int(QDialog::Accepted);
    });
    list.findChild<QPushButton *>(QStringLiteral("cmdAlterar"))->click();

    // One row remains: the name, the date flag and the destination code keep their stored values,
    // while the changed columns are saved.
    EXPECT_EQ(db.count(kClientes), 1);
    EXPECT_EQ(db.count(kClientes, QStringLiteral("CodigoExterno='NOVO' and Activo='N' and NomeBVX='Trinta e um' and "
                                                 "NomeFicheiro_DataHora='S' and CodigoDestino='D1'")),
              1);
    // The list shows the new external code in column 2, and with Activo now cleared the first cell
    // reads pure red.
    EXPECT_EQ(ReportListView::cellText(lvw->listItem(1), 2), QStringLiteral("NOVO"));
    EXPECT_EQ(ReportListView::cellForeColor(lvw->listItem(1), 0), QColor(255, 0, 0));
    EXPECT_TRUE(QDir(db.folder().file(QStringLiteral("d31"))).exists());
}

// A new row typed with 0031, a code 0100 already has, updates that row: there is still one row,
// the typed external code is saved and the stored name is kept over the typed one.
TEST_F(EquivalenceDialogTest, NewRowWithAStoredCodeUpdatesThatRowAndKeepsItsName) {
    edit(
        EquivalenceTable::Clientes, nullptr, QStringLiteral("0100"), QString(),
        [&](Driver &dr) {
            fillAll(dr, db.folder().file(QStringLiteral("f/")));
            dr.box("txtCodigoBXV")->setText(QStringLiteral("0031"));
            dr.box("txtDescricaoBVX")->setText(QStringLiteral("Outro nome"));
            dr.button("cmdGravar")->click();
        },
        script);
    EXPECT_EQ(db.count(kClientes), 1);
    EXPECT_EQ(db.count(kClientes, QStringLiteral("NomeBVX='Trinta e um' and CodigoExterno='EXT44'")), 1);
}

TEST_F(EquivalenceDialogTest, ProposedFolderComesFromTheSettingsOnlyForARowWithoutOne) {
    // ParamGeral gives the reception folder to new client rows and the sending folder to new
    // supplier rows; an existing row shows its own folder.
    db.exec(QStringLiteral("insert into ParamGeral (CaminhoGeral_Recepcao, CaminhoGeral_Envio) values (?, ?)"),
            {QStringLiteral("/geral/recepcao/"), QStringLiteral("/geral/envio/")});
    QString newClient, newSupplier, existing;
    // Builds a drive that copies the folder box's text into out, captured by reference, and closes
    // with Fechar.
    auto read = [](QString &out) {
        return [&out](Driver &dr) {
            out = dr.box("txtCaminhoDirectoria")->text();
            dr.button("cmdFechar")->click();
        };
    };
    edit(EquivalenceTable::Clientes, nullptr, QStringLiteral("0100"), QString(), read(newClient), script);
    edit(EquivalenceTable::Fornecedores, nullptr, QStringLiteral("0100"), QString(), read(newSupplier), script);
    edit(EquivalenceTable::Clientes, nullptr, QStringLiteral("0100"), QStringLiteral("0031"), read(existing), script);
    EXPECT_EQ(newClient, QStringLiteral("/geral/recepcao/"));
    EXPECT_EQ(newSupplier, QStringLiteral("/geral/envio/"));
    EXPECT_EQ(existing, QStringLiteral("/d/31/"));
}

// Each way of closing must hide the dialog, add no row and make no folder.
TEST_F(EquivalenceDialogTest, CancellingSavesNothingWhetherByFecharOrByTheCloseBox) {
    for (bool closeBox : {false, true}) {
        edit(
            EquivalenceTable::Clientes, nullptr, QStringLiteral("0100"), QString(),
            [&](Driver &dr) {
                fillAll(dr, db.folder().file(QStringLiteral("nunca/")));
                if (closeBox)
                    dr.d.close();
                else
                    dr.click("cmdFechar");
                EXPECT_FALSE(dr.d.isVisible());
            },
            script);
    }
    EXPECT_EQ(db.count(kClientes), 1);
    EXPECT_FALSE(QDir(db.folder().file(QStringLiteral("nunca"))).exists());
}

// Return moves the focus forward from the code to the name, and Escape moves it back; neither
// closes the dialog.
TEST_F(EquivalenceDialogTest, EnterAndEscMoveBetweenControlsAndNeverCloseTheWindow) {
    edit(
        EquivalenceTable::Clientes, nullptr, QStringLiteral("0100"), QString(),
        [&](Driver &dr) {
            dr.box("txtCodigoBXV")->setFocus();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            QApplication::processEvents();
            EXPECT_EQ(dr.focused(), QStringLiteral("txtDescricaoBVX"));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            QApplication::processEvents();
            EXPECT_EQ(dr.focused(), QStringLiteral("txtCodigoBXV"));
            EXPECT_TRUE(dr.d.isVisible());
            dr.click("cmdFechar");
        },
        script);
}

TEST_F(EquivalenceDialogTest, RefusedSaveSaysSoAndNeitherTellsTheListNorMakesTheFolder) {
    // The trigger aborts every client insert with the given text.
    db.exec(QStringLiteral("create trigger recusa before insert on EquivalenciasClientes "
                           "begin select raise(abort, 'recusado pela base de dados'); end"));
    network::frmEquivalenciaClientesBVX list;
    auto *lvw = list.findChild<ReportListView *>(QStringLiteral("lvwEntidades"));
    const QString folder = db.folder().file(QStringLiteral("recusada"));
    script.onDialog([&](QDialog &d) {
        Driver dr{d};
        dr.show();
        fillAll(dr, folder + QLatin1Char('/'));
        dr.button("cmdGravar")->click();
        return int(QDialog::Accepted);
    });
    list.findChild<QPushButton *>(QStringLiteral("cmdAdicionar"))->click();

    // The row count and the list stay at one and the folder is not made, so folder creation
    // follows only a save that succeeds; the single message starts with the not-saved text and
    // carries the database's reason.
    EXPECT_EQ(db.count(kClientes), 1);
    EXPECT_EQ(lvw->itemCount(), 1);
    EXPECT_FALSE(QDir(folder).exists());
    ASSERT_EQ(script.count(ui::ShownBox::Message), 1);
    EXPECT_TRUE(script.shown().back().text.startsWith(QStringLiteral("O registo não foi gravado")));
    EXPECT_TRUE(script.shown().back().text.contains(QStringLiteral("recusado pela base de dados")));
}

// A row another user deletes between its read and the update: the box says
// so under the deleted-row text, once, and nothing is saved.
TEST_F(EquivalenceDialogTest, RowDeletedByAnotherUserBeforeTheUpdateSaysSo) {
    // The trigger deletes the row the update is about to change, so the update finds nothing; the
    // table ends empty.
    db.exec(QStringLiteral("create trigger apaga before update on EquivalenciasClientes "
                           "begin delete from EquivalenciasClientes where NumRegisto = old.NumRegisto; end"));
    network::frmEquivalenciaClientesBVX list;
    auto *lvw = list.findChild<ReportListView *>(QStringLiteral("lvwEntidades"));
    lvw->setSelectedItem(lvw->listItem(1));
    script.onDialog([&](QDialog &d) {
        Driver dr{d};
        dr.show();
        dr.type("txtCodigoExterno", QStringLiteral("NOVO"));
        dr.click("cmdGravar");
        return int(QDialog::Accepted);
    });
    list.findChild<QPushButton *>(QStringLiteral("cmdAlterar"))->click();

    ASSERT_EQ(script.count(ui::ShownBox::Message), 1);
    EXPECT_EQ(script.shown().back().text,
              QString::fromUtf8("O registo não foi gravado:\nO registo foi apagado por outro utilizador"));
    EXPECT_EQ(db.count(kClientes), 0);
}

TEST_F(EquivalenceDialogTest, RowOfAnEntityMissingFromTheSelectorIsNeverSavedUnderAnother) {
    // Entity 0999 has no row in ClientesBVX, so the selector cannot show it.
    db.addEquivalence(kClientes, QStringLiteral("0999"), QStringLiteral("0002"), QStringLiteral("Órfã"),
                      QStringLiteral("N"), QStringLiteral("/o/"), QStringLiteral("o"), QStringLiteral("E"));
    db.exec(QStringLiteral("update EquivalenciasClientes set NomeFicheiro_Extensao='txt'"));
    edit(
        EquivalenceTable::Clientes, nullptr, QStringLiteral("0999"), QStringLiteral("0002"),
        [&](Driver &dr) {
            // The selector is disabled; Gravar shows one message naming 0999 and keeps the dialog
            // open, the change is not saved and the row remains.
            EXPECT_FALSE(dr.esel()->isEnabled());
            dr.box("txtCodigoExterno")->setText(QStringLiteral("MUDOU"));
            dr.button("cmdGravar")->click();
            EXPECT_TRUE(dr.d.isVisible());
            dr.button("cmdFechar")->click();
        },
        script);
    ASSERT_EQ(script.count(ui::ShownBox::Message), 1);
    EXPECT_TRUE(script.shown().back().text.contains(QStringLiteral("0999")));
    EXPECT_EQ(db.count(kClientes, QStringLiteral("CodigoExterno='MUDOU'")), 0);
    EXPECT_EQ(db.count(kClientes, QStringLiteral("CodigoBVX='0002'")), 1);
}

TEST_F(EquivalenceDialogTest, AFolderTwoLevelsBelowTheLastExistingOneIsNotMadeButTheRowIsSaved) {
    // a does not exist, so a/b/ lies two levels below the last existing folder.
    const QString deep = db.folder().file(QStringLiteral("a/b/"));
    edit(
        EquivalenceTable::Fornecedores, nullptr, QStringLiteral("0200"), QString(),
        [&](Driver &dr) {
            fillAll(dr, deep);
            EXPECT_FALSE(dr.check("chkValidarConteudo")->isChecked());
            dr.button("cmdGravar")->click();
        },
        script);
    // The row is saved with the folder as typed and with Activo and ValidarConteudo N; no message
    // shows, and neither level is made.
    EXPECT_EQ(db.count(kFornecedores,
                       QStringLiteral("CodigoBVXAutorizado='0200' and CodigoBVX='0044' and "
                                      "Activo='N' and ValidarConteudo='N' and Directorio=?"),
                       {deep}),
              1);
    EXPECT_FALSE(QDir(db.folder().file(QStringLiteral("a"))).exists());
    EXPECT_EQ(script.count(ui::ShownBox::Message), 0);
}

TEST_F(EquivalenceDialogTest, FolderChosenWithTheButtonGetsItsSeparatorWhenGravarTakesTheFocus) {
    const QString chosen = db.folder().file(QStringLiteral("escolhida"));
    ASSERT_TRUE(QDir().mkdir(chosen));
    QString afterPick, focusAfterPick, startedIn;
    // Two handlers: the first answers the equivalence dialog, the second the folder picker opened
    // from inside it.
    script.onDialog([&](QDialog &d) {
        Driver dr{d};
        dr.show();
        // The picker opens at the folder in the box.
        fillAll(dr, db.folder().path());
        dr.box("txtCodigoExterno")->setFocus();
        // The picker returns the folder without a slash and leaves the focus on the folder box;
        // the mouse click on Gravar takes the focus away, so the box's rule adds the slash before
        // the row is saved.
        dr.button("cmdPesquisaPastas")->click();
        afterPick = dr.box("txtCaminhoDirectoria")->text();
        focusAfterPick = dr.focused();
        dr.click("cmdGravar");
        return int(QDialog::Accepted);
    });
    script.onDialog([&](QDialog &picker) {
        EXPECT_EQ(picker.windowTitle(), QStringLiteral("Indique o caminho :"));
        // The cast holds only while the picker is a QFileDialog, which the expected title
        // identifies.
        auto &files = static_cast<QFileDialog &>(picker);
        startedIn = files.directory().absolutePath();
        files.selectFile(chosen);
        return int(QDialog::Accepted);
    });
    frmEquivalenciaBVXIns::AbrirRegisto(EquivalenceTable::Clientes, nullptr, QStringLiteral("0100"), QString());

    // The picker opened at the folder that was in the box.
    EXPECT_EQ(startedIn, QDir(db.folder().path()).absolutePath());
    EXPECT_EQ(afterPick, chosen);
    EXPECT_EQ(focusAfterPick, QStringLiteral("txtCaminhoDirectoria"));
    EXPECT_EQ(db.count(kClientes, QStringLiteral("CodigoBVX='0044' and Directorio=?"), {chosen + QLatin1Char('/')}), 1);
}

} // namespace
} // namespace zp::test
