// The PDF export dialog over a previewed cPrinter document: the file read back
// (pages, sizes, texts, stamps, embedded fonts), the save dialog, the folder
// kept between openings, failures that leave the dialog open and an earlier
// file intact, the e-mail destination's private copy and its sending through
// a loopback SMTP server, the work folder held against links, the destination
// switch, keys and the contact picker.

#include "platform/core/events.h"
#include "platform/error.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/listview.h"
#include "platform/ui/settings.h"
#include "platform/ui/twips.h"
#include "platform/ui/waitcursor.h"
#include "printing/ZVSPrint.h"
#include "printing/cPrinter.h"
#include "printing/engine/displaylistengine.h"
#include "printing/engine/pageview.h"
#include "printing/preview/ZVSExportPDF.h"
#include "printing/preview/mailfolder.h"
#include "printing/preview/smtpmail.h"
#include "printing/support/pdfreadback.h"
#include "printing/support/smtpserver.h"
#include "support/testsupport.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <mutex>
#include <netdb.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>

using zp::CleanFileName;
using zp::cPrinter;
using zp::ZVSExportPDF;
using zp::printing::testing::PdfWord;
using zp::printing::testing::readPdfWords;
using zp::printing::testing::runPoppler;
using zp::printing::testing::SmtpTestServer;
using zp::ui::DialogScript;
using zp::ui::ShownBox;
namespace mb = zp::ui::mb;

namespace {

// The caption given to Init. The mail tests expect it unchanged as the Subject. CleanFileName
// blanks '/', ':' and '?' one for one, so "Encomenda 12/2007: Cliente?.pdf" becomes kFileName,
// with ": " turning into two spaces.
const QString kCaption = QStringLiteral("Encomenda 12/2007: Cliente?");
const QString kFileName = QStringLiteral("Encomenda 12 2007  Cliente .pdf");
// Message-box texts are compared character for character with what the dialog shows, so any change
// of wording in the dialog must be repeated here.
const QString kDone = QStringLiteral("Exportação Terminada!");
const QString kFailed = QStringLiteral("Não foi possível exportar o ficheiro PDF.");
const QString kNoPath = QStringLiteral("Não pode exportar sem indicar a localização do ficheiro!");
const QString kNoRecipients = QStringLiteral("Não pode Exportar Sem Indicar o Destinatário!");
const QString kNoSmtp = QStringLiteral("Deve configurar o Servisor e email de Origem do SMTP (ZKardel)");

// Page texts, with the overlay written on page 2 once the pages existed.
const char *const kPageTexts[] = {"Encomenda ação rápida", "Coração pão", "Último átomo"};
// Written on page 2 only; expectTheDocument adds it to that page's expected words and to no other
// page.
const QString kOverlay = QStringLiteral("CARIMBO");

// Predicts the folder the dialog proposes when no folder is stored. That is Qt's writable
// documents location when it is set and exists as a folder, otherwise the home folder, as
// ProposedFolderExists checks on an account without one.
QString documentsFolder() {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return !documents.isEmpty() && QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

// Every group and other permission bit. Masked together with the owner bits, a private file or
// folder must show none of these.
constexpr QFile::Permissions kGroupOrOther =
    QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;

// A three-page 150 x 200 mm document in a preview, with page stamps.
class PreviewPdf : public ::testing::Test {
protected:
    // Each test writes under its own temporary folder. TMPDIR points at m_tmp so the e-mail's
    // private copy lands where pdfsInTmp searches. The stored export folder, recipients and SMTP
    // configuration are deleted so that no test sees another's settings.
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_tmp = m_dir.filePath(QStringLiteral("tmp"));
        m_out = m_dir.filePath(QStringLiteral("saida"));
        ASSERT_TRUE(QDir().mkpath(m_tmp));
        ASSERT_TRUE(QDir().mkpath(m_out));
        // Kept so TearDown can restore it; in MailWorkFolderGoesWhenTheProgramEnds' child process
        // it holds the parent's m_tmp.
        m_oldTmp = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(m_tmp));
        zp::ui::deleteSetting(zp::ui::appName(), QStringLiteral("Exporta"));
        zp::ui::deleteSetting(zp::ui::appName(), QStringLiteral("ZVSExportPDF"));
        zp::ui::deleteSetting(QStringLiteral("ZTrelmo"), QStringLiteral("Config"));

        // Init returns 0 on success. The two sizes give the 150 x 200 mm page that
        // expectTheDocument measures as 425.25 x 567 pt.
        m_printer = std::make_shared<cPrinter>();
        ASSERT_EQ(
            m_printer->Init(nullptr, kCaption, 0, QStringLiteral("S"), std::nullopt, std::nullopt, false, 200.0, 150.0),
            0);
        // Set before any text is written.
        m_printer->PFont(QStringLiteral("Arial"), 12.0);
        // PNP opens a new page before the second and third texts only, so the loop leaves exactly
        // three pages; the first coordinate runs 30, 40 and 50 on pages 1 to 3.
        for (int p = 0; p < 3; ++p) {
            if (p > 0)
                m_printer->PNP();
            m_printer->L(QString::fromUtf8(kPageTexts[p]), 30 + 10 * p, 10);
        }
        // The overlay is opened on page 2 after all pages exist, so the L between startOverlay and
        // endOverlay is written onto page 2 while page 3 is current; endOverlay closes it before
        // Show.
        auto &engine = m_printer->previewWindow()->engine();
        engine.startOverlay(2, true);
        m_printer->L(kOverlay, 80, 20);
        engine.endOverlay();
        // Shows the preview without waiting, so the test goes on with the window open and its
        // engine holding the three pages.
        m_printer->Show(false);
        ASSERT_EQ(engine.pageCount(), 3);
    }
    // Closes any preview window a test left open; TMPDIR goes back to its value from before SetUp.
    void TearDown() override {
        if (m_printer && m_printer->previewWindow())
            m_printer->previewWindow()->close();
        qputenv("TMPDIR", m_oldTmp);
    }

    // ShowExport is given this view, and the dialog then opens as a child of the preview window,
    // as DialogAsItOpens checks.
    zp::printing::PageView *vp() const { return m_printer->previewWindow()->VP(); }

    // Queues the handler that drives the export dialog (shown, not modal),
    // then any further dialogs, and opens it.
    void exportWith(const std::function<void(ZVSExportPDF &)> &drive,
                    const std::vector<std::function<int(QDialog &)>> &nested = {}) {
        // The script answers the dialogs ShowExport opens, in order. This first handler receives
        // the export dialog and shows it without a nested event loop, so clicks and focus act on a
        // visible window. It then runs drive while the dialog is open, and d.result() is what
        // ShowExport gets back.
        m_script.onDialog([&](QDialog &d) {
            auto *dialog = qobject_cast<ZVSExportPDF *>(&d);
            EXPECT_NE(dialog, nullptr);
            // current() names the open export dialog only while it is shown; after ShowExport
            // returns it must be null again.
            EXPECT_EQ(ZVSExportPDF::current(), dialog);
            d.show();
            if (dialog)
                drive(*dialog);
            return d.result();
        });
        // Further handlers answer the dialogs opened from inside drive, such as the save dialog or
        // the contact picker, in the order they were queued.
        for (const auto &handler : nested)
            m_script.onDialog(handler);
        // Returns only after the first handler has returned, so drive's captures by reference stay
        // valid throughout.
        ZVSExportPDF::ShowExport(vp());
        EXPECT_EQ(ZVSExportPDF::current(), nullptr);
        // The wait cursor shown while sending must be gone once the dialog has finished.
        EXPECT_FALSE(zp::ui::WaitCursor::isShown());
    }

    // The script also records dialogs; only message boxes count as messages here.
    std::vector<ShownBox> messages() const {
        std::vector<ShownBox> out;
        for (const ShownBox &b : m_script.shown())
            if (b.kind == ShownBox::Message)
                out.push_back(b);
        return out;
    }
    // Counts the boxes whose text matches exactly; the tests use it to check that "Exportação
    // Terminada!" was not shown.
    int messagesSaying(const QString &text) const {
        int n = 0;
        for (const ShownBox &b : messages())
            n += b.text == text;
        return n;
    }

    // Writes the SMTP settings the e-mail destination reads. The whole Config section is deleted
    // first, so a login or password from an earlier case cannot remain. An empty value leaves its
    // key absent rather than stored empty.
    static void setSmtp(const QString &server, const QString &from, const QString &login = QString(),
                        const QString &password = QString()) {
        const QString app = QStringLiteral("ZTrelmo"), config = QStringLiteral("Config");
        zp::ui::deleteSetting(app, config);
        const std::pair<const char *, QString> values[] = {
            {"SMTPServer", server}, {"SMTPFrom", from}, {"SMTPLogin", login}, {"SMTPPassword", password}};
        for (const auto &[key, value] : values)
            if (!value.isEmpty()) {
                ASSERT_TRUE(zp::ui::saveSetting(app, config, QString::fromLatin1(key), value));
            }
    }

    // Exports to the e-mail destination; true when the dialog closed.
    bool mailExport(const QString &recipients) {
        // Clicking Exportar runs the export before returning. If the dialog is still visible
        // afterwards, the export failed or stopped, and Cancelar is clicked so ShowExport can
        // return.
        bool closed = false;
        exportWith([&](ZVSExportPDF &e) {
            e.optMail->click();
            e.txtMail->setText(recipients);
            e.cmdExportar->click();
            closed = !e.isVisible();
            if (!closed)
                e.cmdCancelar->click();
        });
        return closed;
    }

