// The preview window over documents built by cPrinter: toolbar, key table,
// page label and navigation, the zoom list both ways, printing into a PDF
// file, closing with the find dialog open, and the resize rule.

#include "platform/ui/dialogs.h"
#include "platform/ui/twips.h"
#include "printing/ZVSPrint.h"
#include "printing/cPrinter.h"
#include "printing/engine/pageview.h"
#include "printing/preview/ZVSExportPDF.h"
#include "printing/preview/ZVSFind.h"
#include "printing/preview/ZVSPrintExportExcel.h"
#include "support/pdfreadback.h"

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPrinter>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

using zp::cPrinter;
using zp::ZVSFind;
using zp::ZVSPrint;
using zp::ui::DialogScript;
using zp::ui::ShownBox;
namespace zoommode = zp::printing::zoommode;

namespace {

// Each test runs with TMPDIR redirected into its own temporary directory, so printer logs and the
// PDF land there. Windows left open are closed and their deferred deletions carried out before the
// directory goes away.
class PreviewWindow : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_oldTmp = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(m_dir.path()));
    }
    void TearDown() override {
        if (m_window)
            m_window->close();
        // close() only schedules deletion. Flushing DeferredDelete here makes sure the window is
        // destroyed before TMPDIR is restored and the directory is removed.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        qputenv("TMPDIR", m_oldTmp);
    }

    // A non-modal preview of a document of `pages` pages, printing into
    // printed.pdf; the window holds the only reference to its printer.
    ZVSPrint &open(int pages) {
        // A test may open several documents; the previous window is closed and deleted first, so
        // m_window and m_owner only ever describe the newest one.
        if (m_window)
            m_window->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The shared_ptr is local. When open returns, the window's own reference is the only one
        // left, so m_owner.expired() tells whether the window has let go of it.
        auto printer = std::make_shared<cPrinter>();
        EXPECT_EQ(printer->Init(nullptr, QStringLiteral("Relatório"), 0, QStringLiteral("S")), 0);
        // One PNP between pages, so a document of n pages gets n-1 page breaks and one line on
        // each page; open(3) gives "Linha da página 1" to "3".
        for (int p = 1; p <= pages; ++p) {
            if (p > 1)
                printer->PNP();
            printer->L(QStringLiteral("Linha da página %1").arg(p), 20, 10);
        }
        // The log path is read before Show, so tests can check later that closing the window
        // deletes this file.
        m_logPath = printer->itemLogPath();
        printer->Show(false);
        m_window = printer->previewWindow();
        m_owner = printer;
        m_pdf = m_dir.filePath(QStringLiteral("printed.pdf"));
        // Any PDF left from an earlier open is removed, so printedPages only counts what this
        // document printed.
        QFile::remove(m_pdf);
        m_qprinter = std::make_unique<QPrinter>(QPrinter::HighResolution);
        m_qprinter->setOutputFormat(QPrinter::PdfFormat);
        m_qprinter->setOutputFileName(m_pdf);
        // The engine prints into this QPrinter instead of a real device. The unique_ptr keeps it
        // alive for as long as the engine may use it.
        m_window->engine().setOutputPrinter(m_qprinter.get());
        return *m_window;
    }

    // Keys need an active window. The zoom-list tests also use activation as the moment the list
    // becomes "ready" to write back.
    void activate(ZVSPrint &w) {
        w.show();
        w.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    }

    // The pages of the printed PDF, 0 when nothing was printed.
    int printedPages() {
        // Returns 0 when no file exists, which tests use to mean "nothing printed".
        if (!QFile::exists(m_pdf))
            return 0;
        bool ok = false;
        QString reason;
        const auto words = zp::printing::testing::readPdfWords(m_pdf, &ok, &reason);
        EXPECT_TRUE(ok) << reason.toStdString();
        int pages = 0;
        // The page count is the highest page number any word was found on; each page here carries
        // a line, so a 3-page print reads back as 3.
        for (const auto &w : words)
            pages = std::max(pages, w.page);
        return pages;
    }

    QTemporaryDir m_dir;
    QByteArray m_oldTmp;
    DialogScript m_script;
    // QPointer turns null only once the window is actually deleted, which happens after a
    // DeferredDelete flush, not at close().
    QPointer<ZVSPrint> m_window;
    // Weak, so holding it never keeps the printer alive itself.
    std::weak_ptr<cPrinter> m_owner;
    QString m_logPath;
    QString m_pdf;
    std::unique_ptr<QPrinter> m_qprinter;
};

} // namespace

