// The settings window and the about box.

#include "app/appfixture.h"
#include "app/shell/frmAbout.h"
#include "app/shell/frmConfig.h"
#include "common/controls/Inteiro.h"
#include "common/data/mainmod.h"
#include "platform/db/connection.h"
#include "platform/ui/dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {

using zp::frmConfig;
using zp::ui::DialogScript;

// Each test works on the fixture's database db. Boxes the test does not script land in
// m_unexpected.
class ShellConfig : public zp::test::AppFixture {
protected:
    // Answers any box a test does not expect, so none can block; tests that
    // expect boxes install their own script over it.
    DialogScript m_unexpected;
    // Any box that reached the fallback script fails the test, so every box a window shows must be
    // expected by a script of the test's own.
    void TearDown() override { EXPECT_EQ(m_unexpected.shown().size(), 0u); }

    // One row of ParamGeral as read back; arranque holds the stored letter, "S" or "N" in these
    // tests.
    struct Row {
        QString recepcao, envio;
        int tempo;
        QString arranque;
    };
    // Lets tests check that a second save updates the one row instead of inserting another.
    int rows() const { return db.scalar(QStringLiteral("select count(*) from ParamGeral")).toInt(); }
    // Reads on a fresh connection, so it sees what the window committed. An empty table gives a
    // value-initialized Row: empty strings and tempo 0.
    Row row() const {
        std::unique_ptr<zp::db::Connection> conn = db.open();
        zp::db::Reader r = conn->query(QStringLiteral(
            "select CaminhoGeral_Recepcao, CaminhoGeral_Envio, TempoEnvio, ArranqueAutomatico from ParamGeral"));
        if (!r.next())
            return {};
        return {r.value(0).toString(), r.value(1).toString(), r.value(2).toInt(), r.value(3).toString()};
    }
    // Finds the control by its object name; findChild returns null when no child has that name.
    static QLineEdit *box(frmConfig &w, const char *name) {
        return w.findChild<QLineEdit *>(QString::fromLatin1(name));
    }
    static QPushButton *button(frmConfig &w, const char *name) {
        return w.findChild<QPushButton *>(QString::fromLatin1(name));
    }
    // Waits for activation because the folder tests rely on real focus changes. A failed ASSERT
    // here only leaves this helper, not the calling test.
    static void show(frmConfig &w) {
        w.show();
        w.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    }
};

// The seconds field allows 2 to 60, yet the first save stores 0. setValor does not clamp, and an
// unchecked box is saved as "N". The second save must leave the count at 1, which shows it updates
// rather than inserts.
TEST_F(ShellConfig, EmptySettingsAreShownThenInsertedOnceAndUpdated) {
    frmConfig w;
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Configurações do Programa"));
    EXPECT_TRUE(box(w, "txtCaminhoGeral_Recpcao")->text().isEmpty());
    EXPECT_TRUE(box(w, "txtCaminhoGeral_Envio")->text().isEmpty());
    auto *segundos = w.findChild<zp::Inteiro *>(QStringLiteral("eintSegundos"));
    ASSERT_NE(segundos, nullptr);
    EXPECT_EQ(segundos->Valor(), zp::Currency(0));
    EXPECT_EQ(segundos->Minimo(), 2);
    EXPECT_EQ(segundos->Maximo(), 60);
    EXPECT_FALSE(w.findChild<QCheckBox *>(QStringLiteral("chkArranqueAutomatico"))->isChecked());

    w.cmdGravar_Click();
    EXPECT_EQ(rows(), 1);
    EXPECT_EQ(row().tempo, 0);
    EXPECT_EQ(row().arranque, QStringLiteral("N"));

    box(w, "txtCaminhoGeral_Envio")->setText(QStringLiteral("/srv/envio/"));
    segundos->setValor(zp::Currency(17));
    w.findChild<QCheckBox *>(QStringLiteral("chkArranqueAutomatico"))->setChecked(true);
    w.cmdGravar_Click();
    EXPECT_EQ(rows(), 1);
    const Row saved = row();
    EXPECT_EQ(saved.envio, QStringLiteral("/srv/envio/"));
    EXPECT_EQ(saved.tempo, 17);
    EXPECT_EQ(saved.arranque, QStringLiteral("S"));

    // A new window shows what was saved.
    frmConfig again;
    EXPECT_EQ(box(again, "txtCaminhoGeral_Envio")->text(), QStringLiteral("/srv/envio/"));
    EXPECT_EQ(again.findChild<zp::Inteiro *>(QStringLiteral("eintSegundos"))->Valor(), zp::Currency(17));
    EXPECT_TRUE(again.findChild<QCheckBox *>(QStringLiteral("chkArranqueAutomatico"))->isChecked());
}