    // Every .pdf under the temporary folder (or another).
    QStringList pdfsInTmp(const QString &root = QString()) const {
        // The private copy sits in a subfolder and may be hidden, hence Subdirectories and Hidden.
        // An empty root means m_tmp.
        QStringList found;
        QDirIterator it(root.isEmpty() ? m_tmp : root, {QStringLiteral("*.pdf")}, QDir::Files | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            found << it.next();
        return found;
    }

    // The document as written: pages, their size, their words, embedded fonts.
    void expectTheDocument(const QString &path) {
        // pdfinfo prints one "Page n size" line for each page in the -f/-l range. Asking for up to
        // 9 pages lets an extra page show up as a fourth size line, which the count of three then
        // rejects.
        const auto info = runPoppler(QStringLiteral("pdfinfo"), {QStringLiteral("-f"), QStringLiteral("1"),
                                                                 QStringLiteral("-l"), QStringLiteral("9"), path});
        ASSERT_TRUE(info.ok) << info.output.toStdString();
        EXPECT_TRUE(info.output.contains(QRegularExpression(QStringLiteral("Pages:\\s+3\\n"))))
            << info.output.toStdString();
        const QRegularExpression sizeLine(QStringLiteral("Page\\s+(\\d+) size:\\s+([\\d.]+) x ([\\d.]+) pts"));
        int sizes = 0;
        for (auto m = sizeLine.globalMatch(info.output); m.hasNext();) {
            const auto match = m.next();
            SCOPED_TRACE(match.captured(0).toStdString());
            // Millimetres to points: 150 mm x 56.7 twips per mm / 20 twips per point = 425.25 pt
            // wide, and 200 mm gives 567 pt high, each within 1 pt.
            EXPECT_NEAR(match.captured(2).toDouble(), 150 * 56.7 / 20, 1.0);
            EXPECT_NEAR(match.captured(3).toDouble(), 200 * 56.7 / 20, 1.0);
            ++sizes;
        }
        EXPECT_EQ(sizes, 3);

        bool ok = false;
        QString reason;
        // Words are grouped by page number, and exactly pages 1 to 3 must carry text.
        const std::vector<PdfWord> words = readPdfWords(path, &ok, &reason);
        ASSERT_TRUE(ok) << reason.toStdString();
        std::map<int, QStringList> byPage;
        for (const PdfWord &w : words)
            byPage[w.page] << w.text;
        ASSERT_EQ(byPage.size(), 3u);
        for (int p = 1; p <= 3; ++p) {
            SCOPED_TRACE(p);
            // The expected words for page p are its text split at spaces, the stamp on page 2, and
            // the footer "Página: p / 3" as four words. Page 2 thus expects Coração, pão, CARIMBO,
            // Página:, 2, / and 3. Both lists are sorted, so the order in which the reader returns
            // words does not matter.
            QStringList expected = QString::fromUtf8(kPageTexts[p - 1]).split(QLatin1Char(' '));
            if (p == 2)
                expected << kOverlay;
            expected << QStringLiteral("Página:") << QString::number(p) << QStringLiteral("/") << QStringLiteral("3");
            QStringList got = byPage[p];
            got.sort();
            expected.sort();
            EXPECT_EQ(got, expected);
        }

        const auto fonts = runPoppler(QStringLiteral("pdffonts"), {path});
        ASSERT_TRUE(fonts.ok) << fonts.output.toStdString();
        // pdffonts prints two heading lines, then one line per font; mid(2) skips the headings.
        const QStringList lines = fonts.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        ASSERT_GE(lines.size(), 3) << fonts.output.toStdString();
        for (const QString &line : lines.mid(2)) {
            // name type encoding emb sub uni object ID: emb is fifth from the right.
            const QStringList cells = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            // Cells are counted from the right, so a font name or type that contains spaces does
            // not shift the emb column.
            ASSERT_GE(cells.size(), 5);
            EXPECT_EQ(cells.at(cells.size() - 5), QStringLiteral("yes")) << line.toStdString();
        }
    }

    // Removed with everything under it when the fixture is destroyed; m_tmp and m_out are folders
    // inside it.
    QTemporaryDir m_dir;
    QString m_tmp, m_out;
    QByteArray m_oldTmp;
    std::shared_ptr<cPrinter> m_printer;
    // Records every message box and dialog shown through it, and answers dialogs with the handlers
    // queued by exportWith.
    DialogScript m_script;
};

} // namespace

// Each forbidden character becomes exactly one space, so in every case the cleaned text keeps the
// original's length. Accented letters, "º", brackets and hyphens pass through, a name made only of
// forbidden characters becomes spaces, and an empty text stays empty.
TEST(PreviewPdfNames, CleanFileNameBlanksEachForbiddenCharacter) {
    const struct {
        QString text, cleaned;
    } cases[] = {
        {kCaption + QStringLiteral(".pdf"), kFileName},
        {QStringLiteral("a\\b/c:d*e?f\"g<h>i|j"), QStringLiteral("a b c d e f g h i j")},
        {QStringLiteral("//::"), QStringLiteral("    ")},
        {QStringLiteral("Relatório nº 5 (ação) 12-2007.pdf"), QStringLiteral("Relatório nº 5 (ação) 12-2007.pdf")},
        {QString(), QString()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CleanFileName(c.text), c.cleaned) << c.text.toStdString();
}

TEST_F(PreviewPdf, DialogAsItOpensAndTheDestinationSwitch) {
    // Recipients as stored by an earlier export; they are expected back in txtMail when the dialog
    // opens.
    zp::ui::saveSetting(QStringLiteral("ZVSExportPDF"), QStringLiteral("Mail"), QStringLiteral("ana@exemplo.pt"));
    exportWith([&](ZVSExportPDF &e) {
        EXPECT_EQ(e.objectName(), QStringLiteral("ZVSExportPDF"));
        EXPECT_EQ(e.windowTitle(), QStringLiteral("Selecione o Destino :"));
        EXPECT_FALSE(e.windowIcon().isNull());
        EXPECT_EQ(e.parentWidget(), m_printer->previewWindow());
        // The dialog must be centred on the preview window within 8 pixels of x and y distance
        // together.
        const QPoint centre = e.frameGeometry().center(),
                     previewCentre = m_printer->previewWindow()->frameGeometry().center();
        // Frame margins appear only once the dialog is shown.
        EXPECT_LE((centre - previewCentre).manhattanLength(), 8);
        EXPECT_EQ(e.optDisco->text(), QStringLiteral("&Localização em Disco"));
        EXPECT_EQ(e.optMail->text(), QStringLiteral("&E-mail"));
        EXPECT_EQ(e.cmdExportar->text(), QStringLiteral("&Exportar"));
        EXPECT_EQ(e.cmdCancelar->text(), QStringLiteral("&Cancelar"));
        EXPECT_EQ(e.cmdPath->text(), QStringLiteral("..."));
        EXPECT_EQ(e.cmdPM->text(), QStringLiteral("..."));
        EXPECT_EQ(e.lblPath->parentWidget(), e.fraDisco);
        EXPECT_EQ(e.cmdPath->parentWidget(), e.fraDisco);
        EXPECT_EQ(e.txtMail->parentWidget(), e.fraMail);
        EXPECT_EQ(e.cmdPM->parentWidget(), e.fraMail);
        // Positions in twips as laid out for the dialog, converted through twipsRect relative to
        // the dialog or to its frame.
        EXPECT_EQ(e.cmdExportar->geometry(), zp::ui::twipsRect(&e, 4560, 2280, 1095, 375));
        EXPECT_EQ(e.txtMail->geometry(), zp::ui::twipsRect(e.fraMail, 120, 360, 6135, 315));
        // Tag "1" marks the controls that the destination switch and the Enter/Esc keys act on,
        // and these five must carry it.
        for (QWidget *tagged :
             {static_cast<QWidget *>(e.optDisco), static_cast<QWidget *>(e.optMail), static_cast<QWidget *>(e.txtMail),
              static_cast<QWidget *>(e.cmdExportar), static_cast<QWidget *>(e.cmdCancelar)})
            EXPECT_EQ(tagged->property("Tag").toString(), QStringLiteral("1")) << tagged->objectName().toStdString();
        EXPECT_EQ(e.digFiles->objectName(), QStringLiteral("digFiles"));

        // Disk at start, the caption's name in the documents folder; the last recipients.
        EXPECT_EQ(e.lblPath->text(), documentsFolder() + QLatin1Char('/') + kFileName);
        EXPECT_EQ(e.txtMail->text(), QStringLiteral("ana@exemplo.pt"));
        // Walks e-mail, disk, then e-mail again, so the switch is checked in both directions.
        // After each step only the chosen destination's controls are enabled, while both options
        // and Exportar stay enabled.
        struct State {
            const char *name;
            QRadioButton *option;
            bool disk;
        } states[] = {{"e-mail", e.optMail, false}, {"disco", e.optDisco, true}, {"e-mail again", e.optMail, false}};
        EXPECT_TRUE(e.optDisco->isChecked());
        for (const State &s : states) {
            SCOPED_TRACE(s.name);
            // Clicks only when the wanted option is not already checked, so each step is exactly
            // one switch.
            if (s.option != (e.optDisco->isChecked() ? e.optDisco : e.optMail))
                s.option->click();
            EXPECT_TRUE(s.option->isChecked());
            EXPECT_EQ(e.lblPath->isEnabled(), s.disk);
            EXPECT_EQ(e.cmdPath->isEnabled(), s.disk);
            EXPECT_EQ(e.txtMail->isEnabled(), !s.disk);
            EXPECT_EQ(e.cmdPM->isEnabled(), !s.disk);
            EXPECT_TRUE(e.optDisco->isEnabled() && e.optMail->isEnabled() && e.cmdExportar->isEnabled());
        }
        // A control tagged "0" is left alone by the switch.
        e.cmdPM->setProperty("Tag", QStringLiteral("0"));
        // cmdPM, now tagged "0", stays enabled on the disk side, while txtMail, still tagged "1",
        // is disabled.
        e.optDisco->click();
        EXPECT_TRUE(e.cmdPM->isEnabled());
        EXPECT_FALSE(e.txtMail->isEnabled());
        e.cmdCancelar->click();
        EXPECT_FALSE(e.isVisible());
    });
    // Opening, switching and cancelling show no box.
    EXPECT_TRUE(messages().empty());
    // Closing stores the folder of the path shown.
    EXPECT_EQ(zp::ui::getSetting(QStringLiteral("Exporta"), QStringLiteral("ExportaPDF"), QStringLiteral("?")),
              documentsFolder() + QLatin1Char('/'));
}

// A fresh account without a documents folder: the home folder is proposed,
// and the documents folder once it exists.
TEST_F(PreviewPdf, ProposedFolderExists) {
    // Restores HOME on every way out of the test, including an ASSERT that returns early, so later
    // tests find the real home.
    struct HomeGuard {
        QByteArray old = qgetenv("HOME");
        ~HomeGuard() { qputenv("HOME", old); }
    } guard;
    const QString home = m_dir.filePath(QStringLiteral("casa"));
    ASSERT_TRUE(QDir().mkpath(home));
    qputenv("HOME", QFile::encodeName(home));
    // Qt derives the documents location from the new HOME; it must not exist yet for the first
    // case to mean anything.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    ASSERT_FALSE(documents.isEmpty());
    ASSERT_FALSE(QFileInfo::exists(documents));
    const struct {
        const char *what;
        bool makeDocuments;
        QString folder;
    } cases[] = {{"no documents folder", false, home}, {"documents folder made", true, documents}};
    // The order matters: the first case runs before the documents folder exists, and the second
    // makes it.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.makeDocuments) {
            ASSERT_TRUE(QDir().mkpath(documents));
        }
        // The first case's close stored the home folder; without this deletion, the second opening
        // would propose that stored folder instead.
        zp::ui::deleteSetting(zp::ui::appName(), QStringLiteral("Exporta"));
        QString proposed;
        exportWith([&](ZVSExportPDF &e) {
            proposed = e.lblPath->text();
            e.cmdCancelar->click();
        });
        EXPECT_EQ(proposed, c.folder + QLatin1Char('/') + kFileName);
        // Whichever folder is proposed must exist.
        EXPECT_TRUE(QFileInfo(QFileInfo(proposed).path()).isDir());
    }
}

