// Routing set up from the program's own windows reaches the file controller:
// a seeded (inactive) client equivalence holds a received order back; once
// completed and activated in the edit dialog, the next controller opened
// writes the order file and marks the message processed; a supplier
// equivalence completed in its dialog sends its folder's files only once it
// is ticked active.

#include "networkfixture.h"

#include "app/controller/controllercycle.h"
#include "app/orderfiles/controllerclock.h"
#include "app/orderfiles/openconnection.h"
#include "common/text/messagecipher.h"
#include "common/text/passphrase.h"
#include "network/BVX.h"
#include "network/frmEquivalenciaBVX.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/listview.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace zp::test {
namespace {

// Collects every line the controller logs, so the supplier test can check the line written for the
// file it sent.
class Sink : public ControllerSink {
public:
    void log(const QString &line) override { lines << line; }
    QStringList lines;
};

// An order content: header (document number at 35..44), one detail record
// per line, and the totals record.
QString orderContent(const QString &document, const QString &product, const QString &quantity) {
    // Four fixed-width fields come before the document number: 10 + 10 + 10 for sender "0044",
    // receiver "0100" and the date, then 4 for type "0001", 34 characters in all.
    QString header = QStringLiteral("0044").leftJustified(10) + QStringLiteral("0100").leftJustified(10) +
                     QStringLiteral("2024-01-30").leftJustified(10) + QStringLiteral("0001") +
                     document.leftJustified(10).left(10);
    // Pads the header to 673 columns, adds ten blanks and then the document number again padded to
    // 14, so the header is 673 + 10 + 14 = 697 characters long.
    header = header.leftJustified(673) + QString(10, u' ') + document.leftJustified(14).left(14);
    // One detail record: the product in 15 columns, 70 blanks, the quantity right-aligned in 20,
    // the whole padded to 677.
    const QString detail =
        (product.leftJustified(15) + QString(70, u' ') + quantity.rightJustified(20)).leftJustified(677);
    // Records are separated by CRLF; the totals record is "TOTAIS$$$$" followed by four "0"
    // values, each right-justified in 20 columns.
    return header + QStringLiteral("\r\n") + detail + QStringLiteral("\r\n") + QStringLiteral("TOTAIS$$$$") +
           QStringLiteral("0").rightJustified(20).repeated(4);
}

class RoutingEndToEnd : public NetworkFixture {
protected:
    // The passphrase must be set before any message content is encrypted or read back; TearDown
    // clears it so later tests start without one.
    void SetUp() override { ASSERT_TRUE(setMessagePassPhrase(QStringLiteral("frase-de-teste-17"))); }
    void TearDown() override { setMessagePassPhrase(QString()); }

    // Opens the controller afresh (it reads its receivers when it opens) and
    // runs one cycle.
    ControllerCycle::Outcome runController() {
        // A new cycle on every call, so loadReceivers reads the receivers and equivalences as the
        // database holds them at that moment, including rows saved since the last call.
        ControllerCycle cycle(settingsConnection(), ControllerClock::system(), sink, QStringLiteral(","));
        cycle.loadReceivers();
        return cycle.run();
    }