// A separator is added only when the text ends in neither "/" nor "\", and blank text is left
// alone. Trailing blanks are not trimmed, so "/srv/a " becomes "/srv/a /".
TEST_F(ShellConfig, FolderGetsItsSeparatorWhenTheFocusLeaves) {
    struct Case {
        const char *name;
        QString typed, after;
    };
    const QList<Case> cases = {
        {"no separator", QStringLiteral("/srv/pedidos"), QStringLiteral("/srv/pedidos/")},
        {"separator already there", QStringLiteral("/srv/pedidos/"), QStringLiteral("/srv/pedidos/")},
        {"folder read from a table with a backslash", QStringLiteral("C:\\pedidos\\"), QStringLiteral("C:\\pedidos\\")},
        {"blank left alone", QStringLiteral("   "), QStringLiteral("   ")},
        {"trailing blank kept, separator after it", QStringLiteral("/srv/a "), QStringLiteral("/srv/a /")},
    };
    frmConfig w;
    show(w);
    QLineEdit *recepcao = box(w, "txtCaminhoGeral_Recpcao");
    for (const Case &c : cases) {
        recepcao->setFocus();
        recepcao->setText(c.typed);
        // Moving the focus to the other box is what fires the focus-out that appends the
        // separator.
        box(w, "txtCaminhoGeral_Envio")->setFocus();
        EXPECT_EQ(recepcao->text(), c.after) << c.name;
    }
    recepcao->setFocus();
    recepcao->setText(QStringLiteral("/srv/r"));
    // Focusing the button first makes the focus-out run before the click. "/srv/r" is therefore
    // saved as "/srv/r/".
    button(w, "cmdGravar")->setFocus();
    QTest::mouseClick(button(w, "cmdGravar"), Qt::LeftButton);
    EXPECT_EQ(row().recepcao, QStringLiteral("/srv/r/"));
}

TEST_F(ShellConfig, FolderPickerReplacesTheBoxOnlyWhenAFolderIsChosen) {
    frmConfig w;
    show(w);
    QLineEdit *envio = box(w, "txtCaminhoGeral_Envio");
    envio->setText(QStringLiteral("/antes/"));
    {
        DialogScript script; // the picker is cancelled
        QTest::mouseClick(button(w, "cmdPesquisaDirectorio_Envio"), Qt::LeftButton);
        ASSERT_EQ(script.shown().size(), 1u);
        EXPECT_EQ(script.shown()[0].title, QStringLiteral("Indique o caminho para ENVIO :"));
        EXPECT_EQ(envio->text(), QStringLiteral("/antes/"));
    }
    {
        // The chosen folder goes into the box without a separator. The focus stays in the box, and
        // leaving it adds the "/".
        const QString chosen = db.folder().path();
        DialogScript script;
        script.onDialog([&](QDialog &d) {
            auto &picker = static_cast<QFileDialog &>(d);
            // Pointing the dialog at the folder and selecting it before accepting makes the picker
            // report exactly that folder.
            picker.setDirectory(chosen);
            picker.selectFile(chosen);
            return int(QDialog::Accepted);
        });
        QTest::mouseClick(button(w, "cmdPesquisaDirectorio_Envio"), Qt::LeftButton);
        EXPECT_EQ(envio->text(), chosen);
        EXPECT_EQ(w.focusWidget(), envio);
        box(w, "txtCaminhoGeral_Recpcao")->setFocus();
        EXPECT_EQ(envio->text(), chosen + QLatin1Char('/'));
    }
}