TEST_F(PreviewPdf, DiskExportWritesEveryPageAndTheFolderIsKeptForTheNextOpening) {
    // A name with an accent and a space, picked in the save dialog, must come back in lblPath
    // exactly as given.
    const QString target = m_out + QStringLiteral("/relatório final.pdf");
    QString pathAfterPick;
    QWidget *focusAfterPick = nullptr;
    bool closed = false;
    exportWith(
        [&](ZVSExportPDF &e) {
            // cmdPath opens digFiles, which the nested handler answers. On acceptance the chosen
            // path replaces lblPath and focus moves to Exportar.
            e.cmdPath->click();
            pathAfterPick = e.lblPath->text();
            focusAfterPick = e.focusWidget();
            EXPECT_EQ(focusAfterPick, e.cmdExportar);
            e.cmdExportar->click();
            closed = !e.isVisible();
            EXPECT_EQ(e.result(), int(QDialog::Accepted));
        },
        {[&](QDialog &d) {
            // The save dialog opens with the caption's cleaned name selected and a single PDF
            // filter. The handler points it at m_out and picks target.
            auto &files = static_cast<QFileDialog &>(d);
            EXPECT_EQ(files.objectName(), QStringLiteral("digFiles"));
            EXPECT_EQ(files.windowTitle(), QStringLiteral("Indique o Ficheiro a Exportar:"));
            EXPECT_EQ(files.nameFilters(), QStringList{QStringLiteral("Adobe Acrobat (*.pdf)")});
            EXPECT_EQ(files.acceptMode(), QFileDialog::AcceptSave);
            EXPECT_EQ(QFileInfo(files.selectedFiles().value(0)).fileName(), kFileName);
            files.setDirectory(m_out);
            files.selectFile(target);
            return int(QDialog::Accepted);
        }});
    EXPECT_EQ(pathAfterPick, target);
    EXPECT_TRUE(closed);
    // A successful disk export shows one Information box and closes the dialog with Accepted.
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].text, kDone);
    EXPECT_EQ(messages()[0].style, mb::Information);
    ASSERT_TRUE(QFile::exists(target));
    expectTheDocument(target);
    // The folder is stored with a trailing "/", and the next opening starts there.
    EXPECT_EQ(zp::ui::getSetting(QStringLiteral("Exporta"), QStringLiteral("ExportaPDF"), QString()),
              m_out + QLatin1Char('/'));

    // The next opening starts in that folder with the caption's name.
    m_script.clear();
    exportWith([&](ZVSExportPDF &e) {
        EXPECT_EQ(e.lblPath->text(), m_out + QLatin1Char('/') + kFileName);
        // digFiles also starts in the stored folder.
        EXPECT_EQ(QDir(e.digFiles->directory()).absolutePath(), QDir(m_out).absolutePath());
        e.cmdCancelar->click();
    });
    EXPECT_TRUE(messages().empty());
}

TEST_F(PreviewPdf, CancelledSaveDialogKeepsThePathShown) {
    // The stored folder lacks the trailing "/". The proposed path must still have exactly one "/"
    // between folder and name.
    zp::ui::saveSetting(QStringLiteral("Exporta"), QStringLiteral("ExportaPDF"), m_out); // no "/" at the end
    exportWith(
        [&](ZVSExportPDF &e) {
            EXPECT_EQ(e.lblPath->text(), m_out + QLatin1Char('/') + kFileName);
            e.cmdPath->click();
            // A rejected save dialog leaves lblPath as it was, focus still goes to Exportar, and
            // nothing is written to m_out.
            EXPECT_EQ(e.lblPath->text(), m_out + QLatin1Char('/') + kFileName);
            EXPECT_EQ(e.focusWidget(), e.cmdExportar);
            e.cmdCancelar->click();
        },
        {[](QDialog &) { return int(QDialog::Rejected); }});
    EXPECT_TRUE(messages().empty());
    EXPECT_TRUE(QDir(m_out).isEmpty());
}

TEST_F(PreviewPdf, FailedWritesSayWhyKeepTheDialogOpenAndAnEarlierFileIntact) {
    const QString existing = m_out + QStringLiteral("/anterior.pdf");
    // Eighteen bytes repeated 20 times give a 360-byte file that the failed export must leave byte
    // for byte.
    const QByteArray earlier = QByteArray("%PDF-1.4 anterior\n").repeated(20);
    {
        QFile f(existing);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(earlier), earlier.size());
    }
    // Files may not grow past 4 KiB while the second case writes (root or not).
    // The box says what failed in Portuguese, the system's text in brackets.
    // A text that names the folder leaves it out of the brackets.
    struct Case {
        const char *name;
        QString target;
        bool limitFileSize;
        QString says;
        QString reason; // the whole of the brackets, "" when any
    } cases[] = {
        {"missing folder", m_out + QStringLiteral("/nao/existe/x.pdf"), false,
         QStringLiteral("A pasta \"%1/nao/existe\" não existe.").arg(m_out), zp::errors::systemText(ENOENT)},
        {"write fails over an earlier file", existing, true,
         QStringLiteral("Não foi possível gravar o ficheiro \"%1\".").arg(existing), QString()},
    };
    // Each case opens a fresh dialog with its target typed into lblPath. The box must read
    // kFailed, a newline, the case's text, then the reason in brackets.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_script.clear();
        exportWith([&](ZVSExportPDF &e) {
            e.lblPath->setText(c.target);
            rlimit old{};
            ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
            // Going past RLIMIT_FSIZE raises SIGXFSZ, which by default ends the process; with the
            // signal ignored, the write fails with EFBIG instead. The old limit and handler are
            // put back right after the click, so nothing else in the test runs under them.
            auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
            if (c.limitFileSize) {
                rlimit small = old;
                // Only the soft limit is lowered; the hard limit stays, so setrlimit can raise it
                // back afterwards.
                small.rlim_cur = 4096;
                ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
            }
            e.cmdExportar->click();
            setrlimit(RLIMIT_FSIZE, &old);
            std::signal(SIGXFSZ, oldHandler);
            // A failed write keeps the dialog open with the path untouched, so the user can
            // correct it and try again.
            EXPECT_TRUE(e.isVisible());
            EXPECT_EQ(e.lblPath->text(), c.target);
            e.cmdCancelar->click();
        });
        ASSERT_EQ(messages().size(), 1u);
        const ShownBox box = messages()[0];
        EXPECT_EQ(box.style, mb::Critical);
        EXPECT_TRUE(box.text.startsWith(kFailed + QLatin1Char('\n') + c.says + QStringLiteral(" (")))
            << box.text.toStdString();
        EXPECT_TRUE(box.text.endsWith(u')')) << box.text.toStdString();
        // Besides kFailed and says, the fixed parts are "\n", " (" and ")", four characters in
        // all. Anything longer means the brackets hold some reason.
        EXPECT_GT(box.text.size(), kFailed.size() + c.says.size() + 4) << "no reason given";
        // Only the missing folder's reason is predictable, as the system's text for ENOENT. The
        // write failure's reason is checked for shape alone.
        if (!c.reason.isEmpty()) {
            EXPECT_EQ(box.text, kFailed + QLatin1Char('\n') + c.says + QStringLiteral(" (") + c.reason + u')');
        }
        EXPECT_EQ(messagesSaying(kDone), 0);
    }
    // The missing folders were not created on the way.
    EXPECT_FALSE(QFileInfo::exists(m_out + QStringLiteral("/nao")));
    QFile f(existing);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), earlier);
    // Besides the earlier file being intact, no leftover file from the failed attempt remains in
    // m_out.
    EXPECT_EQ(QDir(m_out).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("anterior.pdf")});
}

TEST_F(PreviewPdf, RecipientsAreStoredEvenWhenTheExportStops) {
    // A blank path stops the export with kNoPath, an Exclamation titled with the application's
    // title. The recipients typed are still saved and come back on the next opening.
    exportWith([&](ZVSExportPDF &e) {
        e.lblPath->setText(QStringLiteral("   "));
        e.txtMail->setText(QStringLiteral("rui@exemplo.pt"));
        e.cmdExportar->click();
        EXPECT_TRUE(e.isVisible());
        e.cmdCancelar->click();
    });
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].text, kNoPath);
    EXPECT_EQ(messages()[0].style, mb::Exclamation);
    EXPECT_EQ(messages()[0].title, zp::ui::applicationTitle());
    EXPECT_EQ(zp::ui::getSetting(QStringLiteral("ZVSExportPDF"), QStringLiteral("Mail"), QString()),
              QStringLiteral("rui@exemplo.pt"));
    exportWith([&](ZVSExportPDF &e) {
        EXPECT_EQ(e.txtMail->text(), QStringLiteral("rui@exemplo.pt"));
        e.cmdCancelar->click();
    });
}

TEST_F(PreviewPdf, MailDestinationWritesAPrivateCopyFirst) {
    const QString app = zp::ui::applicationTitle();
    // The loopback server serves only the last case; the others stop before any connection.
    SmtpTestServer server;
    const struct Case {
        const char *name;
        QString recipients, server, from;
        QString message;
        int style;
        QString title;
        bool closed;
    } cases[] = {
        {"no recipients", QStringLiteral("   "), QStringLiteral("smtp.exemplo.pt"), QStringLiteral("eu@exemplo.pt"),
         kNoRecipients, mb::Exclamation, QStringLiteral("Atenção:"), false},
        {"no settings", QStringLiteral("ana@exemplo.pt"), QString(), QString(), kNoSmtp, mb::Critical, app, true},
        {"no sender", QStringLiteral("ana@exemplo.pt"), QStringLiteral("smtp.exemplo.pt"), QStringLiteral("  "),
         kNoSmtp, mb::Critical, app, true},
        {"both settings", QStringLiteral("ana@exemplo.pt, rui@exemplo.pt"), server.address(),
         QStringLiteral("eu@exemplo.pt"), kDone, mb::Information, app, true},
    };
    // Blank recipients stop the export with the dialog open, focus on txtMail and nothing written.
    // A missing server or a blank sender shows kNoSmtp and closes the dialog, yet the private copy
    // has already been written. With both settings the mail goes out.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_script.clear();
        // Settings are rebuilt for each case, so a server saved for one case does not serve the
        // next.
        zp::ui::deleteSetting(QStringLiteral("ZTrelmo"), QStringLiteral("Config"));
        if (!c.server.isEmpty())
            zp::ui::saveSetting(QStringLiteral("ZTrelmo"), QStringLiteral("Config"), QStringLiteral("SMTPServer"),
                                c.server);
        if (!c.from.isEmpty())
            zp::ui::saveSetting(QStringLiteral("ZTrelmo"), QStringLiteral("Config"), QStringLiteral("SMTPFrom"),
                                c.from);
        bool closed = false;
        exportWith([&](ZVSExportPDF &e) {
            e.optMail->click();
            e.txtMail->setText(c.recipients);
            e.cmdExportar->click();
            closed = !e.isVisible();
            if (!closed) {
                EXPECT_EQ(e.focusWidget(), e.txtMail);
                e.cmdCancelar->click();
            }
        });
        EXPECT_EQ(closed, c.closed);
        ASSERT_EQ(messages().size(), 1u);
        EXPECT_EQ(messages()[0].text, c.message);
        EXPECT_EQ(messages()[0].style, c.style);
        EXPECT_EQ(messages()[0].title, c.title);
        // Recipients are stored as typed, even the blank "   " of the first case.
        EXPECT_EQ(zp::ui::getSetting(QStringLiteral("ZVSExportPDF"), QStringLiteral("Mail"), QString()), c.recipients);

        const QStringList pdfs = pdfsInTmp();
        if (!c.closed) {
            EXPECT_TRUE(pdfs.isEmpty());
            continue;
        }
        // Exactly one copy, named as the disk file would be, in a subfolder of m_tmp rather than
        // in m_tmp itself. The file is owner read/write only, and the folder owner
        // read/write/execute only.
        ASSERT_EQ(pdfs.size(), 1);
        const QFileInfo file(pdfs[0]), folder(file.absolutePath());
        EXPECT_EQ(file.fileName(), kFileName);
        EXPECT_EQ(file.permissions() & (QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | kGroupOrOther),
                  QFile::ReadOwner | QFile::WriteOwner);
        EXPECT_EQ(folder.permissions() & (QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | kGroupOrOther),
                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        EXPECT_NE(QDir(folder.absoluteFilePath()), QDir(m_tmp));
        expectTheDocument(file.absoluteFilePath());
        // The disk path was not used; a folder removed meanwhile is made again.
        EXPECT_TRUE(QDir(m_out).isEmpty());
        // Removing the work folder also leaves pdfsInTmp with just the next case's copy.
        ASSERT_TRUE(QDir(folder.absoluteFilePath()).removeRecursively());
    }
}