    Sink sink;
};

TEST_F(RoutingEndToEnd, ClientEquivalenceCompletedInTheDialogIsPickedUpByTheNextController) {
    db.addEntity(QStringLiteral("0100"), QStringLiteral("Loja"));
    BVX::Lista_de_EntidadesBVX(); // start-up: 0100 gets inactive rows, none with 0044
    // A received order from 0044 to 0100, still unprocessed ('N'), whose content is encrypted with
    // the passphrase set in SetUp.
    db.exec(QStringLiteral("insert into FicheirosRecebe (Emissor, Receptor, Tipo, Processada, RecebidaData, "
                           "RecebidaNomeFicheiro, NumDocumento, Conteudo) values (?, ?, ?, 'N', ?, ?, ?, ?)"),
            {QStringLiteral("0044"), QStringLiteral("0100"), QStringLiteral("0001"), QStringLiteral("2024-01-31"),
             QString(), QStringLiteral("DOC1"),
             Tessun::Encrypt_Novo(
                 orderContent(QStringLiteral("DOC1"), QStringLiteral("PROD-1"), QStringLiteral("3.0000")))});

    // With only the seeded inactive rows and none for 0044 the cycle still completes, but the
    // message stays 'N'.
    ASSERT_EQ(runController(), ControllerCycle::Outcome::Completed);
    EXPECT_EQ(db.scalar(QStringLiteral("select Processada from FicheirosRecebe")).toString(), QStringLiteral("N"));

    // Set the route up from the windows: add 0044 for entity 0100, active.
    const QString folder = db.folder().file(QStringLiteral("loja"));
    // The script answers the next dialog the list window opens: it types each field as a user
    // would, ticks active, clicks Gravar and reports Accepted.
    ui::DialogScript script;
    script.onDialog([&](QDialog &d) {
        d.show();
        QApplication::setActiveWindow(&d);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&d));
        // Focus, key clicks and a Tab per field make each field's editing and leaving handlers run
        // as for typed text, which setText alone would skip.
        auto type = [&](const char *name, const QString &text) {
            auto *box = d.findChild<QLineEdit *>(QLatin1String(name));
            box->setFocus(Qt::TabFocusReason);
            QTest::keyClicks(box, text);
            QTest::keyClick(box, Qt::Key_Tab);
        };
        // Only "44" is typed, yet after the save the list is expected to show the row as "0044".
        type("txtCodigoBXV", QStringLiteral("44"));
        type("txtDescricaoBVX", QStringLiteral("Parceiro"));
        type("txtCodigoExterno", QStringLiteral("CLI44"));
        type("txtCaminhoDirectoria", folder);
        type("txtNomeFicheiro", QStringLiteral("ENC"));
        type("txtNomeFicheiro_Extensao", QStringLiteral("TXT"));
        d.findChild<QCheckBox *>(QStringLiteral("chkActivo"))->setChecked(true);
        QTest::mouseClick(d.findChild<QPushButton *>(QStringLiteral("cmdGravar")), Qt::LeftButton);
        return int(QDialog::Accepted);
    });
    {
        // The list window lives only in this block, so it is destroyed before the controller runs.
        network::frmEquivalenciaClientesBVX list;
        list.findChild<QPushButton *>(QStringLiteral("cmdAdicionar"))->click();
        auto *lvw = list.findChild<ui::ReportListView *>(QStringLiteral("lvwEntidades"));
        EXPECT_EQ(ui::ReportListView::cellText(lvw->selectedItem(), 0), QStringLiteral("0044"));
    }
    // The folder did not exist before; saving the equivalence creates it, and the controller later
    // writes into it.
    ASSERT_TRUE(QDir(folder).exists()); // made by the save

    // The new cycle sees the active equivalence for 0044, writes the order into the folder under
    // the typed base name and extension, and marks the message 'S'.
    ASSERT_EQ(runController(), ControllerCycle::Outcome::Completed);
    EXPECT_EQ(db.scalar(QStringLiteral("select Processada from FicheirosRecebe")).toString(), QStringLiteral("S"));
    const QStringList files = QDir(folder).entryList(QDir::Files);
    ASSERT_EQ(files, QStringList{QStringLiteral("ENC.TXT")});
    QFile file(QDir(folder).filePath(files.first()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The product code from the detail record is readable in the file, so the order was written
    // out decrypted.
    EXPECT_TRUE(file.readAll().contains("PROD-1"));
}

TEST_F(RoutingEndToEnd, SupplierEquivalenceSendsOnlyOnceTickedActiveInTheDialog) {
    db.addEntity(QStringLiteral("0100"), QStringLiteral("Loja"));
    // The order file placed in the watched folder below has a product line that names 0002, the
    // seeded supplier code.
    BVX::Lista_de_EntidadesBVX(); // 0100 gets an inactive supplier row with 0002, listed first
    const QString folder = db.folder().file(QStringLiteral("envio"));
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile order(QDir(folder).filePath(QStringLiteral("ORD1.TXT")));
    ASSERT_TRUE(order.open(QIODevice::WriteOnly));
    order.write("ORIGEM:F000123456,4711,\r\nDESTINO:\\K1\r\nDATA:20240131,1015\r\nASSUNTO:ENCOM,T\r\n"
                "PROD-9,0002\r\n$.$\r\n");
    order.close();

    // Completes the seeded row 0002 in the dialog (folder, wildcard base
    // name, extension), with chkActivo as given.
    const auto complete = [&](bool active) {
        ui::DialogScript script;
        script.onDialog([&](QDialog &d) {
            d.show();
            QApplication::setActiveWindow(&d);
            EXPECT_TRUE(QTest::qWaitForWindowActive(&d));
            auto type = [&](const char *name, const QString &text) {
                auto *box = d.findChild<QLineEdit *>(QLatin1String(name));
                box->setFocus(Qt::TabFocusReason);
                // Selecting all and deleting first clears whatever the seeded row or an earlier
                // call left in the field before the new text is typed.
                box->selectAll();
                QTest::keyClick(box, Qt::Key_Delete);
                QTest::keyClicks(box, text);
                QTest::keyClick(box, Qt::Key_Tab);
            };
            // The code field is disabled when an existing row is edited, so only the other fields
            // change.
            EXPECT_FALSE(d.findChild<QLineEdit *>(QStringLiteral("txtCodigoBXV"))->isEnabled()); // an existing row
            type("txtCodigoExterno", QStringLiteral("123456"));
            type("txtCaminhoDirectoria", folder);
            type("txtNomeFicheiro", QStringLiteral("ORD*"));
            type("txtNomeFicheiro_Extensao", QStringLiteral("TXT"));
            d.findChild<QCheckBox *>(QStringLiteral("chkActivo"))->setChecked(active);
            QTest::mouseClick(d.findChild<QPushButton *>(QStringLiteral("cmdGravar")), Qt::LeftButton);
            return int(QDialog::Accepted);
        });
        network::frmEquivalenciaFornecedoresBVX list;
        auto *lvw = list.findChild<ui::ReportListView *>(QStringLiteral("lvwEntidades"));
        EXPECT_EQ(ui::ReportListView::cellText(lvw->selectedItem(), 0), QStringLiteral("0002"));
        list.findChild<QPushButton *>(QStringLiteral("cmdAlterar"))->click();
        EXPECT_EQ(script.count(ui::ShownBox::Dialog), 1);
    };

    // Saved inactive first: the row stores the folder, the ORD* pattern and Activo 'N', and the
    // cycle then leaves the file in place and queues nothing.
    complete(false);
    EXPECT_EQ(db.count(QStringLiteral("EquivalenciasFornecedores"),
                       QStringLiteral("CodigoBVX='0002' and NomeFicheiro='ORD*' and Activo='N'")),
              1);
    ASSERT_EQ(runController(), ControllerCycle::Outcome::Completed);
    EXPECT_TRUE(order.exists()); // inactive: the file stays in its folder
    EXPECT_EQ(db.count(QStringLiteral("FicheirosEnviar")), 0);

    // The same row saved again, now ticked active: the next cycle matches ORD1.TXT by the ORD*
    // base name and TXT extension, removes it from the folder and queues one row to 0002 of type
    // 0001, logging the file name last.
    complete(true);
    ASSERT_EQ(runController(), ControllerCycle::Outcome::Completed);
    EXPECT_FALSE(order.exists());
    EXPECT_EQ(db.count(QStringLiteral("FicheirosEnviar"), QStringLiteral("Receptor='0002' and Tipo='0001'")), 1);
    EXPECT_EQ(sink.lines.last(),
              QStringLiteral("         - Envio ao Fornecedor Entidade BVX 0002 (0001)    [ORD1.TXT]"));
}

} // namespace
} // namespace zp::test