// Each picker opens at the folder in its box when that folder exists, else
// at the home folder.
TEST_F(ShellConfig, FolderPickersOpenAtTheFolderInTheirBox) {
    // A trailing "/" still opens at the existing folder. A missing subfolder or a box holding only
    // blanks falls back to the home folder.
    frmConfig w;
    show(w);
    const QString existing = db.folder().path();
    const struct {
        const char *button, *box;
        QString text, startsIn;
    } cases[] = {
        {"cmdPesquisaDirectorio_Recepcao", "txtCaminhoGeral_Recpcao", existing + QLatin1Char('/'), existing},
        {"cmdPesquisaDirectorio_Envio", "txtCaminhoGeral_Envio", existing, existing},
        {"cmdPesquisaDirectorio_Envio", "txtCaminhoGeral_Envio", existing + QStringLiteral("/falta/"),
         QDir::homePath()},
        {"cmdPesquisaDirectorio_Recepcao", "txtCaminhoGeral_Recpcao", QStringLiteral("  "), QDir::homePath()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        box(w, c.box)->setText(c.text);
        QString startedIn;
        DialogScript script;
        script.onDialog([&](QDialog &d) {
            startedIn = static_cast<QFileDialog &>(d).directory().absolutePath();
            return int(QDialog::Rejected);
        });
        QTest::mouseClick(button(w, c.button), Qt::LeftButton);
        ASSERT_EQ(script.count(zp::ui::ShownBox::Dialog), 1);
        // Both sides go through absolutePath, so only the folder matters, not how its text is
        // written.
        EXPECT_EQ(startedIn, QDir(c.startsIn).absolutePath());
        // A rejected picker keeps the text exactly, including a trailing "/" or the blanks.
        EXPECT_EQ(box(w, c.box)->text(), c.text); // cancelled: the box as it was
    }
}

// The caption is padded with 65 blanks before the unit. How wide that padding draws depends on the
// font, so the unit could be pushed past the label's right edge.
TEST_F(ShellConfig, IntervalLabelKeepsItsUnitInSight) {
    frmConfig w;
    show(w);
    auto *label = w.findChild<QLabel *>(QStringLiteral("lblTempoEnvio"));
    ASSERT_NE(label, nullptr);
    const QString unit = QStringLiteral("(Seguntos)");
    EXPECT_EQ(label->text(), QStringLiteral("Tempo para verificação de Envio / Recepção de Ficheiros") +
                                 QString(65, QLatin1Char(' ')) + unit);
    // Some ink of the unit lies in the strip at the label's right end, whatever
    // the width of the font's blanks.
    const QImage image = label->grab().toImage();
    // The strip is as wide as the unit's own text. More than 20 pixels whose lightness differs
    // from the background by over 64 means part of the unit is drawn there and not clipped away.
    const int strip = label->fontMetrics().horizontalAdvance(unit);
    const QColor background = label->palette().color(label->backgroundRole());
    int ink = 0;
    // std::max guards a label narrower than the strip.
    for (int x = std::max(0, image.width() - strip); x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y)
            ink += std::abs(QColor(image.pixel(x, y)).lightness() - background.lightness()) > 64;
    EXPECT_GT(ink, 20);
    // Clear of the seconds box beside it, whatever room the caption fitting gives captions.
    const QWidget *seconds = w.findChild<QWidget *>(QStringLiteral("eintSegundos"));
    ASSERT_NE(seconds, nullptr);
    // QRect::right() is left + width - 1, so right() < left() leaves no shared pixel column;
    // intersects checks the vertical extent as well.
    EXPECT_LT(label->geometry().right(), seconds->geometry().left());
    EXPECT_FALSE(label->geometry().intersects(seconds->geometry()));
}

// Changes made in the boxes and the check box before cmdFechar must not reach the table; the click
// only hides the window.
TEST_F(ShellConfig, ClosingWithoutSavingLeavesTheTableAlone) {
    db.exec(QStringLiteral("insert into ParamGeral (CaminhoGeral_Recepcao, CaminhoGeral_Envio, TempoEnvio, "
                           "ArranqueAutomatico) values ('/r/', '/e/', 9, 'N')"));
    {
        frmConfig w;
        show(w);
        EXPECT_EQ(box(w, "txtCaminhoGeral_Recpcao")->text(), QStringLiteral("/r/"));
        box(w, "txtCaminhoGeral_Recpcao")->setText(QStringLiteral("/outro/"));
        w.findChild<QCheckBox *>(QStringLiteral("chkArranqueAutomatico"))->setChecked(true);
        QTest::mouseClick(button(w, "cmdFechar"), Qt::LeftButton);
        EXPECT_FALSE(w.isVisible());
    }
    const Row saved = row();
    EXPECT_EQ(saved.recepcao, QStringLiteral("/r/"));
    EXPECT_EQ(saved.tempo, 9);
    EXPECT_EQ(saved.arranque, QStringLiteral("N"));
}

// The triggers refuse any TempoEnvio over 32767 with an error. Both %1 take the event, giving
// triggers TempoEnvio_insert and TempoEnvio_update.
TEST_F(ShellConfig, AValueTheServerRefusesCostsOnlyItsOwnColumn) {
    // SQL Server's smallint range, which the embedded database does not enforce by itself.
    for (const char *event : {"insert", "update"})
        db.exec(QStringLiteral("create trigger TempoEnvio_%1 before %1 on ParamGeral "
                               "when new.TempoEnvio > 32767 begin select raise(abort, 'Arithmetic overflow'); end")
                    .arg(QLatin1String(event)));
    struct Case {
        const char *name;
        bool withRow;
    };
    // In both cases the other three columns take the new values. TempoEnvio keeps 0 in a new row
    // and the old 9 in an existing one, so the refused value must not abort the writes of the
    // rest. No script is installed here, so the fallback check also proves no box is shown.
    for (const Case &c : {Case{"first save inserts the row", false}, Case{"later save updates it", true}}) {
        SCOPED_TRACE(c.name);
        db.exec(QStringLiteral("delete from ParamGeral"));
        if (c.withRow)
            db.exec(QStringLiteral("insert into ParamGeral (CaminhoGeral_Recepcao, CaminhoGeral_Envio, TempoEnvio, "
                                   "ArranqueAutomatico) values ('/r/', '/e/', 9, 'N')"));
        frmConfig w;
        box(w, "txtCaminhoGeral_Recpcao")->setText(QStringLiteral("/srv/recepcao/"));
        box(w, "txtCaminhoGeral_Envio")->setText(QStringLiteral("/srv/envio/"));
        // Typed but not yet clamped: the field clamps only when it loses the focus.
        w.findChild<zp::Inteiro *>(QStringLiteral("eintSegundos"))->setValor(zp::Currency(99999));
        w.findChild<QCheckBox *>(QStringLiteral("chkArranqueAutomatico"))->setChecked(true);
        w.cmdGravar_Click();

        EXPECT_EQ(rows(), 1);
        const Row saved = row();
        EXPECT_EQ(saved.recepcao, QStringLiteral("/srv/recepcao/"));
        EXPECT_EQ(saved.envio, QStringLiteral("/srv/envio/"));
        EXPECT_EQ(saved.tempo, c.withRow ? 9 : 0);
        EXPECT_EQ(saved.arranque, QStringLiteral("S"));
    }
}

// The server points into a folder that does not exist, so every connection fails.
TEST_F(ShellConfig, UnreachableServerShowsEachReadsErrorAndSavesNothing) {
    const QString server = zp::MainMod::strSQL_Servidor;
    zp::MainMod::strSQL_Servidor = QStringLiteral("sqlite:") + db.folder().file(QStringLiteral("none/x.db"));
    DialogScript script;
    {
        frmConfig w;
        // Four reads, each on a connection of its own.
        EXPECT_EQ(script.shown().size(), 4u);
        EXPECT_TRUE(box(w, "txtCaminhoGeral_Recpcao")->text().isEmpty());
        EXPECT_TRUE(box(w, "txtCaminhoGeral_Envio")->text().isEmpty());
        EXPECT_EQ(w.findChild<zp::Inteiro *>(QStringLiteral("eintSegundos"))->Valor(), zp::Currency(0));
        EXPECT_FALSE(w.findChild<QCheckBox *>(QStringLiteral("chkArranqueAutomatico"))->isChecked());

        box(w, "txtCaminhoGeral_Envio")->setText(QStringLiteral("/srv/envio/"));
        w.cmdGravar_Click();
        // A failed save adds exactly one box and keeps the typed text in the window.
        EXPECT_EQ(script.shown().size(), 5u);
        EXPECT_EQ(box(w, "txtCaminhoGeral_Envio")->text(), QStringLiteral("/srv/envio/"));
    }
    // The fixture's server is put back before the table is counted; the failed save must have
    // written nothing.
    zp::MainMod::strSQL_Servidor = server;
    EXPECT_EQ(rows(), 0);
}

// No fixture is needed: the box reads no table.
TEST(ShellAbout, ShowsTitleAndVersionAndClosesOnEnterEscAndOk) {
    zp::frmAbout box;
    EXPECT_EQ(box.windowTitle(), QStringLiteral("Informações ZPontivo"));
    EXPECT_EQ(box.findChild<QLabel *>(QStringLiteral("lblTitle"))->text(), QStringLiteral("ZPontivo"));
    EXPECT_EQ(box.findChild<QLabel *>(QStringLiteral("lblVersion"))->text(), QStringLiteral("Versão 3.0.24"));

    struct Case {
        const char *name;
        std::function<void(QDialog &)> act;
    };
    const QList<Case> cases = {
        {"Enter", [](QDialog &d) { QTest::keyClick(&d, Qt::Key_Return); }},
        {"Esc", [](QDialog &d) { QTest::keyClick(&d, Qt::Key_Escape); }},
        {"OK",
         [](QDialog &d) { QTest::mouseClick(d.findChild<QPushButton *>(QStringLiteral("cmdOK")), Qt::LeftButton); }},
    };
    for (const Case &c : cases) {
        DialogScript script;
        bool closed = false;
        // The script receives the modal dialog. It shows and activates it, so keys reach it, then
        // acts and records whether it was hidden. Returning d.result() lets showModal end with the
        // dialog's own outcome.
        script.onDialog([&](QDialog &d) {
            d.show();
            d.activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(&d));
            c.act(d);
            closed = !d.isVisible();
            return d.result();
        });
        zp::frmAbout::showModal(nullptr);
        EXPECT_TRUE(closed) << c.name;
    }
}

} // namespace