TEST_F(PreviewPdf, MailGoesToTheRecipientsWithThePdfAttached) {
    const struct Case {
        const char *name;
        QByteArray login, password;
    } cases[] = {
        {"no login", {}, {}},
        {"login and password", "eu", "palavra-secreta-7"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_script.clear();
        // The server is built with this case's login and password, empty in the first case.
        SmtpTestServer server(SmtpTestServer::Behaviour::Accept, c.login, c.password);
        setSmtp(server.address(), QStringLiteral("eu@exemplo.pt"), QString::fromLatin1(c.login),
                QString::fromLatin1(c.password));
        // A settings file opened to others by hand is made private again.
        const QByteArray settingsFile = QFile::encodeName(zp::ui::settingsFilePath(QStringLiteral("ZTrelmo")));
        // Opens the settings file to group and others. After the export it must be 0600 when a
        // password is stored, and stay 0644 when none is.
        ASSERT_EQ(::chmod(settingsFile.constData(), 0644), 0);
        // Three recipients, one with a display name and one after ';'. The server gets the bare
        // addresses in the order typed, and the To: header lists them joined by ", ".
        EXPECT_TRUE(mailExport(QStringLiteral("ana@exemplo.pt, Rui Lopes <rui@exemplo.pt>; eva@exemplo.pt")));
        ASSERT_EQ(messages().size(), 1u);
        EXPECT_EQ(messages()[0].text, kDone);

        const auto received = server.messages();
        ASSERT_EQ(received.size(), 1u);
        const auto &mail = received[0];
        EXPECT_EQ(mail.from, "eu@exemplo.pt");
        EXPECT_EQ(mail.recipients, (QList<QByteArray>{"ana@exemplo.pt", "rui@exemplo.pt", "eva@exemplo.pt"}));
        EXPECT_EQ(zp::printing::testing::mimeHeader(mail.data, "To"), "ana@exemplo.pt, rui@exemplo.pt, eva@exemplo.pt");
        EXPECT_EQ(zp::printing::testing::mimeHeader(mail.data, "From"), "eu@exemplo.pt");
        // The subject is the caption unchanged, not the cleaned file name; the attachment's file
        // name appears somewhere in the raw message.
        EXPECT_EQ(QString::fromLatin1(zp::printing::testing::mimeHeader(mail.data, "Subject")), kCaption);
        EXPECT_TRUE(mail.data.contains(kFileName.toLatin1()));

        // The PDF attachment is decoded out of the message and written to a file so poppler can
        // read it; it is then checked like the disk export.
        const QByteArray pdf = zp::printing::testing::mimeAttachment(mail.data, "application/pdf");
        ASSERT_TRUE(pdf.startsWith("%PDF")) << mail.data.left(2000).toStdString();
        const QString copy = m_dir.filePath(QStringLiteral("recebido.pdf"));
        {
            QFile f(copy);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ASSERT_EQ(f.write(pdf), pdf.size());
        }
        expectTheDocument(copy);
        // The attachment is the private copy, byte for byte.
        const QStringList pdfs = pdfsInTmp();
        ASSERT_EQ(pdfs.size(), 1);
        QFile written(pdfs[0]);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        EXPECT_TRUE(written.readAll() == pdf);
        struct stat st {};
        ASSERT_EQ(::stat(settingsFile.constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, c.password.isEmpty() ? 0644u : 0600u);
        const QList<QByteArray> commands = server.commands();
        // AUTH is sent once when a login is configured and not at all without one.
        EXPECT_EQ(std::count_if(commands.begin(), commands.end(),
                                [](const QByteArray &command) { return command.startsWith("AUTH"); }),
                  c.login.isEmpty() ? 0 : 1);
    }
}

namespace {

// Answers the contact picker: every contact ticked, then "Selecionar".
int tickAll(QDialog &picker) {
    // Finds the list by object name. Without it the picker is rejected, so the test fails instead
    // of waiting.
    auto *list = picker.findChild<zp::ui::ReportListView *>(QStringLiteral("lvwContacts"));
    EXPECT_NE(list, nullptr);
    if (!list)
        return int(QDialog::Rejected);
    // Rows are numbered from 1 to itemCount.
    for (int r = 1; r <= list->itemCount(); ++r)
        list->setChecked(list->listItem(r), true);
    picker.findChild<QPushButton *>(QStringLiteral("cmdSelecionar"))->click();
    return picker.result();
}

// Collects every Qt log line while keepLogged is installed, so the test can check that the
// password is not written to the log.
QStringList g_loggedLines;
void keepLogged(QtMsgType, const QMessageLogContext &, const QString &text) { g_loggedLines << text; }
} // namespace

TEST_F(PreviewPdf, MailRefusalsAreShownAndNothingIsDone) {
    const QString kNotSent = QStringLiteral("Não foi possível enviar o e-mail.\n");
    const QByteArray password = "palavra-secreta-7";
    // A loopback port where nothing listens, so the connection is refused at once.
    const int closedPort = zp::printing::testing::closedLoopbackPort();
    const struct Case {
        const char *name;
        SmtpTestServer::Behaviour behaviour;
        QByteArray serverPassword; // the password the server wants
        bool unreachable;
        QString recipients;
        QString says;
    } cases[] = {
        {"recipient refused",
         SmtpTestServer::Behaviour::RefuseRecipient,
         {},
         false,
         QStringLiteral("ana@exemplo.pt"),
         QStringLiteral("O servidor de SMTP recusou o destinatário ana@exemplo.pt: ") +
             QString::fromUtf8(SmtpTestServer::kRecipientRefused)},
        {"second recipient refused",
         SmtpTestServer::Behaviour::RefuseRecipient,
         {},
         false,
         QStringLiteral("ana@exemplo.pt, rui@exemplo.pt, eva@exemplo.pt"),
         QStringLiteral("O servidor de SMTP recusou o destinatário rui@exemplo.pt: ") +
             QString::fromUtf8(SmtpTestServer::kRecipientRefused)},
        {"message refused",
         SmtpTestServer::Behaviour::RefuseMessage,
         {},
         false,
         QStringLiteral("ana@exemplo.pt"),
         QStringLiteral("O servidor de SMTP recusou a mensagem: ") +
             QString::fromUtf8(SmtpTestServer::kMessageRefused)},
        {"login refused", SmtpTestServer::Behaviour::Accept, "outra", false, QStringLiteral("ana@exemplo.pt"),
         QStringLiteral("O servidor de SMTP recusou o utilizador ou a palavra-passe: ") +
             QString::fromUtf8(SmtpTestServer::kLoginRefused)},
        {"unreachable",
         SmtpTestServer::Behaviour::Accept,
         {},
         true,
         QStringLiteral("ana@exemplo.pt"),
         QStringLiteral("Não foi possível ligar ao servidor de SMTP 127.0.0.1:%1.").arg(closedPort)},
        {"two addresses in one",
         SmtpTestServer::Behaviour::Accept,
         {},
         false,
         QStringLiteral("ana@exemplo.pt, eva@x.pt Bcc: outro@x.pt"),
         QStringLiteral("O destinatário \"eva@x.pt Bcc: outro@x.pt\" não é um endereço de e-mail válido.")},
    };
    // Each case gets its own server. A login "eu" is set on both sides only when the case gives
    // the server a password, and the client is then given the fixed password, which differs from
    // the server's "outra".
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_script.clear();
        SmtpTestServer server(c.behaviour, c.serverPassword.isEmpty() ? QByteArray() : QByteArray("eu"),
                              c.serverPassword);
        // In the three-recipient case only rui@ is refused, so the box must name the second
        // address, not the first.
        if (c.recipients.contains(QStringLiteral("rui@")))
            server.refuseOnly("rui@exemplo.pt");
        const QString address = c.unreachable ? QStringLiteral("127.0.0.1:%1").arg(closedPort) : server.address();
        setSmtp(address, QStringLiteral("eu@exemplo.pt"), c.serverPassword.isEmpty() ? QString() : QStringLiteral("eu"),
                c.serverPassword.isEmpty() ? QString() : QString::fromLatin1(password));
        g_loggedLines.clear();
        // The logging handler is swapped in around the export only, and the previous one is
        // restored right after.
        const QtMessageHandler previous = qInstallMessageHandler(keepLogged);
        const bool closed = mailExport(c.recipients);
        qInstallMessageHandler(previous);

        // Every refusal keeps the dialog open, shows one Critical box and delivers nothing.
        EXPECT_FALSE(closed);
        EXPECT_EQ(messagesSaying(kDone), 0);
        ASSERT_EQ(messages().size(), 1u);
        EXPECT_EQ(messages()[0].style, mb::Critical);
        EXPECT_TRUE(messages()[0].text.startsWith(kNotSent + c.says)) << messages()[0].text.toStdString();
        // What the server or the connection did comes after, in libcurl's own words in brackets.
        if (!c.says.startsWith(QStringLiteral("O destinatário"))) {
            // The invalid-address case is rejected while parsing, before any connection, so it has
            // no bracketed part.
            const QString rest = messages()[0].text.mid(kNotSent.size() + c.says.size());
            EXPECT_TRUE(rest.startsWith(QStringLiteral(" (")) && rest.endsWith(u')') && rest.size() > 3)
                << messages()[0].text.toStdString();
        }
        EXPECT_TRUE(server.messages().empty());
        // The password must appear neither in the box nor in any logged line.
        EXPECT_FALSE(messages()[0].text.contains(QString::fromLatin1(password)));
        for (const QString &line : g_loggedLines)
            EXPECT_FALSE(line.contains(QString::fromLatin1(password))) << line.toStdString();
    }
}

// The name lookups of tests, in place of the system's: one that
// hangs until released (a name server that never answers), one that finds
// nothing, and one that gives an IPv6 address where nothing listens before
// the loopback one.
struct TestLookups {
    // State shared between the lookup threads and the tests, guarded by mutex. changed is notified
    // whenever hanging or released changes, and asked keeps the last host name looked up.
    static inline std::mutex mutex;
    static inline std::condition_variable changed;
    static inline bool released = false;
    static inline int hanging = 0;
    static inline QByteArray asked;

    // Counts itself in hanging and wakes waiters, since a canceller waits for hanging > 0. It then
    // blocks until releaseAll and ends with EAI_AGAIN, a temporary failure.
    static int hang(const QByteArray &host, QList<QByteArray> &) {
        std::unique_lock lock(mutex);
        asked = host;
        ++hanging;
        changed.notify_all();
        changed.wait(lock, [] { return released; });
        --hanging;
        changed.notify_all();
        return EAI_AGAIN;
    }
    // Reports the name as unknown at once.
    static int none(const QByteArray &host, QList<QByteArray> &) {
        std::lock_guard lock(mutex);
        asked = host;
        return EAI_NONAME;
    }
    static int loopback(const QByteArray &host, QList<QByteArray> &addresses) {
        std::lock_guard lock(mutex);
        asked = host;
        addresses = {"::1", "127.0.0.1"};
        return 0;
    }
    // Lets every hanging lookup end, and waits until they have.
    static void releaseAll() {
        // released goes back to false after the last hanging lookup has left, so a later hang
        // blocks again. The tests call this after the send has returned and before restoring the
        // previous lookup.
        std::unique_lock lock(mutex);
        released = true;
        changed.notify_all();
        changed.wait(lock, [] { return hanging == 0; });
        released = false;
    }
};

// A server that accepts the connection and never answers, or takes the
// message whole and never answers its end: the window keeps answering (a
// timer fires, the controls that would start another export are held,
// "A enviar o e-mail…" shows with the wait cursor), and "Cancelar" or the
// close box ends the transfer in either phase (the server's name looked up
// too), within a second, the dialog open. Once the message's end was sent,
// a box says it may already have been delivered.
TEST_F(PreviewPdf, ASilentServerLeavesTheWindowAnsweringAndCancelEndsTheSending) {
    const auto cancel = [](ZVSExportPDF &e) { e.cmdCancelar->click(); };
    const auto closeBox = [](ZVSExportPDF &e) { e.close(); };
    const struct Case {
        const char *name;
        SmtpTestServer::Behaviour behaviour;
        std::function<void(ZVSExportPDF &)> stop;
        bool mayHaveBeenDelivered;
        bool lookupHangs = false;
    } cases[] = {
        {"Cancelar, no greeting", SmtpTestServer::Behaviour::Silent, cancel, false},
        {"close box, no greeting", SmtpTestServer::Behaviour::Silent, closeBox, false},
        {"Cancelar, message taken", SmtpTestServer::Behaviour::SilentAfterMessage, cancel, true},
        {"close box, message taken", SmtpTestServer::Behaviour::SilentAfterMessage, closeBox, true},
        {"Cancelar, the name's lookup hangs", SmtpTestServer::Behaviour::Accept, cancel, false, true},
    };
    // The five cases are: a server silent from the start or after taking the message, stopped by
    // Cancelar or by the close box; and a name lookup that hangs, stopped by Cancelar.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_script.clear();
        SmtpTestServer server(c.behaviour);
        setSmtp(c.lookupHangs ? QStringLiteral("smtp.exemplo.test:%1").arg(server.port()) : server.address(),
                QStringLiteral("eu@exemplo.pt"));
        // replaceNameLookup returns the lookup it replaced, which is restored at the end. Cases
        // without a hanging lookup install the system's one explicitly.
        const zp::printing::NameLookup system =
            zp::printing::replaceNameLookup(c.lookupHangs ? TestLookups::hang : zp::printing::systemNameLookup);
        // ticks counts timer calls during the send. The held and said flags start true and turn
        // false if any tick finds a control enabled or the sending notice missing.
        int ticks = 0;
        bool heldWhileSending = true;
        bool saidWhileSending = true;
        bool closedAfterwards = false;
        QElapsedTimer sinceStop;
        qint64 endedAfter = -1;
        exportWith([&](ZVSExportPDF &e) {
            e.optMail->click();
            e.txtMail->setText(QStringLiteral("ana@exemplo.pt"));
            EXPECT_FALSE(e.lblSending->isVisible());
            QTimer timer;
            timer.setInterval(20);
            // The timer fires only while the event loop keeps running inside Exportar's click.
            // After 5 ticks (at least 100 ms at 20 ms) it starts sinceStop and stops the send; for
            // a server silent after the message, it first waits until the server holds it. Once
            // sinceStop is valid, later ticks return at once.
            QObject::connect(&timer, &QTimer::timeout, [&] {
                if (sinceStop.isValid())
                    return;
                ++ticks;
                heldWhileSending = heldWhileSending && !e.cmdExportar->isEnabled() && !e.optDisco->isEnabled() &&
                                   e.cmdCancelar->isEnabled();
                saidWhileSending = saidWhileSending && e.lblSending->isVisible() &&
                                   e.lblSending->text() == QStringLiteral("A enviar o e-mail…") &&
                                   zp::ui::WaitCursor::isShown();
                // Silent: a few ticks in; otherwise once the server holds the message.
                if (ticks >= 5 && (!c.mayHaveBeenDelivered || !server.messages().empty())) {
                    sinceStop.start();
                    c.stop(e);
                }
            });
            timer.start();
            e.cmdExportar->click();
            // Stays -1 when no stop happened; the expectations below then fail.
            endedAfter = sinceStop.isValid() ? sinceStop.elapsed() : -1;
            timer.stop();
            // After the stop the dialog is still open, its controls are enabled again and the
            // sending notice is hidden.
            EXPECT_TRUE(e.isVisible());
            EXPECT_TRUE(e.cmdExportar->isEnabled());
            EXPECT_TRUE(e.optDisco->isEnabled());
            EXPECT_TRUE(e.txtMail->isEnabled());
            EXPECT_FALSE(e.lblSending->isVisible());
            // Once the sending has ended, "Cancelar" closes again.
            e.cmdCancelar->click();
            closedAfterwards = !e.isVisible();
        });
        EXPECT_GE(ticks, 5);
        EXPECT_TRUE(heldWhileSending);
        EXPECT_TRUE(saidWhileSending);
        EXPECT_TRUE(closedAfterwards);
        // Lets the hanging lookup end before the next case, then puts the previous lookup back.
        TestLookups::releaseAll();
        zp::printing::replaceNameLookup(system);
        // Ended by the stop, well before the server's 60 s.
        EXPECT_GE(endedAfter, 0);
        EXPECT_LT(endedAfter, 1000);
        // The server holds the message only in the cases silent after taking it. Only those show
        // one Exclamation saying it may have been delivered, and no case shows kDone.
        EXPECT_EQ(server.messages().size(), c.mayHaveBeenDelivered ? 1u : 0u);
        if (!c.mayHaveBeenDelivered) {
            EXPECT_TRUE(messages().empty()) << messages()[0].text.toStdString();
            continue;
        }
        ASSERT_EQ(messages().size(), 1u);
        EXPECT_EQ(messages()[0].style, mb::Exclamation);
        EXPECT_TRUE(messages()[0].text.startsWith(QStringLiteral("O envio do e-mail não foi confirmado.\n")))
            << messages()[0].text.toStdString();
        EXPECT_TRUE(messages()[0].text.contains(QStringLiteral("pode já ter sido entregue aos destinatários")))
            << messages()[0].text.toStdString();
        EXPECT_EQ(messagesSaying(kDone), 0);
    }
}