TEST_F(PreviewWindow, AsItOpens) {
    ZVSPrint &w = open(3);
    EXPECT_EQ(w.objectName(), QStringLiteral("ZVSPrint"));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Relatório"));
    EXPECT_FALSE(w.windowIcon().isNull());
    EXPECT_FALSE(m_owner.expired());
    ASSERT_NE(w.VP(), nullptr);
    EXPECT_EQ(w.VP()->objectName(), QStringLiteral("VP"));
    EXPECT_EQ(w.VP()->engine(), &w.engine());

    struct Button {
        int index;
        const char *toolTip; // nullptr: a spacer
    };
    const Button buttons[] = {
        {1, nullptr}, {2, "Sair (Esc.)"},         {3, nullptr},  {4, "Opções de Impressão (Ctrl + S)"},
        {5, nullptr}, {6, "Imprimir (Ctrl + I)"}, {7, nullptr},  {8, "Procurar (Ctrl + P)"},
        {9, nullptr}, {10, "Exportar para PDF"},  {11, nullptr}, {12, "Exportar para Excel"},
    };
    // Twelve actions, addressed 1 to 12 by toolButton; 0 and 13 are out of range and give nullptr.
    // Odd indices are separators and even ones are real buttons.
    EXPECT_EQ(w.ToolBar->actions().size(), 12);
    EXPECT_EQ(w.toolButton(0), nullptr);
    EXPECT_EQ(w.toolButton(13), nullptr);
    for (const Button &b : buttons) {
        SCOPED_TRACE(b.index);
        QAction *a = w.toolButton(b.index);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(w.ToolBar->actions().at(b.index - 1), a);
        EXPECT_EQ(a->isSeparator(), b.toolTip == nullptr);
        if (b.toolTip) {
            EXPECT_EQ(a->toolTip(), QString::fromUtf8(b.toolTip));
            EXPECT_FALSE(a->icon().isNull());
        }
    }

    ASSERT_EQ(w.cmbZoom->count(), 4);
    const char *items[] = {"Página Inteira", "Duas Páginas", "Red. Várias Pags.", "Tamanho Real"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(w.cmbZoom->itemText(i), QString::fromUtf8(items[i]));
    EXPECT_EQ(w.fraZoom->title(), QStringLiteral("Zoom"));
    // Mode 3 on load, shown in the list.
    EXPECT_EQ(w.engine().zoomMode(), zoommode::WholePage);
    // The combo's item 0 ("Página Inteira") matches the engine's WholePage mode on load.
    EXPECT_EQ(w.cmbZoom->currentIndex(), 0);

    EXPECT_EQ(w.fraButPag->title(), QStringLiteral("Página 1 de 3"));
    EXPECT_EQ(w.cmdFirst->text(), QStringLiteral("<<"));
    EXPECT_EQ(w.cmdLast->text(), QStringLiteral(">>"));
    EXPECT_TRUE(w.cmdFirst->font().bold());
    // On page 1 the back buttons are disabled and the forward ones enabled.
    EXPECT_FALSE(w.cmdFirst->isEnabled());
    EXPECT_FALSE(w.cmdPrev->isEnabled());
    EXPECT_TRUE(w.cmdNext->isEnabled());
    EXPECT_TRUE(w.cmdLast->isEnabled());
}

TEST_F(PreviewWindow, KeyTable) {
    enum Outcome { Closed, PrintDialog, Find, Printed, Nothing };
    struct Case {
        const char *what;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        Outcome outcome;
    };
    const Case cases[] = {
        {"Esc", Qt::Key_Escape, Qt::NoModifier, Closed},    {"Ctrl+S", Qt::Key_S, Qt::ControlModifier, PrintDialog},
        {"Ctrl+P", Qt::Key_P, Qt::ControlModifier, Find},   {"Ctrl+I", Qt::Key_I, Qt::ControlModifier, Printed},
        {"Tab", Qt::Key_Tab, Qt::NoModifier, Nothing},      {"T", Qt::Key_T, Qt::NoModifier, Nothing},
        {"Enter", Qt::Key_Return, Qt::NoModifier, Nothing}, {"Shift+S", Qt::Key_S, Qt::ShiftModifier, Nothing},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // open() closes the previous case's window, so every key starts from a fresh 3-page
        // document on page 2 in two-page zoom.
        ZVSPrint &w = open(3);
        activate(w);
        w.engine().setPreviewPage(2);
        // "T" would choose "Tamanho Real" if it reached the list.
        w.engine().setZoomMode(zoommode::TwoPages);
        // The zoom value is saved so it can be compared after printing; printing must not alter
        // it.
        const int zoom = w.engine().zoom();
        // The keys go to the combo box. The window's shortcuts must still work while it has focus,
        // without the combo consuming them.
        w.cmbZoom->setFocus();
        ASSERT_TRUE(w.cmbZoom->hasFocus());
        ASSERT_EQ(w.cmbZoom->currentIndex(), 1);
        m_script.clear();
        bool findChecked = false;
        if (c.outcome == Find) {
            // The find dialog opens preset with the range from the current page (2) to the last
            // (3). It is rejected so the test goes on.
            m_script.onDialog([&](QDialog &d) {
                auto *f = qobject_cast<ZVSFind *>(&d);
                EXPECT_NE(f, nullptr);
                if (f) {
                    EXPECT_EQ(f->txtPagIni->text(), QStringLiteral("2"));
                    EXPECT_EQ(f->txtPagFim->text(), QStringLiteral("3"));
                    findChecked = true;
                }
                return int(QDialog::Rejected);
            });
        }
        if (c.outcome == PrintDialog)
            m_script.onDialog([](QDialog &) { return int(QDialog::Accepted); });

        QTest::keyClick(w.cmbZoom, c.key, c.modifiers);

        // Even after Esc the window object still exists, because deletion is deferred; using w
        // below stays valid.
        ASSERT_EQ(bool(m_window), true);
        EXPECT_EQ(w.isVisible(), c.outcome != Closed);
        // Esc alone makes the window release the printer and delete its item log; every other key
        // leaves both in place.
        EXPECT_EQ(m_owner.expired(), c.outcome == Closed);
        EXPECT_EQ(QFile::exists(m_logPath), c.outcome != Closed);
        // The script records every dialog shown; its text is the dialog's object name, which tells
        // the options dialog from the find dialog.
        const int dialogs = m_script.count(ShownBox::Dialog);
        switch (c.outcome) {
        case Closed: EXPECT_EQ(dialogs, 0); break;
        case PrintDialog:
            ASSERT_EQ(dialogs, 1);
            EXPECT_EQ(m_script.shown().front().text, QStringLiteral("printOptions"));
            EXPECT_EQ(printedPages(), 3);
            break;
        case Find:
            ASSERT_EQ(dialogs, 1);
            EXPECT_EQ(m_script.shown().front().text, QStringLiteral("ZVSFind"));
            EXPECT_TRUE(findChecked);
            break;
        case Printed:
            EXPECT_EQ(dialogs, 0);
            EXPECT_EQ(printedPages(), 3);
            break;
        case Nothing:
            EXPECT_EQ(dialogs, 0);
            // Tab, T, Enter and Shift+S print nothing, leave the zoom item unchanged and keep
            // focus in the combo.
            EXPECT_FALSE(QFile::exists(m_pdf));
            EXPECT_EQ(w.cmbZoom->currentIndex(), 1);
            EXPECT_TRUE(w.cmbZoom->hasFocus()); // Tab moved nothing
            break;
        }
        if (c.outcome != Closed) {
            // Printing keeps the page and zoom shown, the view back in place.
            EXPECT_TRUE(w.VP()->isVisible());
            EXPECT_EQ(w.engine().previewPage(), 2);
            EXPECT_EQ(w.engine().zoomMode(), zoommode::TwoPages);
            EXPECT_EQ(w.engine().zoom(), zoom);
        }
        // No case may show a message box.
        EXPECT_EQ(m_script.count(ShownBox::Message), 0);
    }
}

TEST_F(PreviewWindow, KeysThatTypeNothingReachTheControls) {
    ZVSPrint &w = open(3);
    activate(w);
    w.VP()->setFocus();
    // PageDown on the view moves one page and End jumps to the last page. Both update the page
    // label and the button states through the window.
    QTest::keyClick(w.VP(), Qt::Key_PageDown);
    EXPECT_EQ(w.engine().previewPage(), 2);
    EXPECT_EQ(w.fraButPag->title(), QStringLiteral("Página 2 de 3"));
    QTest::keyClick(w.VP(), Qt::Key_End);
    EXPECT_EQ(w.fraButPag->title(), QStringLiteral("Página 3 de 3"));
    EXPECT_FALSE(w.cmdNext->isEnabled());

    w.cmbZoom->setFocus();
    // The window is active, so the list is ready: Down moves to "Duas Páginas" and writes TwoPages
    // to the engine.
    QTest::keyClick(w.cmbZoom, Qt::Key_Down);
    EXPECT_EQ(w.cmbZoom->currentIndex(), 1);
    EXPECT_EQ(w.engine().zoomMode(), zoommode::TwoPages);
    EXPECT_EQ(m_script.shown().size(), 0u);
}

TEST_F(PreviewWindow, ToolbarButtonsPrint) {
    ZVSPrint &w = open(2);
    // A click on the toolbar's own button prints directly.
    QWidget *print = w.ToolBar->widgetForAction(w.toolButton(6));
    ASSERT_NE(print, nullptr);
    QTest::mouseClick(print, Qt::LeftButton);
    EXPECT_EQ(printedPages(), 2);
    EXPECT_EQ(m_script.shown().size(), 0u);

    // Print with options, cancelled: the dialog, nothing printed.
    QFile::remove(m_pdf);
    // No dialog handler is set here, so the options dialog is dismissed without printing and the
    // PDF stays absent.
    w.ToolBar_ButtonClick(4);
    ASSERT_EQ(m_script.count(ShownBox::Dialog), 1);
    EXPECT_FALSE(QFile::exists(m_pdf));

    // Spacers do nothing.
    m_script.clear();
    // After the printer is released, the engine still holds its two pages, and the spacer indices
    // do nothing.
    w.releasePrinter();
    for (int index : {1, 3, 5, 7, 9, 11}) {
        w.ToolBar_ButtonClick(index);
        EXPECT_TRUE(w.isVisible());
    }
    EXPECT_EQ(m_script.shown().size(), 0u);
    EXPECT_EQ(w.engine().pageCount(), 2);

    // Button 2 (Sair) hides the window.
    w.ToolBar_ButtonClick(2);
    EXPECT_FALSE(w.isVisible());
}

// The export buttons open their dialogs on this window's document; the
// spreadsheet one through the owner the window holds, after the caller has
// dropped its own reference.
TEST_F(PreviewWindow, ExportButtonsOpenTheirDialogsOnThisDocument) {
    ZVSPrint &w = open(2);
    ASSERT_TRUE(w.printer());
    // A use count of 1 means the window's own reference is the only one left after open()
    // returned.
    EXPECT_EQ(m_owner.use_count(), 1);

    QString pdfPath;
    QPointer<QWidget> pdfParent;
    m_script.onDialog([&](QDialog &d) {
        EXPECT_EQ(d.objectName(), QStringLiteral("ZVSExportPDF"));
        auto *e = qobject_cast<zp::ZVSExportPDF *>(&d);
        if (!e)
            return 0;
        // The PDF dialog suggests a file named after the document title and is parented to this
        // preview window.
        pdfPath = e->lblPath->text();
        pdfParent = e->parentWidget();
        e->cmdCancelar->click();
        return 0;
    });
    w.ToolBar_ButtonClick(10);
    EXPECT_EQ(m_script.count(ShownBox::Dialog), 1);
    EXPECT_TRUE(pdfPath.endsWith(QStringLiteral("/Relatório.pdf"))) << pdfPath.toStdString();
    EXPECT_EQ(pdfParent.data(), &w);
    EXPECT_TRUE(w.isVisible());

    m_script.clear();
    QStringList cells;
    m_script.onDialog([&](QDialog &d) {
        EXPECT_EQ(d.objectName(), QStringLiteral("ZVSPrintExportExcel"));
        auto *x = qobject_cast<zp::ZVSPrintExportExcel *>(&d);
        if (!x)
            return 0;
        const QAbstractItemModel *grid = x->mfgPreview->model();
        // Cells are collected row by row, skipping invalid ones, so only cells that carry text are
        // counted.
        for (int r = 0; r < grid->rowCount(); ++r)
            for (int c = 0; c < grid->columnCount(); ++c)
                if (const QVariant text = grid->data(grid->index(r, c)); text.isValid())
                    cells << text.toString();
        x->cmdFechar->click();
        return 0;
    });
    w.ToolBar_ButtonClick(12);
    EXPECT_EQ(m_script.count(ShownBox::Dialog), 1);
    // Rows in page order: each page's line, then its page stamp.
    EXPECT_EQ(cells, (QStringList{QStringLiteral("Linha da página 1"), QStringLiteral("Página: 1 / 2"),
                                  QStringLiteral("Linha da página 2"), QStringLiteral("Página: 2 / 2")}));
    EXPECT_TRUE(w.isVisible());
    // Exporting does not make the window drop its printer.
    EXPECT_FALSE(m_owner.expired());
}

// The spreadsheet button works on the window's own document, however the
// caller holds its printer: directly, directly and then let go, or shared.
TEST_F(PreviewWindow, SpreadsheetButtonWorksHoweverThePrinterIsHeld) {
    enum Hold { Direct, DirectLetGo, Shared, SharedLetGo };
    struct Case {
        const char *what;
        Hold hold;
    };
    const Case cases[] = {{"held directly", Direct},
                          {"held directly, then let go", DirectLetGo},
                          {"shared", Shared},
                          {"shared, then let go", SharedLetGo}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::optional<cPrinter> direct;
        std::shared_ptr<cPrinter> shared;
        // The reference binds to whichever holder the case uses, either the optional or the
        // shared_ptr, so the rest of the loop is the same for all four cases.
        cPrinter &printer =
            c.hold == Direct || c.hold == DirectLetGo ? direct.emplace() : *(shared = std::make_shared<cPrinter>());
        // Without page numbers no "Página" stamp is added, so the grid holds exactly the two items
        // written below.
        printer.setPrintPageNumbers(false);
        ASSERT_EQ(printer.Init(nullptr, QStringLiteral("Livre"), 0, QStringLiteral("S")), 0);
        printer.L(QStringLiteral("Artigo"), 20, 10);
        printer.r(QStringLiteral("12,50"), 20, 90);
        printer.Show(false);
        QPointer<ZVSPrint> window = printer.previewWindow();
        ASSERT_TRUE(window && window->isVisible());
        const QString log = printer.itemLogPath();
        EXPECT_EQ(window->itemLogPath(), log);
        // Letting go of the caller's printer before the click shows that the export works through
        // what the window holds, not through the caller's object.
        if (c.hold == DirectLetGo)
            direct.reset();
        if (c.hold == SharedLetGo)
            shared.reset();
        ASSERT_TRUE(window);

        m_script.clear();
        QStringList cells;
        m_script.onDialog([&](QDialog &d) {
            auto *grid = qobject_cast<zp::ZVSPrintExportExcel *>(&d);
            EXPECT_NE(grid, nullptr);
            if (!grid)
                return 0;
            // The grid dialog is parented to this case's window.
            EXPECT_EQ(grid->parentWidget(), window.data());
            const QAbstractItemModel *model = grid->mfgPreview->model();
            for (int r = 0; r < model->rowCount(); ++r)
                for (int col = 0; col < model->columnCount(); ++col)
                    if (const QVariant text = model->data(model->index(r, col)); text.isValid())
                        cells << text.toString();
            grid->cmdFechar->click();
            return 0;
        });
        window->toolButton(12)->trigger();
        EXPECT_EQ(m_script.count(ShownBox::Dialog), 1);
        EXPECT_TRUE(cells.contains(QStringLiteral("Artigo")));
        EXPECT_EQ(cells.size(), 2);
        // The log goes with the window.
        EXPECT_TRUE(QFile::exists(log));
        window->close();
        // Closing the window deletes the item log that was created with the document.
        EXPECT_FALSE(QFile::exists(log));
        // Each case's window is deleted before the next case opens another.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(PreviewWindow, APrintingFailureIsShownAndTheWindowCarriesOn) {
    ZVSPrint &w = open(2);
    // The output folder does not exist, so writing the PDF fails both for direct printing (6) and
    // for printing after an accepted options dialog (4).
    m_qprinter->setOutputFileName(m_dir.filePath(QStringLiteral("missing/folder/printed.pdf")));
    w.engine().setZoom(120);
    for (int button : {6, 4}) {
        SCOPED_TRACE(button);
        m_script.clear();
        m_script.onDialog([](QDialog &) { return int(QDialog::Accepted); });
        w.ToolBar_ButtonClick(button);
        ASSERT_EQ(m_script.count(ShownBox::Message), 1);
        const ShownBox &box = m_script.shown().back();
        // Only the masked style bits are compared with mb::Critical; the test requires one message
        // with that icon and a non-empty text.
        EXPECT_EQ(box.style & 0x70, zp::ui::mb::Critical);
        EXPECT_FALSE(box.text.isEmpty());
        EXPECT_TRUE(w.isVisible());
        EXPECT_TRUE(w.VP()->isVisible());
        // After the failure the view is shown again and the zoom set before printing is kept.
        EXPECT_EQ(w.engine().zoom(), 120);
    }
}

TEST_F(PreviewWindow, OnePageDocument) {
    ZVSPrint &w = open(1);
    EXPECT_EQ(w.fraButPag->title(), QStringLiteral("Página 1 de 1"));
    // With one page, none of the four navigation buttons can move, so all are disabled.
    for (QPushButton *b : {w.cmdFirst, w.cmdPrev, w.cmdNext, w.cmdLast})
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
}

TEST_F(PreviewWindow, NavigationKeepsTheZoomAndUpdatesTheLabel) {
    ZVSPrint &w = open(4);
    w.engine().setZoom(150);
    struct Step {
        // A pointer to member, so each step names which of the window's buttons to click.
        QPushButton *ZVSPrint::*button;
        int page;
        bool backEnabled, forwardEnabled;
    };
    // From page 1 of 4: Next gives 2, Last gives 4 (forward disabled), Prev gives 3, First gives 1
    // (back disabled).
    const Step steps[] = {
        {&ZVSPrint::cmdNext, 2, true, true},
        {&ZVSPrint::cmdLast, 4, true, false},
        {&ZVSPrint::cmdPrev, 3, true, true},
        {&ZVSPrint::cmdFirst, 1, false, true},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.page);
        (w.*(s.button))->click();
        EXPECT_EQ(w.engine().previewPage(), s.page);
        EXPECT_EQ(w.fraButPag->title(), QStringLiteral("Página %1 de 4").arg(s.page));
        EXPECT_EQ(w.cmdFirst->isEnabled(), s.backEnabled);
        EXPECT_EQ(w.cmdPrev->isEnabled(), s.backEnabled);
        EXPECT_EQ(w.cmdNext->isEnabled(), s.forwardEnabled);
        EXPECT_EQ(w.cmdLast->isEnabled(), s.forwardEnabled);
        // setZoom(150) put the engine in Percentage mode; moving between pages keeps both that
        // mode and the value.
        EXPECT_EQ(w.engine().zoomMode(), zoommode::Percentage);
        EXPECT_EQ(w.engine().zoom(), 150);
    }
    // A fitted zoom stays fitted over pages of one size.
    w.engine().setZoomMode(zoommode::WholePage);
    w.cmdNext->click();
    EXPECT_EQ(w.engine().previewPage(), 2);
    EXPECT_EQ(w.engine().zoomMode(), zoommode::WholePage);
}

TEST_F(PreviewWindow, NavigationKeepsTheZoomValueOverPagesOfAnotherSize) {
    // No printer here: the document is built straight into the window's engine, page 1 with the
    // default orientation and page 2 in landscape.
    ZVSPrint w;
    w.show();
    zp::printing::DisplayListEngine &e = w.engine();
    e.startDoc();
    e.setOrientation(zp::printing::orientation::Landscape);
    e.newPage();
    e.endDoc();
    e.setZoomMode(zoommode::WholePage);
    const int portraitFit = e.zoom();
    w.cmdNext->click();
    ASSERT_EQ(e.previewPage(), 2);
    // The fit for page 2 differs from page 1's. The engine keeps page 1's value and switches to a
    // percentage, so the list shows index 3.
    EXPECT_NE(w.VP()->fittedZoom(zoommode::WholePage), portraitFit);
    EXPECT_EQ(e.zoom(), portraitFit);
    EXPECT_EQ(w.cmbZoom->currentIndex(), 3); // the value written back is a percentage
}

TEST_F(PreviewWindow, TheLabelFollowsTheEngineNotifications) {
    ZVSPrint w;
    zp::printing::DisplayListEngine &e = w.engine();
    e.startDoc();
    EXPECT_EQ(w.fraButPag->title(), QStringLiteral("Página 1 de 1"));
    e.newPage(); // page count changed
    EXPECT_EQ(w.fraButPag->title(), QStringLiteral("Página 1 de 2"));
    EXPECT_TRUE(w.cmdNext->isEnabled());
    // The title is cleared first, so the next check proves that endDoc's notification rewrites it.
    w.fraButPag->setTitle(QString());
    e.endDoc(); // document ended
    EXPECT_EQ(w.fraButPag->title(), QStringLiteral("Página 1 de 2"));
    e.setPreviewPage(2); // page shown changed by code
    EXPECT_EQ(w.fraButPag->title(), QStringLiteral("Página 2 de 2"));
    EXPECT_FALSE(w.cmdLast->isEnabled());
    w.show();
    QTest::keyClick(w.VP(), Qt::Key_Home); // ... and by the user
    EXPECT_EQ(w.fraButPag->title(), QStringLiteral("Página 1 de 2"));
    EXPECT_FALSE(w.cmdFirst->isEnabled());
    // cleanUp drops every page; the label then reads page 1 of 0.
    e.cleanUp(); // page count changed
    EXPECT_EQ(w.fraButPag->title(), QStringLiteral("Página 1 de 0"));
}

TEST_F(PreviewWindow, ZoomListFollowsTheEngineWithoutWritingBack) {
    ZVSPrint &w = open(2);
    zp::printing::DisplayListEngine &e = w.engine();
    struct Mode {
        int mode;
        int index;
    };
    // The engine's zoom-changed notification, before any activation.
    const Mode modes[] = {{3, 0}, {2, 1}, {1, 2}, {4, 3}, {2, 1}, {0, 3}};
    for (const Mode &m : modes) {
        SCOPED_TRACE(m.mode);
        if (m.mode == zoommode::Percentage)
            e.setZoom(150);
        else
            e.setZoomMode(m.mode);
        EXPECT_EQ(w.cmbZoom->currentIndex(), m.index);
        EXPECT_EQ(e.zoomMode(), m.mode);
    }
    EXPECT_EQ(e.zoom(), 150);
    // Not ready before the first activation: a choice writes nothing.
    w.cmbZoom->setCurrentIndex(0);
    EXPECT_EQ(e.zoomMode(), zoommode::Percentage);
    EXPECT_EQ(e.zoom(), 150);
}

TEST_F(PreviewWindow, ActivationSelectsTheEnginesModeWithoutWritingItBack) {
    struct Case {
        const char *what;
        int mode; // 0: zoom 150
        int index;
    };
    const Case cases[] = {
        {"actual size", zoommode::ActualSize, 3},
        {"a percentage reads as actual size", zoommode::Percentage, 3},
        {"two pages", zoommode::TwoPages, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ZVSPrint &w = open(2);
        zp::printing::DisplayListEngine &e = w.engine();
        if (c.mode == zoommode::Percentage)
            e.setZoom(150);
        else
            e.setZoomMode(c.mode);
        // The combo is moved to an item other than the expected one, without reaching the engine,
        // so activation has to select the right item itself.
        w.cmbZoom->setCurrentIndex(c.index == 0 ? 2 : 0); // not ready yet: nothing written
        activate(w);
        // Activation shows the engine's current mode, but must not write it back; a percentage
        // stays a percentage at 150.
        EXPECT_EQ(w.cmbZoom->currentIndex(), c.index);
        EXPECT_EQ(w.cmbZoom->currentText(), w.cmbZoom->itemText(c.index));
        EXPECT_EQ(e.zoomMode(), c.mode);
        if (c.mode == zoommode::Percentage) {
            EXPECT_EQ(e.zoom(), 150);
        }
    }
}

TEST_F(PreviewWindow, ChoosingAnItemSetsTheZoomModeOnceReady) {
    ZVSPrint &w = open(2);
    activate(w);
    // List index to mode code: index 0 is 3, 1 is 2, 2 is 1, 3 is 4; the reverse lookup gives back
    // the same index.
    const int codes[] = {3, 2, 1, 4};
    for (int index : {2, 0, 3, 1, 2}) {
        SCOPED_TRACE(index);
        w.cmbZoom->setCurrentIndex(index);
        EXPECT_EQ(w.engine().zoomMode(), codes[index]);
        EXPECT_EQ(ZVSPrint::zoomModeOfIndex(index), codes[index]);
        EXPECT_EQ(ZVSPrint::indexOfZoomMode(codes[index]), index);
    }
    // Codes with no item of their own, such as 0 and 7, map to index 3.
    EXPECT_EQ(ZVSPrint::indexOfZoomMode(0), 3);
    EXPECT_EQ(ZVSPrint::indexOfZoomMode(7), 3);
    // Once ready, following the engine still writes nothing back: a
    // percentage shows as "Tamanho Real" and stays a percentage.
    w.engine().setZoom(150);
    EXPECT_EQ(w.cmbZoom->currentIndex(), 3);
    EXPECT_EQ(w.engine().zoomMode(), zoommode::Percentage);
    EXPECT_EQ(w.engine().zoom(), 150);
}

TEST_F(PreviewWindow, PickingTheItemShownAppliesIt) {
    ZVSPrint &w = open(2);
    activate(w);
    // Each case: a percentage zoom, then the user picks an item from the open list.
    struct Case {
        int picked;
        int mode;
    };
    const Case cases[] = {{3, zoommode::ActualSize}, {0, zoommode::WholePage}, {2, zoommode::ReducedPages}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.picked);
        w.engine().setZoom(150);
        ASSERT_EQ(w.cmbZoom->currentIndex(), 3); // a percentage shows as "Tamanho Real"
        // A percentage already shows as index 3. Picking index 3 from the open list must still
        // apply ActualSize, even though the current index does not change.
        w.cmbZoom->showPopup();
        QAbstractItemView *list = w.cmbZoom->view();
        list->setCurrentIndex(list->model()->index(c.picked, 0));
        QTest::keyClick(list, Qt::Key_Return);
        EXPECT_EQ(w.cmbZoom->currentIndex(), c.picked);
        EXPECT_EQ(w.engine().zoomMode(), c.mode);
        // Picking any item replaces the 150 percent with that mode's zoom.
        EXPECT_NE(w.engine().zoom(), 150);
    }
}

TEST_F(PreviewWindow, ClosingWithTheFindDialogOpenClosesItAndReleasesThePrinter) {
    ZVSPrint &w = open(3);
    bool driven = false;
    // The handler runs while the find dialog is up, so the preview can be closed from inside it.
    m_script.onDialog([&](QDialog &d) {
        auto *f = qobject_cast<ZVSFind *>(&d);
        EXPECT_NE(f, nullptr);
        if (!f)
            return int(QDialog::Rejected);
        f->show();
        EXPECT_EQ(ZVSFind::current(), f);
        // A hit refreshes the preview's label through the window.
        f->txtTexto->setText(QStringLiteral("página 3"));
        f->cmdProcurar->click();
        EXPECT_EQ(w.fraButPag->title(), QStringLiteral("Página 3 de 3"));
        // Closing the preview also closes the find dialog, which reports Rejected.
        w.close();
        EXPECT_FALSE(f->isVisible());
        EXPECT_EQ(f->result(), int(QDialog::Rejected));
        driven = true;
        return f->result();
    });
    w.ToolBar_ButtonClick(8);
    EXPECT_TRUE(driven);
    // The find dialog no longer counts as current once the window is closed.
    EXPECT_EQ(ZVSFind::current(), nullptr);
    ASSERT_TRUE(m_window);
    EXPECT_FALSE(w.isVisible());
    // Closing released the printer, deleted the item log and emptied the engine, even though the
    // close happened inside the dialog.
    EXPECT_TRUE(m_owner.expired());
    EXPECT_FALSE(QFile::exists(m_logPath));
    // Unloaded: the engine dropped the document.
    EXPECT_EQ(w.engine().pageCount(), 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The window itself is only gone after the deferred deletions are flushed.
    EXPECT_FALSE(m_window);
}

TEST_F(PreviewWindow, ResizeRule) {
    ZVSPrint &w = open(1);
    const QSize before = w.VP()->size();
    struct Case {
        int width, height; // pixels
    };
    for (const Case &c : {Case{800, 600}, Case{1024, 300}, Case{640, 900}}) {
        SCOPED_TRACE(c.width);
        w.resize(c.width, c.height);
        // The rule works in twips on the outer frame size. At 15 twips per pixel, an 800×600 frame
        // is 12000×9000 twips: toolbar 12000×660, view at 720 with width 11900 and height
        // 9000-400-660-100 = 7840.
        const QSize outer = w.frameGeometry().size();
        const double width = zp::ui::pixelsToTwipsX(outer.width(), &w);
        const double height = zp::ui::pixelsToTwipsY(outer.height(), &w);
        EXPECT_EQ(w.ToolBar->geometry(),
                  QRect(0, 0, zp::ui::twipsToPixelsX(width, &w), zp::ui::twipsToPixelsY(660, &w)));
        // The toolbar's actual height is measured back in twips and subtracted from the view's
        // height.
        const double toolbar = zp::ui::pixelsToTwipsY(w.ToolBar->height(), &w);
        EXPECT_EQ(w.VP()->geometry(), QRect(0, zp::ui::twipsToPixelsY(720, &w), zp::ui::twipsToPixelsX(width - 100, &w),
                                            zp::ui::twipsToPixelsY(height - 400 - toolbar - 100, &w)));
    }
    EXPECT_NE(w.VP()->size(), before);
    // Too small for the view: it keeps its last height.
    const int lastHeight = w.VP()->height();
    // At 40 pixels the height formula goes below zero, so the view keeps its last height while its
    // width still follows the frame.
    w.resize(300, 40);
    EXPECT_EQ(w.VP()->height(), lastHeight);
    EXPECT_EQ(w.VP()->width(), zp::ui::twipsToPixelsX(zp::ui::pixelsToTwipsX(w.frameGeometry().width(), &w) - 100, &w));
}