// 3,000 addresses picked from the contacts: none is cut on the way to the
// server, and the To: header is folded into lines of mail's limits.
TEST_F(PreviewPdf, ThreeThousandPickedRecipientsAreMailedWholeWithTheHeaderFolded) {
    // kCount contacts in a vCard file with zero-padded numbers, p00001 to p03000. Ordered by name
    // or by address, the contacts keep the file's order, so the picked list equals addresses in
    // order.
    constexpr int kCount = 3000;
    const QString book = m_dir.filePath(QStringLiteral("contactos.vcf"));
    QStringList addresses;
    {
        QFile f(book);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        for (int i = 1; i <= kCount; ++i) {
            const QString address = QStringLiteral("p%1@empresa-exemplo.pt").arg(i, 5, 10, QLatin1Char('0'));
            addresses << address;
            f.write(QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Pessoa %1\r\nEMAIL:%2\r\nEND:VCARD\r\n")
                        .arg(i, 5, 10, QLatin1Char('0'))
                        .arg(address)
                        .toUtf8());
        }
    }
    // The contact picker reads the file named by Contactos/Origem.
    ASSERT_TRUE(zp::ui::saveSetting(QStringLiteral("Contactos"), QStringLiteral("Origem"), book));
    SmtpTestServer server;
    setSmtp(server.address(), QStringLiteral("eu@exemplo.pt"));
    bool closed = false;
    exportWith(
        [&](ZVSExportPDF &e) {
            e.optMail->click();
            // tickAll, queued as the nested handler, ticks every contact, and their addresses fill
            // txtMail joined by ", ".
            e.cmdPM->click();
            EXPECT_EQ(e.txtMail->text(), addresses.join(QStringLiteral(", ")));
            e.cmdExportar->click();
            closed = !e.isVisible();
            if (!closed)
                e.cmdCancelar->click();
        },
        {tickAll});
    EXPECT_TRUE(closed);
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].text, kDone);
    const auto received = server.messages();
    ASSERT_EQ(received.size(), 1u);
    QList<QByteArray> expected;
    for (const QString &a : addresses)
        expected << a.toLatin1();
    // All 3000 addresses reach the server as recipients, in order, and the unfolded To: header
    // holds them all.
    EXPECT_EQ(received[0].recipients, expected);
    EXPECT_EQ(zp::printing::testing::mimeHeader(received[0].data, "To"),
              addresses.join(QStringLiteral(", ")).toLatin1());
    // The header block ends at the first empty line. Split at '\n', each line keeps its '\r'.
    const QByteArray head = received[0].data.left(received[0].data.indexOf("\r\n\r\n"));
    for (const QByteArray &line : head.split('\n'))
        EXPECT_LE(line.size(), 999) << line.left(80).constData(); // 998 and the CR
}

TEST_F(PreviewPdf, MailWorkFolderReplacedByALinkIsNeverWrittenThrough) {
    SmtpTestServer server;
    setSmtp(server.address(), QStringLiteral("eu@exemplo.pt"));
    // A first export makes the work folder and leaves the copy in it.
    ASSERT_TRUE(mailExport(QStringLiteral("ana@exemplo.pt")));
    QStringList pdfs = pdfsInTmp();
    ASSERT_EQ(pdfs.size(), 1);
    const QString work = QFileInfo(pdfs[0]).absolutePath();

    // Another user's doing, after a cleaner removed the folder: a link at its
    // name to the user's own folder, which holds a file of the same name.
    const QString user = m_dir.filePath(QStringLiteral("Documentos"));
    ASSERT_TRUE(QDir().mkpath(user));
    const QStringList names = {QStringLiteral("carta.txt"), kFileName};
    for (const QString &name : names) {
        QFile f(user + QLatin1Char('/') + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(name.toUtf8());
    }
    // The work folder is removed, and a link of the same name is made to the user's folder, which
    // holds a file named like the copy.
    ASSERT_TRUE(QDir(work).removeRecursively());
    ASSERT_TRUE(QFile::link(user, work));

    m_script.clear();
    // The next export must not use the linked folder. The copy goes to a new folder, the link
    // stays, and the user's two files keep their content.
    ASSERT_TRUE(mailExport(QStringLiteral("ana@exemplo.pt")));
    EXPECT_EQ(messagesSaying(kDone), 1);
    ASSERT_EQ(server.messages().size(), 2u);
    pdfs = pdfsInTmp();
    ASSERT_EQ(pdfs.size(), 1) << pdfs.join(u' ').toStdString();
    EXPECT_NE(QFileInfo(pdfs[0]).absolutePath(), work);
    EXPECT_TRUE(QFileInfo(work).isSymLink());
    for (const QString &name : names) {
        QFile f(user + QLatin1Char('/') + name);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), name.toUtf8());
    }
    // QFile::remove on a link removes the link, not the folder it points to.
    ASSERT_TRUE(QFile::remove(work));
}

// The test expects a MailWorkFolder to make one folder under TMPDIR, mode 0700, named with the
// "zpontivo-pdf-" prefix. On destruction it removes only the files registered with add, and only
// the folders it made.
TEST(PdfMailWorkFolder, OnlyTheFolderMadeIsUsedAndOnlyWhatWasPutThereRemoved) {
    zp::test::TempFolder tmp;
    const QByteArray oldTmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(tmp.path()));
    const QString user = tmp.file(QStringLiteral("utilizador"));
    ASSERT_TRUE(QDir().mkpath(user));
    tmp.write(QStringLiteral("utilizador/carta.txt"), "carta");
    tmp.write(QStringLiteral("utilizador/nota.pdf"), "nota");
    const struct Case {
        const char *name;
        std::function<void(const QString &folder)> tamper;
        bool reused;
    } cases[] = {
        {"left alone", [](const QString &) {}, true},
        {"removed", [](const QString &f) { QDir(f).removeRecursively(); }, false},
        {"replaced by a link to the user's folder",
         [&](const QString &f) {
             QDir(f).removeRecursively();
             QFile::link(user, f);
         },
         false},
        {"opened to others", [](const QString &f) { ::chmod(QFile::encodeName(f).constData(), 0755); }, false},
        {"replaced by another folder",
         [](const QString &f) {
             QFile::rename(f, f + QStringLiteral(".antiga"));
             ::mkdir(QFile::encodeName(f).constData(), 0700);
         },
         false},
    };
    // Each tampering is tried twice: once asking for path again before destruction, and once
    // destroying right away, as when the program ends.
    for (const Case &c : cases)
        for (const bool askAgain : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (askAgain ? ", asked again" : ", then the program ends"));
            QString reason;
            // path returns an empty text and fills reason on failure.
            std::unique_ptr<zp::printing::MailWorkFolder> work = std::make_unique<zp::printing::MailWorkFolder>();
            const QString first = work->path(reason);
            ASSERT_FALSE(first.isEmpty()) << reason.toStdString();
            struct stat st {};
            // lstat, so a link at that name would be seen as a link rather than followed; the mode
            // must be exactly 0700.
            ASSERT_EQ(::lstat(QFile::encodeName(first).constData(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, 0700u);
            EXPECT_TRUE(first.startsWith(tmp.path() + QStringLiteral("/zpontivo-pdf-")));
            // nota.pdf is written by the test and registered with add. alheio.txt is not
            // registered and stands for a file someone else put there.
            tmp.write(QFileInfo(first).fileName() + QStringLiteral("/nota.pdf"), "copia");
            work->add(QStringLiteral("nota.pdf"));
            tmp.write(QFileInfo(first).fileName() + QStringLiteral("/alheio.txt"), "de outro");

            c.tamper(first);
            QString second;
            if (askAgain) {
                second = work->path(reason);
                ASSERT_FALSE(second.isEmpty()) << reason.toStdString();
                // Only the untouched folder is handed out again. A removed one, a link, one opened
                // to 0755, or another folder made at the same name with the same 0700 mode all
                // give a new path.
                EXPECT_EQ(second == first, c.reused);
            }
            // Destruction removes the registered files and the folders it made.
            work.reset(); // removes what it made

            if (askAgain && !c.reused) {
                // The replacement folder from the second path call is removed too.
                EXPECT_FALSE(QFileInfo::exists(second)) << "the fresh folder goes";
            }
            if (c.reused) {
                // A file the program did not put there keeps the folder.
                EXPECT_FALSE(QFileInfo::exists(first + QStringLiteral("/nota.pdf")));
                EXPECT_TRUE(QFileInfo::exists(first + QStringLiteral("/alheio.txt")));
            }
            // The user's folder, reached through the link in one case, keeps both of its files,
            // including nota.pdf, which has the same name as the registered file.
            EXPECT_EQ(tmp.read(QStringLiteral("utilizador/carta.txt")), "carta");
            EXPECT_EQ(tmp.read(QStringLiteral("utilizador/nota.pdf")), "nota");
            // Cleanup that suits any case: it removes a link left at the name, restores owner
            // rights so removal works, then removes the folder and any ".antiga" one.
            QFile::remove(first);
            ::chmod(QFile::encodeName(first).constData(), 0700);
            QDir(first).removeRecursively();
            QDir(first + QStringLiteral(".antiga")).removeRecursively();
        }
    qputenv("TMPDIR", oldTmp);
}

namespace {

// A PDF file to attach, written into folder.
zp::printing::Attachment pdfAttachment(zp::test::TempFolder &folder, const QByteArray &content = "%PDF-1.4\n") {
    // Writes the content as a.pdf in folder, replacing any earlier one, and returns its path, its
    // name in the mail and its MIME type.
    folder.write(QStringLiteral("a.pdf"), content);
    return {folder.file(QStringLiteral("a.pdf")), QStringLiteral("a.pdf"), "application/pdf"};
}

} // namespace

// Both cases end NotSent before any login or sender leaves the client.
TEST(SmtpMail, TlsIsRequiredAwayFromLoopbackAndASilentServerTimesOut) {
    zp::test::TempFolder folder;
    const zp::printing::Attachment attachment = pdfAttachment(folder);
    const struct Case {
        const char *name;
        SmtpTestServer::Behaviour behaviour;
        bool tls;
        QString says;
    } cases[] = {
        {"no STARTTLS offered", SmtpTestServer::Behaviour::Accept, true, QStringLiteral("STARTTLS")},
        {"silent server", SmtpTestServer::Behaviour::Silent, false, QStringLiteral("não respondeu a tempo")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The server wants this login and password. tlsRequired, with a server that offers no
        // STARTTLS, must stop the send before the credentials go out.
        SmtpTestServer server(c.behaviour, "eu", "palavra-secreta-7");
        zp::printing::SmtpSettings settings;
        settings.server = server.address();
        settings.from = QStringLiteral("eu@exemplo.pt");
        settings.login = QStringLiteral("eu");
        settings.password = QStringLiteral("palavra-secreta-7");
        settings.tlsRequired = c.tls;
        // One second, so the silent server's case ends quickly.
        settings.timeoutSeconds = 1;
        QString reason;
        EXPECT_EQ(zp::printing::sendMail(settings, {QStringLiteral("ana@exemplo.pt")}, QStringLiteral("Assunto"),
                                         QStringLiteral("Texto"), attachment, reason),
                  zp::printing::MailResult::NotSent);
        EXPECT_TRUE(reason.contains(c.says)) << reason.toStdString();
        EXPECT_TRUE(server.messages().empty());
        // Nothing but the greeting's answer went out: no login, no sender.
        for (const QByteArray &command : server.commands())
            EXPECT_TRUE(command.startsWith("EHLO") || command.startsWith("QUIT")) << command.constData();
    }
}

// A server that takes the message whole and never answers its end: a Cancel
// ends the wait for that answer, and a Cancel or a timeout says the message
// may already have been delivered.
TEST(SmtpMail, AnUnansweredEndOfMessageIsCancelledAndMayHaveBeenDelivered) {
    zp::test::TempFolder folder;
    const zp::printing::Attachment attachment = pdfAttachment(folder);
    const struct Case {
        const char *name;
        bool cancel;
        int timeoutSeconds;
        QString says;
    } cases[] = {
        {"cancelled", true, 60,
         QStringLiteral("O envio do e-mail foi cancelado depois de a mensagem ter sido enviada")},
        {"timed out", false, 1, QStringLiteral("não respondeu a tempo")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SmtpTestServer server(SmtpTestServer::Behaviour::SilentAfterMessage);
        zp::printing::SmtpSettings settings;
        settings.server = server.address();
        settings.from = QStringLiteral("eu@exemplo.pt");
        settings.tlsRequired = false;
        settings.timeoutSeconds = c.timeoutSeconds;
        zp::printing::MailCancel cancel;
        // sending ends the canceller's poll if sendMail returns before the server holds the
        // message.
        std::atomic<bool> sending{true};
        // Cancels once the server holds the whole message.
        std::thread canceller([&] {
            // Polls every 10 ms. In the timed-out case the loop never runs and nothing is
            // cancelled.
            while (c.cancel && sending && server.messages().empty())
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (c.cancel)
                cancel.cancel();
        });
        QElapsedTimer clock;
        clock.start();
        QString reason;
        const zp::printing::MailResult result =
            zp::printing::sendMail(settings, {QStringLiteral("ana@exemplo.pt")}, QStringLiteral("Assunto"),
                                   QStringLiteral("Texto"), attachment, reason, &cancel);
        sending = false;
        canceller.join();
        // Both cases end Unconfirmed with the message held by the server. The cancel's reason and
        // the timeout's differ, but both say the message may have been delivered.
        EXPECT_EQ(result, zp::printing::MailResult::Unconfirmed);
        EXPECT_EQ(server.messages().size(), 1u);
        EXPECT_TRUE(reason.contains(c.says)) << reason.toStdString();
        EXPECT_TRUE(reason.contains(QStringLiteral("pode já ter sido entregue aos destinatários")))
            << reason.toStdString();
        // Well under the cancelled case's 60 s timeout, so the cancel, not the timeout, ended the
        // wait.
        EXPECT_LT(clock.elapsed(), 20000) << "the wait for the answer was not ended";
    }
}

// The server's name is looked up aside: a Cancel ends the wait for a lookup
// that never ends within a second, a timeout ends it too, and the addresses
// found are the ones connected to, in their order.
TEST(SmtpMail, AHangingNameLookupIsCancelledWithinASecond) {
    zp::test::TempFolder folder;
    const zp::printing::Attachment attachment = pdfAttachment(folder);
    const struct Case {
        const char *name;
        zp::printing::NameLookup lookup;
        bool cancel;
        int timeoutSeconds;
        zp::printing::MailResult result;
        QString says;
        qint64 withinMs; // of the cancel, or of the start
    } cases[] = {
        {"hangs, cancelled", TestLookups::hang, true, 60, zp::printing::MailResult::Cancelled,
         QStringLiteral("O envio do e-mail foi cancelado."), 1000},
        {"hangs, times out", TestLookups::hang, false, 1, zp::printing::MailResult::NotSent,
         QStringLiteral("O servidor de SMTP smtp.exemplo.test:%1 não respondeu a tempo."), 3000},
        {"not found", TestLookups::none, false, 60, zp::printing::MailResult::NotSent,
         QStringLiteral("O servidor de SMTP smtp.exemplo.test:%1 não foi encontrado."), 3000},
        {"found", TestLookups::loopback, false, 60, zp::printing::MailResult::Sent, QString(), 20000},
    };
    // Each case installs its own lookup. The server is named under the reserved .test domain, so
    // only the installed lookup can resolve it.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SmtpTestServer server;
        const zp::printing::NameLookup system = zp::printing::replaceNameLookup(c.lookup);
        zp::printing::SmtpSettings settings;
        settings.server = QStringLiteral("smtp.exemplo.test:%1").arg(server.port());
        settings.from = QStringLiteral("eu@exemplo.pt");
        settings.tlsRequired = false;
        settings.timeoutSeconds = c.timeoutSeconds;
        zp::printing::MailCancel cancel;
        QElapsedTimer clock;
        clock.start();
        std::thread canceller([&] {
            if (!c.cancel)
                return;
            // Waits until a hang call is running, then another 200 ms so the cancel lands inside
            // the lookup's wait. The clock restarts so that elapsed counts from the cancel.
            std::unique_lock lock(TestLookups::mutex);
            TestLookups::changed.wait(lock, [] { return TestLookups::hanging > 0; });
            lock.unlock();
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            clock.restart();
            cancel.cancel();
        });
        QString reason;
        const zp::printing::MailResult result =
            zp::printing::sendMail(settings, {QStringLiteral("ana@exemplo.pt")}, QStringLiteral("Assunto"),
                                   QStringLiteral("Texto"), attachment, reason, &cancel);
        // Joined before the clock is read, since the canceller may restart it.
        canceller.join();
        const qint64 elapsed = clock.elapsed();
        // The cancelled and timed-out sends returned while hang was still blocked on another
        // thread; releaseAll ends it before the next case.
        TestLookups::releaseAll();
        zp::printing::replaceNameLookup(system);
        EXPECT_EQ(result, c.result) << reason.toStdString();
        EXPECT_LT(elapsed, c.withinMs);
        // The lookup is asked for the host alone, without the port.
        EXPECT_EQ(TestLookups::asked, "smtp.exemplo.test");
        if (!c.says.isEmpty()) {
            EXPECT_TRUE(reason.startsWith(c.says.arg(server.port()))) << reason.toStdString();
        }
        // Only the "found" case delivers the message.
        EXPECT_EQ(server.messages().size(), c.result == zp::printing::MailResult::Sent ? 1u : 0u);
    }
}

// A server that closes the connection inside the message never had its end:
// the send failed, with the reason, and never "may have been delivered",
// whatever the message's size.
TEST(SmtpMail, AServerThatClosesInsideTheMessageLeavesItNotSent) {
    zp::test::TempFolder folder;
    const struct Case {
        const char *name;
        SmtpTestServer::Behaviour behaviour;
    } cases[] = {
        {"closed after 354", SmtpTestServer::Behaviour::CloseAfterDataReply},
        {"closed after 200 bytes of the message", SmtpTestServer::Behaviour::CloseInsideMessage},
    };
    // Four sizes with three attempts each, since where the close falls in the transfer varies from
    // run to run. Every attempt must end NotSent with an interrupted-connection reason and no "may
    // have been delivered".
    for (const Case &c : cases)
        for (const int kilobytes : {2, 20, 200, 2000})
            for (int attempt = 0; attempt < 3; ++attempt) {
                SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(kilobytes) + " KB");
                // kilobytes x 1024 'x' bytes, from 2 KiB to 2000 KiB, each written over the
                // previous a.pdf.
                const zp::printing::Attachment attachment = pdfAttachment(folder, QByteArray(kilobytes * 1024, 'x'));
                SmtpTestServer server(c.behaviour);
                zp::printing::SmtpSettings settings;
                settings.server = server.address();
                settings.from = QStringLiteral("eu@exemplo.pt");
                settings.tlsRequired = false;
                settings.timeoutSeconds = 5;
                zp::printing::MailCancel cancel;
                QString reason;
                EXPECT_EQ(zp::printing::sendMail(settings, {QStringLiteral("ana@exemplo.pt")},
                                                 QStringLiteral("Assunto"), QStringLiteral("Texto"), attachment, reason,
                                                 &cancel),
                          zp::printing::MailResult::NotSent);
                // The reason names the server's address and then gives the connection's error in
                // brackets.
                EXPECT_TRUE(reason.startsWith(
                    QStringLiteral("A ligação ao servidor de SMTP %1 foi interrompida. (").arg(server.address())))
                    << reason.toStdString();
                EXPECT_FALSE(reason.contains(QStringLiteral("pode já ter sido entregue"))) << reason.toStdString();
            }
}

// A server that ends the connection after its 354 never read the message:
// the system answers the message with a reset after the end, at once or a
// moment later, and the send is not sent, however short the message (a short
// one is written whole before the end arrives). A server that took the
// message and its end before closing may deliver it: unconfirmed.
TEST(SmtpMail, AnEndWithTheMessageUnreadIsNotSentAndACleanOneUnconfirmed) {
    zp::test::TempFolder folder;
    const zp::printing::Attachment attachment = pdfAttachment(folder, QByteArray(2 * 1024, 'x'));
    // The header lines of 23, 22 and 16 bytes plus the empty line make 63 bytes. 35-byte lines are
    // added while the total is under 560, so the loop stops after 15 lines at 588 bytes.
    QByteArray shortMessage = "From: <eu@exemplo.pt>\r\nTo: <ana@exemplo.pt>\r\nSubject: Curta\r\n\r\n";
    while (shortMessage.size() < 600 - 40)
        shortMessage += "Linha de texto da mensagem curta.\r\n";
    const struct Case {
        const char *name;
        SmtpTestServer::Behaviour behaviour;
        int tries;
        zp::printing::MailResult result;
        QString says;
    } cases[] = {
        {"ended a moment after 354", SmtpTestServer::Behaviour::CloseMomentAfterDataReply, 5,
         zp::printing::MailResult::NotSent, QStringLiteral("A ligação ao servidor de SMTP %1 foi interrompida. (")},
        {"ended with the message unread, closed 50 ms later", SmtpTestServer::Behaviour::CloseWithMessageUnread, 5,
         zp::printing::MailResult::NotSent, QStringLiteral("A ligação ao servidor de SMTP %1 foi interrompida. (")},
        {"closed once the message was taken", SmtpTestServer::Behaviour::CloseAfterTakingMessage, 2,
         zp::printing::MailResult::Unconfirmed,
         QStringLiteral("A ligação ao servidor de SMTP %1 foi interrompida. A mensagem tinha sido enviada por inteiro "
                        "e pode já ter sido entregue aos destinatários. (")},
    };
    // Five tries for the cases whose close depends on timing, and two for the clean close.
    for (const Case &c : cases)
        for (const bool withAttachment : {false, true})
            for (int attempt = 0; attempt < c.tries; ++attempt) {
                SCOPED_TRACE(std::string(c.name) + (withAttachment ? ", 2 KB attachment" : ", 600-byte message") +
                             ", try " + std::to_string(attempt));
                SmtpTestServer server(c.behaviour);
                zp::printing::SmtpSettings settings;
                settings.server = server.address();
                settings.from = QStringLiteral("eu@exemplo.pt");
                settings.tlsRequired = false;
                settings.timeoutSeconds = 10;
                zp::printing::MailCancel cancel;
                QString reason;
                const QStringList to{QStringLiteral("ana@exemplo.pt")};
                // Without the attachment, the raw message goes through sendMessage; with it,
                // sendMail builds a message around the 2 KiB attachment.
                const zp::printing::MailResult result =
                    withAttachment ? zp::printing::sendMail(settings, to, QStringLiteral("Assunto"),
                                                            QStringLiteral("Texto"), attachment, reason, &cancel)
                                   : zp::printing::sendMessage(settings, to, shortMessage, reason, &cancel);
                EXPECT_EQ(result, c.result) << reason.toStdString();
                EXPECT_TRUE(reason.startsWith(c.says.arg(server.address()))) << reason.toStdString();
                // The server holds the message only when the result is Unconfirmed.
                EXPECT_EQ(server.messages().size(), c.result == zp::printing::MailResult::Unconfirmed ? 1u : 0u);
            }
}

TEST(SmtpMail, RecipientsAndLoopbackServers) {
    const struct {
        QString text;
        bool ok;
        QStringList addresses;
        QString bad;
    } recipients[] = {
        {QStringLiteral("ana@exemplo.pt, rui@exemplo.pt"),
         true,
         {QStringLiteral("ana@exemplo.pt"), QStringLiteral("rui@exemplo.pt")},
         {}},
        {QStringLiteral(" Ana Sá <ana@exemplo.pt> ; ;ANA@exemplo.pt"), true, {QStringLiteral("ana@exemplo.pt")}, {}},
        {QStringLiteral("   "), false, {}, {}},
        {QStringLiteral("ana@exemplo.pt, sem-arroba"), false, {}, QStringLiteral("sem-arroba")},
        {QStringLiteral("a@b@c.pt"), false, {}, QStringLiteral("a@b@c.pt")},
        {QStringLiteral("eva@x.pt\r\nBcc: z@x.pt"), false, {}, QStringLiteral("eva@x.pt  Bcc: z@x.pt")},
        {QStringLiteral("eva@x.pt\u0000z@y.pt"), false, {}, QStringLiteral("eva@x.pt z@y.pt")},
        {QStringLiteral("joão@exemplo.pt"), false, {}, QStringLiteral("joão@exemplo.pt")},
    };
    for (const auto &r : recipients) {
        SCOPED_TRACE(r.text.toStdString());
        QStringList got;
        QString bad;
        EXPECT_EQ(zp::printing::parseRecipients(r.text, got, &bad), r.ok);
        EXPECT_EQ(got, r.addresses);
        EXPECT_EQ(bad, r.bad);
    }
    const struct {
        const char *server;
        bool loopback;
    } servers[] = {
        {"localhost", true},
        {"LOCALHOST:2525", true},
        {"127.0.0.1", true},
        {"127.1.2.3:25", true},
        {"[::1]:587", true},
        {"::1", true},
        {"smtp.exemplo.pt", false},
        {"10.0.0.1:25", false},
        {"localhost.exemplo.pt", false},
        {"[::1", false},
        {"", false},
    };
    // Loopback means localhost in any letter case, 127.x.x.x or ::1, bare or with a port, with
    // IPv6 in brackets. A lookalike name, an unclosed bracket and an empty text are not loopback.
    for (const auto &s : servers)
        EXPECT_EQ(zp::printing::isLoopbackServer(QString::fromLatin1(s.server)), s.loopback) << s.server;
}

// The To: header's text: folded between addresses only, no line past 78
// characters where the addresses allow it, none past 998 ever; unfolded, the
// addresses as given.
TEST(SmtpMail, ToHeaderFoldsBetweenAddresses) {
    auto many = [](int count, int length) {
        QStringList out;
        for (int i = 0; i < count; ++i) {
            const QString tail = QStringLiteral("%1@exemplo.pt").arg(i);
            out << QString(length - tail.size(), QLatin1Char('a')) + tail;
        }
        return out;
    };
    const struct Case {
        const char *name;
        QStringList addresses;
        int longestLine;
    } cases[] = {
        {"three short", {QStringLiteral("ana@x.pt"), QStringLiteral("rui@x.pt"), QStringLiteral("eva@x.pt")}, 78},
        {"a hundred", many(100, 26), 78},
        {"the longest addresses", many(6, 254), 4 + 254 + 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The 4 passed is the width of "To: ", already on the first line. For example, six
        // 254-character addresses cannot share a line, so each line holds one: the prefix or a
        // leading space, the address and a comma, at most 259 characters.
        const QByteArray header = "To: " + zp::printing::foldedAddressList(c.addresses, 4);
        const QList<QByteArray> lines = header.split('\n');
        for (const QByteArray &line : lines) {
            EXPECT_LE(line.size() - (line.endsWith('\r') ? 1 : 0), c.longestLine) << line.constData();
            EXPECT_FALSE(line.trimmed().isEmpty());
        }
        QByteArray unfolded = header;
        // Removing only the CRLFs must give the list back exactly, so each fold is a CRLF placed
        // before the space that follows a comma.
        unfolded.replace("\r\n", "");
        EXPECT_EQ(unfolded, "To: " + c.addresses.join(QStringLiteral(", ")).toLatin1());
        if (c.addresses.size() > 3) {
            EXPECT_GT(lines.size(), 1);
        }
    }
    // Longer than a server takes: refused before anything is sent.
    const QString tooLong = QString(255 - 11, QLatin1Char('a')) + QStringLiteral("@exemplo.pt");
    ASSERT_EQ(tooLong.size(), 255);
    QStringList got;
    QString bad;
    EXPECT_FALSE(zp::printing::parseRecipients(QStringLiteral("ana@x.pt, ") + tooLong, got, &bad));
    EXPECT_EQ(bad, tooLong);
    // Each address once whatever its case, in the order given, across a long list.
    QStringList text, expected;
    // 30000 addresses, each followed by its upper-case form: the 60000 entries must reduce to the
    // 30000 first forms, in order.
    for (int i = 0; i < 30000; ++i) {
        expected << QStringLiteral("p%1@x.pt").arg(i);
        text << expected.last() << expected.last().toUpper();
    }
    EXPECT_TRUE(zp::printing::parseRecipients(text.join(QStringLiteral("; ")), got, &bad));
    EXPECT_EQ(got, expected);
}

TEST_F(PreviewPdf, KeysFollowTheKeyboardConvention) {
    exportWith([&](ZVSExportPDF &e) {
        // QApplication::focusWidget, checked below, reports focus within the active window, so the
        // dialog is activated first.
        e.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&e));
        e.optMail->click();
        e.txtMail->setFocus();
        e.txtMail->clear();
        QTest::keyClicks(e.txtMail, QStringLiteral("d'ana"));
        // The test expects an apostrophe typed in txtMail to come out as a backquote.
        EXPECT_EQ(e.txtMail->text(), QStringLiteral("d`ana"));

        // Enter on a control tagged "1" moves on, Esc moves back; neither closes.
        QTest::keyClick(e.txtMail, Qt::Key_Return);
        // letEventsRun lets pending events run before focus is checked.
        zp::ui::letEventsRun();
        EXPECT_EQ(QApplication::focusWidget(), e.cmdPM);
        e.txtMail->setFocus();
        QTest::keyClick(e.txtMail, Qt::Key_Escape);
        zp::ui::letEventsRun();
        // Back to the options, which Qt's focus chain treats as one group.
        EXPECT_TRUE(QApplication::focusWidget() == e.optMail || QApplication::focusWidget() == e.optDisco);
        e.optDisco->click();
        e.optDisco->setFocus();
        QTest::keyClick(e.optDisco, Qt::Key_Escape);
        zp::ui::letEventsRun();
        // Esc on the disk option moves focus off it without closing the dialog.
        EXPECT_NE(QApplication::focusWidget(), e.optDisco);
        // Esc on an untagged control does nothing either.
        e.cmdPath->setFocus();
        QTest::keyClick(e.cmdPath, Qt::Key_Escape);
        zp::ui::letEventsRun();
        EXPECT_EQ(QApplication::focusWidget(), e.cmdPath);
        EXPECT_TRUE(e.isVisible());
        e.cmdCancelar->click();
    });
    EXPECT_TRUE(messages().empty());
}

TEST_F(PreviewPdf, ContactPickerFillsTheRecipients) {
    // The vCard lists Rui before Ana, yet the recipients come back as ana then rui, replacing the
    // old text.
    const QString book = m_dir.filePath(QStringLiteral("contactos.vcf"));
    {
        QFile f(book);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Rui Lopes\r\nEMAIL:rui@exemplo.pt\r\nEND:VCARD\r\n"
                "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ana Sá\r\nEMAIL:ana@exemplo.pt\r\nEND:VCARD\r\n");
    }
    ASSERT_TRUE(zp::ui::saveSetting(QStringLiteral("Contactos"), QStringLiteral("Origem"), book));
    // Answers the second picker with the picker's own Cancelar.
    auto cancel = [](QDialog &picker) {
        picker.findChild<QPushButton *>(QStringLiteral("cmdCancelar"))->click();
        return picker.result();
    };
    exportWith(
        [&](ZVSExportPDF &e) {
            e.optMail->click();
            e.txtMail->setText(QStringLiteral("antigo@exemplo.pt"));
            e.cmdPM->click();
            EXPECT_EQ(e.txtMail->text(), QStringLiteral("ana@exemplo.pt, rui@exemplo.pt"));
            EXPECT_EQ(e.focusWidget(), e.txtMail);
            // A cancelled picker gives no recipients.
            e.cmdPM->click();
            EXPECT_EQ(e.txtMail->text(), QString());
            e.cmdCancelar->click();
        },
        {tickAll, cancel});
    // The export dialog and the two pickers.
    EXPECT_EQ(m_script.count(ShownBox::Dialog), 3);
    EXPECT_TRUE(messages().empty());
}

// Run again as a child process of itself: the child exports an e-mail copy and
// names it; once the child has ended, its work folder is gone. When another
// user replaced the folder by a link to the user's own folder meanwhile, the
// removal at the end goes nowhere near that folder.
TEST_F(PreviewPdf, MailWorkFolderGoesWhenTheProgramEnds) {
    // Set only in the child started below. The child exports one mail, optionally replaces its
    // work folder by a link, prints the copy's path and returns, so its process then ends
    // normally.
    const char *childMark = "ZP_PDF_MAIL_CHILD";
    if (qEnvironmentVariableIsSet(childMark)) {
        // The copy goes under the parent's folder, which outlives this process.
        const QString parentTmp = QFile::decodeName(m_oldTmp);
        // In the child, m_oldTmp is the parent's m_tmp, inherited through the environment. The
        // child's own m_dir is removed when its fixture ends and would take a work folder inside
        // it along, hiding whether the program itself removes it.
        qputenv("TMPDIR", m_oldTmp);
        SmtpTestServer server;
        zp::ui::saveSetting(QStringLiteral("ZTrelmo"), QStringLiteral("Config"), QStringLiteral("SMTPServer"),
                            server.address());
        zp::ui::saveSetting(QStringLiteral("ZTrelmo"), QStringLiteral("Config"), QStringLiteral("SMTPFrom"),
                            QStringLiteral("eu@exemplo.pt"));
        exportWith([&](ZVSExportPDF &e) {
            e.optMail->click();
            e.txtMail->setText(QStringLiteral("ana@exemplo.pt"));
            // With both settings and a loopback server, the export closes the dialog, so no
            // Cancelar is needed.
            e.cmdExportar->click();
        });
        const QStringList pdfs = pdfsInTmp(parentTmp);
        ASSERT_EQ(pdfs.size(), 1);
        const QString userFolder = qEnvironmentVariable("ZP_PDF_MAIL_USER_FOLDER");
        if (!userFolder.isEmpty()) {
            const QString work = QFileInfo(pdfs[0]).absolutePath();
            ASSERT_TRUE(QDir(work).removeRecursively());
            ASSERT_TRUE(QFile::link(userFolder, work));
        }
        // The parent looks for this line in the child's standard output; flushing writes it out
        // before the process exits.
        std::printf("MAILCOPY:%s\n", pdfs[0].toUtf8().constData());
        std::fflush(stdout);
        return;
    }
    // Two runs. When the folder is left alone, it is gone after the child ends. When it is
    // replaced by a link, the child's cleanup must leave the link in place and the user's folder
    // untouched.
    for (const bool replaced : {false, true}) {
        SCOPED_TRACE(replaced ? "replaced by a link" : "kept");
        const QString userFolder = m_dir.filePath(QStringLiteral("Documentos"));
        const QStringList userFiles = {QStringLiteral("carta.txt"), QStringLiteral("contas.ods"), kFileName};
        ASSERT_TRUE(QDir().mkpath(userFolder));
        for (const QString &name : userFiles) {
            QFile f(userFolder + QLatin1Char('/') + name);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(name.toUtf8());
        }
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(childMark), QStringLiteral("1"));
        env.insert(QStringLiteral("ZP_PDF_MAIL_USER_FOLDER"), replaced ? userFolder : QString());
        child.setProcessEnvironment(env);
        // Runs only this test in the child, waiting up to 120 s for it to finish.
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=PreviewPdf.MailWorkFolderGoesWhenTheProgramEnds")});
        ASSERT_TRUE(child.waitForFinished(120000));
        const QString output = QString::fromUtf8(child.readAllStandardOutput());
        ASSERT_EQ(child.exitStatus(), QProcess::NormalExit);
        ASSERT_EQ(child.exitCode(), 0) << output.toStdString();
        const QRegularExpressionMatch copy = QRegularExpression(QStringLiteral("MAILCOPY:(.*)\\n")).match(output);
        ASSERT_TRUE(copy.hasMatch()) << output.toStdString();
        const QFileInfo file(copy.captured(1));
        EXPECT_EQ(file.fileName(), kFileName);
        // The copy's folder sits directly in the parent's m_tmp.
        EXPECT_EQ(QFileInfo(file.absolutePath()).absolutePath(), m_tmp);
        if (replaced) {
            // The link is left where it is; everything it points to is untouched.
            EXPECT_TRUE(QFileInfo(file.absolutePath()).isSymLink());
            // Removes the link itself; its target stays.
            ASSERT_TRUE(QFile::remove(file.absolutePath()));
        } else {
            EXPECT_FALSE(file.exists());
            EXPECT_FALSE(QFileInfo::exists(file.absolutePath()));
        }
        QStringList sorted = userFiles;
        sorted.sort();
        // The user's folder holds exactly its three files, each containing its own name.
        EXPECT_EQ(QDir(userFolder).entryList(QDir::Files | QDir::Hidden, QDir::Name), sorted);
        for (const QString &name : userFiles) {
            QFile f(userFolder + QLatin1Char('/') + name);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.readAll(), name.toUtf8());
        }
        EXPECT_TRUE(QDir(userFolder).removeRecursively());
    }
}
