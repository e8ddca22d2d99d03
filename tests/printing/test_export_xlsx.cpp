// The spreadsheet export of a document built by cPrinter, read back from the
// workbook: cell values and formats by alignment, fonts, widths, 30 columns,
// the window itself (also after its printer was dropped), a cancelled save
// dialog, a write the library refuses over an earlier file, and the failure
// boxes in Portuguese.

#include "common/text/currency.h"
#include "common/text/numbers.h"
#include "platform/fs/files.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/twips.h"
#include "printing/ZVSPrint.h"
#include "printing/cPrinter.h"
#include "printing/engine/pagemodel.h"
#include "printing/itemlog.h"
#include "printing/preview/ZVSPrintExportExcel.h"
#include "printing/preview/workbookwriter.h"
#include "printing/support/xlsxreadback.h"
#include "support/locales.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFrame>
#include <QHeaderView>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <unistd.h>
#include <variant>
#include <xlsxwriter.h>

using zp::cPrinter;
using zp::ZVSPrintExportExcel;
using zp::printing::testing::readWorkbook;
using zp::printing::testing::Workbook;
using zp::ui::DialogScript;
using zp::ui::ShownBox;

namespace {

// Shared fixture for the export tests. Each test gets a work folder, made TMPDIR for the run so
// that the item log folder and the writer's work folders land where the tests can inspect or squat
// them, and an output folder for workbooks. Every preview shown is kept in a guarded list so
// TearDown can close those still alive. m_script holds dialog handlers, queued in the order the
// dialogs are expected to open.
class ExportXlsx : public ::testing::Test {
protected:
    // Both temporary folders must exist before anything runs. The old TMPDIR is saved so TearDown
    // can put it back for later tests in the same process.
    void SetUp() override {
        ASSERT_TRUE(m_work.isValid());
        ASSERT_TRUE(m_out.isValid());
        m_oldTmp = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(m_work.path()));
    }
    // A QPointer becomes null when its preview is deleted, so windows a test already closed and
    // freed are skipped here.
    void TearDown() override {
        for (const QPointer<zp::ZVSPrint> &preview : m_previews)
            if (preview)
                preview->close();
        qputenv("TMPDIR", m_oldTmp);
    }

    // A document in its own preview, without page stamps.
    std::shared_ptr<cPrinter> document() {
        auto printer = std::make_shared<cPrinter>();
        // Page numbers are off, so no page stamp is logged as an extra text item and every cell
        // the tests read comes from their own items.
        printer->setPrintPageNumbers(false);
        // Every test takes an Init result of 0 as success; a nonzero value fails the test, but the
        // printer is still returned.
        EXPECT_EQ(printer->Init(nullptr, QStringLiteral("Doc"), 0, QStringLiteral("S")), 0);
        return printer;
    }
    // Shows the preview, as the window's spreadsheet button needs it.
    void show(cPrinter &printer) {
        printer.Show(false);
        // Kept for TearDown, which closes whatever is still open.
        m_previews.append(printer.previewWindow());
        EXPECT_TRUE(printer.previewWindow() && printer.previewWindow()->isVisible());
    }

    // ExportExcel with the save dialog answered by path ("" cancels it);
    // inspect runs in the window after the export button was clicked.
    void exportTo(cPrinter &printer, const QString &path,
                  const std::function<void(ZVSPrintExportExcel &)> &inspect = {}) {
        // First handler, for the export window, which must be the form that
        // ZVSPrintExportExcel::current() reports while it is open. m_closed restarts at zero and
        // counts finished signals, so a test can tell whether the window closed itself. Clicking
        // export opens the file dialog, which the second handler answers inside that click.
        // inspect therefore sees the window after the whole export attempt, and the form's result
        // becomes the dialog's answer.
        m_script.onDialog([&](QDialog &d) {
            auto *form = qobject_cast<ZVSPrintExportExcel *>(&d);
            EXPECT_NE(form, nullptr);
            if (!form)
                return int(QDialog::Rejected);
            EXPECT_EQ(ZVSPrintExportExcel::current(), form);
            m_closed = 0;
            QObject::connect(form, &QDialog::finished, [this] { ++m_closed; });
            form->cmdExportar->click();
            if (inspect)
                inspect(*form);
            return form->result();
        });
        // Second handler, for the save dialog, checked by object name, title and its single
        // filter. The path is captured by value; an empty path rejects the dialog, which is how
        // the tests cancel.
        m_script.onDialog([path](QDialog &d) {
            auto *dialog = qobject_cast<QFileDialog *>(&d);
            EXPECT_NE(dialog, nullptr);
            EXPECT_EQ(d.objectName(), QStringLiteral("digFile"));
            if (!dialog || path.isEmpty())
                return int(QDialog::Rejected);
            EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Indique a Localização do Ficheiro a Exportar:"));
            EXPECT_EQ(dialog->nameFilters(), QStringList{QStringLiteral("Ficheiros Excel (*.xlsx)")});
            dialog->selectFile(path);
            return int(QDialog::Accepted);
        });
        // Both dialogs open from within this call; once it returns, no export window may still be
        // current.
        printer.ExportExcel();
        EXPECT_EQ(ZVSPrintExportExcel::current(), nullptr);
    }

    // Only message boxes count. The two scripted dialogs are recorded as well and would otherwise
    // inflate the counts the tests assert.
    std::vector<ShownBox> messages() const {
        std::vector<ShownBox> found;
        for (const ShownBox &b : m_script.shown())
            if (b.kind == ShownBox::Message)
                found.push_back(b);
        return found;
    }
    QString target(const QString &name) const { return m_out.filePath(name); }

    QTemporaryDir m_work, m_out;
    QByteArray m_oldTmp;
    QList<QPointer<zp::ZVSPrint>> m_previews;
    DialogScript m_script;
    // Finished emissions of the export window since exportTo's first handler last reset the count.
    int m_closed = 0;
};

// An empty subclass gives these tests a fixture name of their own, so they can be selected apart,
// as for the pt_PT run noted on the first of them.
class ExportXlsxCells : public ExportXlsx {};

} // namespace

// Also run under LANG=pt_PT.UTF-8 (a test entry of its own): the same cells.
TEST_F(ExportXlsxCells, ValueTypeAndFormatByAlignment) {
    // Under a pt_PT LANG the system locale must really be pt_PT, or the comma expectations below
    // would go unexercised without any failure.
    if (qgetenv("LANG").startsWith("pt_PT")) {
        EXPECT_EQ(QLocale::system().name(), QStringLiteral("pt_PT"));
    }
    enum Box { Left, Right, Centre };
    // One item per case. commaValue stays null where the result is the same in every locale. When
    // it is set and the locale's decimal point is a comma, the cell must instead be a number
    // holding commaValue, with commaFormat. Example: right-aligned "-1,234" is -1234 with "#,##0"
    // where the point is a dot, and -1.234 with "0.000" where it is a comma.
    struct Case {
        const char *what;
        Box box;
        const char *text;
        const char *type; // "s" string, "" number
        QString value;
        const char *format; // custom number format
        const char *horizontal;
        bool wrap;
        // Where the decimal separator is a comma the text is a number: its value and format.
        const char *commaValue = nullptr;
        const char *commaFormat = "";
    };
    // Taken from the system locale, the same one the export is expected to read numbers by.
    const bool comma = QLocale::system().decimalPoint() == QLatin1String(",");
    // The spreadsheet serial of 5 January 2024, counting 30 December 1899 as day 0, which gives
    // 45296. The left date case must be stored as this number with a dd-mm-yyyy format.
    const QString date = QString::number(QDate(1899, 12, 30).daysTo(QDate(2024, 1, 5)));
    // Taken together, the cases say the following. Only right-aligned text becomes a number, with
    // a format that keeps its groups and decimals. Only left-aligned dd-mm-yyyy text becomes a
    // date, and not with the year 1899 or with a shorter spelling. Everything else, formulas and a
    // leading apostrophe included, stays the same text, and CR LF turns into LF with wrapping on.
    const Case cases[] = {
        {"right number", Right, "1234", "", "1234", "", "right", false},
        {"left number stays text", Left, "1234", "s", "1234", "", "left", false},
        {"centred number stays text", Centre, "-12.5", "s", "-12.5", "", "center", false},
        {"groups and decimals", Right, "1,234.50", "", "1234.5", "#,##0.00", "right", false},
        {"negative groups", Right, "-1,234", "", "-1234", "#,##0", "right", false, "-1.234", "0.000"},
        {"decimals without groups", Right, "0.125", "", "0.125", "0.000", "right", false},
        {"comma decimals", Right, "12,5", "s", "12,5", "", "right", false, "12.5", "0.0"},
        {"comma decimals left stay text", Left, "12,5", "s", "12,5", "", "left", false},
        {"groups of a decimal comma", Right, "1.234,56", "s", "1.234,56", "", "right", false, "1234.56", "#,##0.00"},
        {"bad groups", Right, "1,23", "s", "1,23", "", "right", false, "1.23", "0.00"},
        {"left date", Left, "05-01-2024", "", date, "dd-mm-yyyy", "left", false},
        {"right date stays text", Right, "05-01-2024", "s", "05-01-2024", "", "right", false},
        {"date before 1900 stays text", Left, "05-01-1899", "s", "05-01-1899", "", "left", false},
        {"date of another length stays text", Left, "5-1-2024", "s", "5-1-2024", "", "left", false},
        {"formula text stays text", Left, "=SUM(A1:A3)", "s", "=SUM(A1:A3)", "", "left", false},
        {"apostrophe kept", Left, "'abc", "s", "'abc", "", "left", false},
        {"right text", Right, "abc", "s", "abc", "", "right", false},
        {"CR LF becomes LF", Left, "um\r\ndois", "s", "um\ndois", "", "left", true},
    };
    auto printer = document();
    // Each item goes 8 units lower at the same x, so the test expects the n-th case of the table
    // in cell An, counting from 1.
    double y = 20;
    for (const Case &c : cases) {
        const QString text = QString::fromUtf8(c.text);
        switch (c.box) {
        case Left: printer->L(text, y, 40); break;
        case Right: printer->r(text, y, 40); break;
        case Centre: printer->c(text, y, 40, 80); break;
        }
        y += 8;
    }
    show(*printer);
    const QString path = target(QStringLiteral("celulas.xlsx"));
    exportTo(*printer, path);
    const Workbook book = readWorkbook(path);
    ASSERT_TRUE(book.ok) << book.reason.toStdString();
    int row = 1;
    QSet<QString> formats;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The comma expectations apply only when the locale uses a decimal comma and the case also
        // provides them.
        const bool number = comma && c.commaValue;
        const QString type = number ? QString() : QString::fromLatin1(c.type);
        const QString value = number ? QString::fromLatin1(c.commaValue) : c.value;
        const QString format = QString::fromLatin1(number ? c.commaFormat : c.format);
        const QString ref = QStringLiteral("A%1").arg(row++);
        const auto *cell = book.cell(ref);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->type, type);
        EXPECT_FALSE(cell->formula);
        // Numbers are compared as doubles, since the stored text of a number need not match the
        // table's spelling; text cells must match exactly.
        if (type.isEmpty())
            EXPECT_EQ(cell->value.toDouble(), value.toDouble());
        else
            EXPECT_EQ(cell->value, value);
        EXPECT_EQ(book.styleOf(ref).formatCode, format);
        EXPECT_EQ(book.styleOf(ref).horizontal, QString::fromLatin1(c.horizontal));
        EXPECT_EQ(book.styleOf(ref).wrap, c.wrap);
        // One key per distinct combination of alignment, format and wrap, counting the styles the
        // workbook should need.
        formats.insert(book.styleOf(ref).horizontal + u'|' + format + u'|' + QString::number(c.wrap));
    }
    // One format per combination, and the default.
    EXPECT_EQ(book.styles.size(), std::size_t(formats.size() + 1));
}

// Thirty items on one line, at x = 5, 11, 17 … 179, six apart, each in its own column, A to AD of
// row 1. The first is bold Arial 10, the second italic underlined Times New Roman 14, the third
// long, the fourth a single letter and the fifth empty. The rest are plain.
TEST_F(ExportXlsx, FontsWidthsAndThirtyColumns) {
    auto printer = document();
    for (int i = 1; i <= 30; ++i) {
        const double x = 5 + 6 * (i - 1);
        if (i == 1)
            printer->PFont(QStringLiteral("Arial"), 10.0, true, false, false);
        else if (i == 2)
            printer->PFont(QStringLiteral("Times New Roman"), 14.0, false, true, true);
        else
            printer->PFont(QStringLiteral("Arial"), 10.0, false, false, false);
        QString text = QStringLiteral("t%1").arg(i);
        if (i == 3)
            text = QStringLiteral("Uma descrição bastante comprida");
        else if (i == 4)
            text = QStringLiteral("x");
        else if (i == 5)
            text.clear();
        printer->L(text, 20, x);
    }
    // A right-aligned item at the first column's x, one line lower, which lands in cell A2.
    printer->r(QStringLiteral("7"), 30, 5);
    // A long paragraph in column C stretches it to the maximum only.
    printer->PFont(QStringLiteral("Arial"), 10.0, false, false, false);
    // Placed at x = 17, the third column's position, on a third line, so it widens column C only.
    printer->L(QString(600, QLatin1Char('x')), 40, 17);
    show(*printer);
    const QString path = target(QStringLiteral("colunas.xlsx"));
    exportTo(*printer, path);
    const Workbook book = readWorkbook(path);
    ASSERT_TRUE(book.ok) << book.reason.toStdString();

    const auto a = book.fontOf(QStringLiteral("A1"));
    EXPECT_EQ(a.name, QStringLiteral("Arial"));
    EXPECT_DOUBLE_EQ(a.size, 10);
    EXPECT_TRUE(a.bold);
    EXPECT_FALSE(a.italic || a.underline);
    const auto b = book.fontOf(QStringLiteral("B1"));
    EXPECT_EQ(b.name, QStringLiteral("Times New Roman"));
    EXPECT_DOUBLE_EQ(b.size, 14);
    EXPECT_FALSE(b.bold);
    EXPECT_TRUE(b.italic && b.underline);
    EXPECT_EQ(book.styleOf(QStringLiteral("A1")).horizontal, QStringLiteral("left"));
    EXPECT_EQ(book.styleOf(QStringLiteral("A2")).horizontal, QStringLiteral("right"));
    // The thirtieth column, AD, is still written.
    ASSERT_NE(book.cell(QStringLiteral("AD1")), nullptr);
    EXPECT_EQ(book.cell(QStringLiteral("AD1"))->value, QStringLiteral("t30"));
    // The blank cell with an item keeps its font; the cell without one is not written.
    ASSERT_NE(book.cell(QStringLiteral("E1")), nullptr);
    EXPECT_EQ(book.cell(QStringLiteral("B2")), nullptr);

    // A:Z with text get a width from their widest text, E (blank) and AA on keep the default.
    for (int c = 1; c <= 26; ++c)
        EXPECT_EQ(book.widths.contains(c), c != 5) << c;
    for (int c = 27; c <= 30; ++c)
        EXPECT_FALSE(book.widths.contains(c)) << c;
    // Column C, held at about 100, must be more than three times column D, whose widest text is
    // one letter.
    EXPECT_GT(book.widths.value(3), 3 * book.widths.value(4));
    EXPECT_NEAR(book.widths.value(3), 100, 1);
}

// The printer is created in an inner block, and its only shared_ptr goes away at the block's end.
// The preview window must keep what it needs, since the export then goes through
// preview->printer().
TEST_F(ExportXlsx, WindowWorksAfterTheCallerDroppedItsPrinter) {
    QPointer<zp::ZVSPrint> preview;
    {
        auto printer = std::make_shared<cPrinter>();
        printer->setPrintPageNumbers(false);
        ASSERT_EQ(printer->Init(nullptr, QStringLiteral("Livre"), 0, QStringLiteral("S")), 0);
        // "Cliente" at x=10 and the right-aligned amount at x=90 share a line, giving A1 and B1.
        // "Total", one line lower, gives A2 and leaves B2 empty.
        printer->L(QStringLiteral("Cliente"), 20, 10);
        printer->r(QStringLiteral("1,234.50"), 20, 90);
        printer->L(QStringLiteral("Total"), 30, 10);
        printer->Show(false);
        preview = printer->previewWindow();
    }
    ASSERT_TRUE(preview);
    ASSERT_TRUE(preview->printer());
    const QString path = target(QStringLiteral("livre.xlsx"));
    // inspect checks the window's own look: maximised, no minimise button, a child of the preview.
    // The grid shows the text as printed, "1,234.50" right-aligned and vertically centred, not the
    // converted number. After a successful export the bar is hidden at its maximum, the result is
    // Accepted and the window has closed once.
    exportTo(*preview->printer(), path, [&](ZVSPrintExportExcel &f) {
        EXPECT_EQ(f.windowTitle(), QStringLiteral("Exportação para Excel"));
        EXPECT_TRUE(f.windowState() & Qt::WindowMaximized);
        EXPECT_FALSE(f.windowFlags() & Qt::WindowMinimizeButtonHint);
        EXPECT_EQ(f.parentWidget(), preview.data());
        // Two columns, two rows; header sections A, B and 1, 2.
        EXPECT_EQ(f.mfgPreview->objectName(), QStringLiteral("mfgPreview"));
        const QAbstractItemModel *grid = f.mfgPreview->model();
        ASSERT_EQ(grid->columnCount(), 2);
        ASSERT_EQ(grid->rowCount(), 2);
        EXPECT_EQ(grid->headerData(0, Qt::Horizontal).toString(), QStringLiteral("A"));
        EXPECT_EQ(grid->headerData(1, Qt::Horizontal).toString(), QStringLiteral("B"));
        EXPECT_EQ(grid->headerData(1, Qt::Vertical).toString(), QStringLiteral("2"));
        EXPECT_EQ(grid->data(grid->index(0, 0)).toString(), QStringLiteral("Cliente"));
        EXPECT_EQ(grid->data(grid->index(0, 1)).toString(), QStringLiteral("1,234.50"));
        EXPECT_EQ(grid->data(grid->index(0, 1), Qt::TextAlignmentRole).toInt(), int(Qt::AlignRight | Qt::AlignVCenter));
        EXPECT_FALSE(grid->data(grid->index(1, 1)).isValid());
        EXPECT_NE(f.findChild<QFrame *>(QStringLiteral("fraBotoes")), nullptr);
        EXPECT_TRUE(f.pgbProgress->isHidden());
        EXPECT_EQ(f.pgbProgress->value(), f.pgbProgress->maximum());
        EXPECT_EQ(f.result(), int(QDialog::Accepted));
        EXPECT_EQ(m_closed, 1);
    });
    // A successful export shows exactly one box, an information box.
    const auto shown = messages();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, QStringLiteral("Exportação Terminada!"));
    EXPECT_EQ(shown[0].style, zp::ui::mb::Information);
    const Workbook book = readWorkbook(path);
    ASSERT_TRUE(book.ok) << book.reason.toStdString();
    EXPECT_EQ(book.cell(QStringLiteral("A1"))->value, QStringLiteral("Cliente"));
    // The right-aligned grouped amount comes back from the workbook as the number 1234.5.
    EXPECT_DOUBLE_EQ(book.cell(QStringLiteral("B1"))->value.toDouble(), 1234.5);
    EXPECT_EQ(book.cell(QStringLiteral("A2"))->value, QStringLiteral("Total"));
    // Closed here, since this preview was never handed to show() and TearDown does not know it.
    preview->close();
}

// A cancelled save dialog leaves the export window open with its bar hidden and m_closed at 0. The
// test closes the window with the close button, which must emit finished exactly once. No box is
// shown, and the output folder stays empty, hidden entries included.
TEST_F(ExportXlsx, CancelledSaveDialogChangesNothing) {
    auto printer = document();
    printer->L(QStringLiteral("a"), 20, 10);
    show(*printer);
    exportTo(*printer, QString(), [&](ZVSPrintExportExcel &f) {
        EXPECT_TRUE(f.pgbProgress->isHidden());
        EXPECT_EQ(m_closed, 0);
        f.cmdFechar->click();
        EXPECT_EQ(m_closed, 1);
    });
    EXPECT_TRUE(messages().empty());
    EXPECT_TRUE(QDir(m_out.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
}

// The save dialog starts where the user keeps documents (the home folder on
// an account without a documents folder), then in the folder last saved to.
TEST_F(ExportXlsx, SaveDialogStartsInTheDocumentsThenTheLastFolder) {
    // Restores HOME on every way out of the test, including an ASSERT that returns early.
    struct HomeGuard {
        QByteArray old = qgetenv("HOME");
        ~HomeGuard() { qputenv("HOME", old); }
    } guard;
    const QString home = m_work.filePath(QStringLiteral("casa"));
    ASSERT_TRUE(QDir().mkpath(home));
    qputenv("HOME", QFile::encodeName(home));
    // The documents location is read after HOME changed and must lie under the new home, or the
    // cases below would touch a real user folder.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    ASSERT_TRUE(documents.startsWith(home)) << documents.toStdString();
    auto printer = document();
    printer->L(QStringLiteral("a"), 20, 10);
    show(*printer);
    // The cases run in order on the same printer and depend on each other. First there is no
    // documents folder, so the dialog starts in home. Then the folder exists and the save goes to
    // the output folder. Last, the dialog must start in that output folder, the one last saved to.
    const struct {
        const char *what;
        bool makeDocuments;
        QString startsIn;
        QString saveAs; // "" cancels
    } cases[] = {
        {"no documents folder", false, home, QString()},
        {"documents folder made", true, documents, target(QStringLiteral("um.xlsx"))},
        {"after a save", true, m_out.path(), QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.makeDocuments) {
            ASSERT_TRUE(QDir().mkpath(documents));
        }
        QString startedIn, label;
        m_script.onDialog([&](QDialog &d) {
            // The static casts rely on the dialogs opening in this order. After a cancelled save
            // the window is still visible and is closed with the close button so ExportExcel can
            // return; after a save it has already closed.
            auto &form = static_cast<ZVSPrintExportExcel &>(d);
            form.cmdExportar->click();
            if (form.isVisible())
                form.cmdFechar->click();
            return form.result();
        });
        m_script.onDialog([&](QDialog &d) {
            auto &files = static_cast<QFileDialog &>(d);
            startedIn = files.directory().absolutePath();
            // The Look in label is checked in its Portuguese form.
            label = files.labelText(QFileDialog::LookIn);
            if (c.saveAs.isEmpty())
                return int(QDialog::Rejected);
            files.selectFile(c.saveAs);
            return int(QDialog::Accepted);
        });
        printer->ExportExcel();
        EXPECT_EQ(startedIn, QDir(c.startsIn).absolutePath());
        EXPECT_EQ(label, QStringLiteral("Guardar em:"));
        if (!c.saveAs.isEmpty()) {
            EXPECT_TRUE(QFile::exists(c.saveAs));
        }
    }
}

// The sheet takes the document's name, made a name a sheet may have, else
// "Folha1"; the save dialog proposes the document's name as the PDF export
// does. Read back from the workbook.
TEST_F(ExportXlsx, SheetAndProposedFileTakeTheDocumentsName) {
    // The document names, traced. In "Encomenda 12/2007: Cliente?" each of / : ? becomes a blank;
    // the sheet name then drops the trailing blank, while the proposed file keeps it before
    // ".xlsx". The second name loses its end apostrophes and is cut to 31 characters for the
    // sheet, but the file name keeps all of it. "[*]" leaves only blanks for the sheet, hence
    // "Folha1", while the file replaces only the star. An empty name proposes nothing.
    const struct {
        const char *document, *sheet, *proposed;
    } cases[] = {
        {"Encomenda 12/2007: Cliente?", "Encomenda 12 2007  Cliente", "Encomenda 12 2007  Cliente .xlsx"},
        {"'Relatório de vendas do mês de Dezembro'", "Relatório de vendas do mês de D",
         "'Relatório de vendas do mês de Dezembro'.xlsx"},
        {"[*]", "Folha1", "[ ].xlsx"},
        {"", "Folha1", ""},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.document);
        auto printer = std::make_shared<cPrinter>();
        printer->setPrintPageNumbers(false);
        ASSERT_EQ(printer->Init(nullptr, QString::fromUtf8(c.document), 0, QStringLiteral("S")), 0);
        printer->L(QStringLiteral("a"), 20, 10);
        show(*printer);
        // A separate file per case, numbered from 1, so no case reads back an earlier case's
        // workbook.
        const QString path = target(QStringLiteral("livro%1.xlsx").arg(++n));
        QString proposed;
        // Each case starts from an empty script: its own two handlers and its own shown boxes.
        m_script.clear();
        m_script.onDialog([&](QDialog &d) {
            auto &form = static_cast<ZVSPrintExportExcel &>(d);
            EXPECT_EQ(form.documentTitle(), QString::fromUtf8(c.document));
            form.cmdExportar->click();
            return form.result();
        });
        m_script.onDialog([&](QDialog &d) {
            auto &files = static_cast<QFileDialog &>(d);
            // fileNameEdit is the name field of Qt's own file dialog widgets; its text before
            // selectFile is the name the window proposed.
            const auto *name = files.findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            EXPECT_NE(name, nullptr);
            proposed = name ? name->text() : QString();
            files.selectFile(path);
            return int(QDialog::Accepted);
        });
        printer->ExportExcel();
        EXPECT_EQ(proposed, QString::fromUtf8(c.proposed));
        const Workbook book = readWorkbook(path);
        ASSERT_TRUE(book.ok) << book.reason.toStdString();
        EXPECT_EQ(book.sheetNames, QStringList{QString::fromUtf8(c.sheet)});
    }
}

// A sheet's name: no character Excel refuses, no apostrophe or blank at
// either end, at most 31 characters, never a half of a character.
TEST(ExportXlsxSheet, NameForADocument) {
    // A character outside the basic plane, which takes two UTF-16 units in a QString; both must be
    // kept or dropped together.
    const QString astral = QStringLiteral("\U0001D400");
    // The 31-character limit is counted in UTF-16 units, as the pair cases show. 30 letters plus a
    // pair would be 32 units, so the pair goes; 29 letters plus a pair is exactly 31, so it stays
    // and the trailing b is cut. Cutting first and trimming after makes "30 a, blank, bc" end at
    // the thirtieth a.
    const struct {
        const char *what;
        QString document, sheet;
    } cases[] = {
        {"as it is", QStringLiteral("Vendas"), QStringLiteral("Vendas")},
        {"forbidden characters", QStringLiteral("a[b]c:d*e?f/g\\h"), QStringLiteral("a b c d e f g h")},
        {"a control character", QStringLiteral("a\tb"), QStringLiteral("a b")},
        {"apostrophes and blanks at the ends", QStringLiteral(" ' x ' "), QStringLiteral("x")},
        {"exactly 31", QString(31, u'a'), QString(31, u'a')},
        {"cut at 31", QString(30, u'a') + QStringLiteral("b c"), QString(30, u'a') + u'b'},
        {"cut before a blank", QString(30, u'a') + QStringLiteral(" bc"), QString(30, u'a')},
        {"a pair not split", QString(30, u'a') + astral, QString(30, u'a')},
        {"a pair kept whole", QString(29, u'a') + astral + u'b', QString(29, u'a') + astral},
        {"nothing left", QStringLiteral(" '?' "), QStringLiteral("Folha1")},
        {"empty", QString(), QStringLiteral("Folha1")},
    };
    // sheetNameFor is tested on its own, without any window or printer.
    for (const auto &c : cases)
        EXPECT_EQ(zp::printing::sheetNameFor(c.document), c.sheet) << c.what;
}

TEST_F(ExportXlsx, RefusedWriteKeepsTheEarlierFile) {
    // The target already holds an earlier file with known bytes, which must survive the failed
    // write unchanged.
    const QString path = target(QStringLiteral("antigo.xlsx"));
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("conteúdo antigo");
    }
    auto printer = document();
    printer->L(QStringLiteral("curto"), 20, 10);
    // A second cell of 40000 characters, over the 32,767 a cell may hold, so the library refuses
    // the write.
    printer->L(QString(40000, QLatin1Char('x')), 30, 10);
    show(*printer);
    // The failure leaves the window open, with its bar shown and short of its maximum.
    exportTo(*printer, path, [&](ZVSPrintExportExcel &f) {
        EXPECT_EQ(m_closed, 0);
        EXPECT_FALSE(f.pgbProgress->isHidden());
        EXPECT_LT(f.pgbProgress->value(), f.pgbProgress->maximum());
    });
    const auto shown = messages();
    ASSERT_EQ(shown.size(), 1u);
    // The box starts with the library's own error number followed by " - ".
    EXPECT_TRUE(shown[0].text.startsWith(QStringLiteral("%1 - ").arg(int(LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED))))
        << shown[0].text.toStdString();
    EXPECT_EQ(shown[0].style, zp::ui::mb::Critical);
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("conteúdo antigo"));
    // Only the earlier file remains: no temporary or other file is left beside it.
    EXPECT_EQ(QDir(m_out.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("antigo.xlsx")});

    // The next opening is a fresh window: its bar hidden again.
    m_script.clear();
    exportTo(*printer, QString(), [&](ZVSPrintExportExcel &f) { EXPECT_TRUE(f.pgbProgress->isHidden()); });
}

// A failure box gives the number, " - ", a Portuguese description of the
// condition, then the library's or the system's own text in brackets. A
// file that cannot be made is described from the system's error, and a
// folder the description names is not named again in the brackets.
TEST_F(ExportXlsx, FailureBoxSaysPortugueseFirstThenTheLibrarysText) {
    // Three targets: a plain path in the output folder, a path in a folder that does not exist,
    // and a path under a plain file. The last two make the folder step fail with ENOENT and
    // ENOTDIR.
    const QString path = target(QStringLiteral("livro.xlsx"));
    const QString missing = target(QStringLiteral("falta"));
    const QString notAFolder = target(QStringLiteral("ficheiro"));
    {
        QFile file(notAFolder);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // The lead shared by the three cases where the workbook file cannot be made. The rest of the
    // text names the cause and ends with the system's text in brackets.
    const QString lead = QString::fromUtf8("2 - Não foi possível criar o ficheiro do livro: ");
    struct Case {
        const char *what;
        int length; // of the second cell's text
        bool unwritable;
        QString saveAs, start, end;
    } cases[] = {
        {"a cell over the limit", 40000, false, path,
         QString::fromUtf8("21 - O texto de uma célula excede o limite de 32 767 caracteres (String exceeds "
                           "Excel's limit of 32,767 characters.)"),
         QString()},
        {"an unwritable destination", 10, true, path,
         lead + QString::fromUtf8("sem permissão para criar ficheiros na pasta \"%1\" (").arg(m_out.path()),
         QString::fromLocal8Bit(std::strerror(EACCES)) + u')'},
        {"a missing folder", 10, false, missing + QStringLiteral("/livro.xlsx"),
         lead + QString::fromUtf8("a pasta \"%1\" não existe (%2)")
                    .arg(missing, QString::fromLocal8Bit(std::strerror(ENOENT))),
         QString()},
        {"a file for a folder", 10, false, notAFolder + QStringLiteral("/livro.xlsx"),
         lead + QString::fromUtf8("\"%1\" não é uma pasta (%2)")
                    .arg(notAFolder, QString::fromLocal8Bit(std::strerror(ENOTDIR))),
         QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto printer = document();
        printer->L(QStringLiteral("curto"), 20, 10);
        printer->L(QString(c.length, QLatin1Char('x')), 30, 10);
        show(*printer);
        // The plan matches only paths containing "/.livro.xlsx.", the hidden temporary made beside
        // the target. In the unwritable case its creation fails as a refused folder would, and
        // that is the one expected hit. The other cases enable no failure, so the plan is never
        // hit.
        zp::fs::FaultPlan plan;
        plan.pathContains = QStringLiteral("/.livro.xlsx.");
        plan.createFails = c.unwritable;
        {
            // The faults are active only while exportTo runs and end with this scope, before the
            // checks.
            const zp::fs::ScopedFaults faults(plan);
            m_script.clear();
            exportTo(*printer, c.saveAs, [&](ZVSPrintExportExcel &) { EXPECT_EQ(m_closed, 0); });
        }
        EXPECT_EQ(plan.hits, c.unwritable ? 1 : 0);
        const auto shown = messages();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_TRUE(shown[0].text.startsWith(c.start)) << shown[0].text.toStdString();
        EXPECT_TRUE(shown[0].text.endsWith(c.end)) << shown[0].text.toStdString();
        // The unwritable case words its cause as "sem permissão"; no box may use "falta de
        // permissão" instead.
        EXPECT_FALSE(shown[0].text.contains(QStringLiteral("falta de permissão"))) << shown[0].text.toStdString();
        EXPECT_EQ(shown[0].style, zp::ui::mb::Critical);
        // In every case only the plain file remains: no workbook, no temporary and no created
        // folder.
        EXPECT_EQ(QDir(m_out.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{QStringLiteral("ficheiro")});
    }
}

// Every error number of the library has a Portuguese description of its own.
TEST(ExportXlsxErrors, EveryLibraryErrorNumberHasAPortugueseDescription) {
    // Runs over every error number libxlsxwriter defines, from 0 up to LXW_MAX_ERRNO. Each
    // description must be non-empty, differ from the library's English text, and be used by no
    // other number. LXW_MAX_ERRNO itself, past the last number, must still give a description.
    QSet<QString> seen;
    for (int number = 0; number < LXW_MAX_ERRNO; ++number) {
        const QString text = zp::printing::libraryErrorDescription(number);
        EXPECT_FALSE(text.isEmpty()) << number;
        EXPECT_NE(text, QString::fromUtf8(lxw_strerror(lxw_error(number)))) << number;
        EXPECT_FALSE(seen.contains(text)) << number << ": " << text.toStdString();
        seen.insert(text);
    }
    EXPECT_FALSE(zp::printing::libraryErrorDescription(LXW_MAX_ERRNO).isEmpty());
}

// A column is as wide as its widest line, up to 100 characters.
TEST(ExportXlsxWidths, ColumnWidthStopsAtItsMaximum) {
    // Widths from the widest line in twips. Zero twips still give a width above zero. From 12000
    // twips on the width stays at the cap of 100, even at 1e7.
    const struct {
        double twips, width;
    } cases[] = {{0, 7.0 / 12}, {60, 11.0 / 12}, {1500, 102.0 / 7}, {12000, 100}, {1e7, 100}};
    for (const auto &c : cases)
        EXPECT_NEAR(zp::printing::columnWidthFor(c.twips), c.width, 1e-9) << c.twips;
}

TEST(ExportXlsxWindow, ResizeRuleInTwips) {
    // Needs a real shown window: the frame sizes are the difference between frameGeometry and the
    // client size, and the twip rules apply to the window including its frame.
    ZVSPrintExportExcel f;
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    const int frameWidth = f.frameGeometry().width() - f.width();
    const int frameHeight = f.frameGeometry().height() - f.height();
    // Never under 6810 x 3405 twips, frame included.
    f.resize(50, 50);
    // QTRY waits until the resize has taken effect on the shown window; the minimum allows one
    // pixel of rounding.
    QTRY_VERIFY(f.width() + frameWidth >= zp::ui::twipsToPixelsX(6810, &f) - 1);
    EXPECT_GE(f.height() + frameHeight, zp::ui::twipsToPixelsY(3405, &f) - 1);
    // The grid fills the window above the buttons, which keep to the right.
    f.resize(800, 600);
    QTRY_COMPARE(f.width(), 800);
    // The client size plus the frame, in twips, is the size the layout rules are stated against.
    const double width = zp::ui::pixelsToTwipsX(800 + frameWidth, &f);
    const double height = zp::ui::pixelsToTwipsY(600 + frameHeight, &f);
    const QRect grid = f.mfgPreview->geometry();
    EXPECT_EQ(grid.topLeft(), QPoint(0, 0));
    // The grid spans the width minus 100 twips and the height minus 975 twips. The button frame
    // sits 6495 + 250 twips from the right edge and 100 twips below the grid's bottom.
    EXPECT_NEAR(grid.width(), zp::ui::twipsToPixelsX(width - 100, &f), 1);
    EXPECT_NEAR(grid.height(), zp::ui::twipsToPixelsY(height - 375 - 600, &f), 1);
    const QRect buttons = f.fraBotoes->geometry();
    EXPECT_NEAR(buttons.left(), zp::ui::twipsToPixelsX(width - 6495 - 250, &f), 1);
    EXPECT_NEAR(buttons.top(), zp::ui::twipsToPixelsY(height - 375 - 600 + 100, &f), 1);
}

// A target inside a folder that does not exist. The box carries the library's file-creation error
// and names the folder, the window stays open, and no workbook is made.
TEST_F(ExportXlsx, TargetInAMissingFolderIsReportedAndTheWindowStays) {
    auto printer = document();
    printer->L(QStringLiteral("a"), 20, 10);
    show(*printer);
    const QString path = target(QStringLiteral("falta/livro.xlsx"));
    exportTo(*printer, path, [&](ZVSPrintExportExcel &) { EXPECT_EQ(m_closed, 0); });
    const auto shown = messages();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown[0].text.startsWith(QStringLiteral("%1 - ").arg(int(LXW_ERROR_CREATING_XLSX_FILE))))
        << shown[0].text.toStdString();
    EXPECT_TRUE(shown[0].text.contains(QStringLiteral("falta"))) << shown[0].text.toStdString();
    EXPECT_EQ(shown[0].style, zp::ui::mb::Critical);
    EXPECT_FALSE(QFile::exists(path));
}

// A report whose amounts are printed as the program prints numbers (values
// in the regional form, texts of FDNum) and whose dates are dd-mm-yyyy texts:
// the grid shows the texts of the pages, and the workbook holds the amounts
// as numbers that add up to the printed totals, and the dates as dates.
TEST_F(ExportXlsxCells, ReportAmountsAddUpToThePrintedTotals) {
    using zp::Currency;
    // Twelve lines, each with a name at x=10, a date at x=40, a price drawn from a double at x=100
    // and a value drawn as FDNum text at x=140, filling columns A to D. The totals follow on the
    // thirteenth line.
    constexpr int Lines = 12;
    auto printer = document();
    Currency prices, values;
    std::vector<Currency> priceOf, valueOf;
    std::vector<QDate> dateOf;
    for (int i = 0; i < Lines; ++i) {
        const double y = 20 + 6 * i;
        const Currency price = Currency::fromRaw(qint64(12345600) * (i + 1) + 7500 * i + (i == 5 ? 355000000 : 0));
        const Currency value = Currency::fromRaw(qint64(98700) * (i * i + 1) + 1000 * 10 * i);
        // Dates 31 days apart from 5 January 2024, drawn left-aligned as dd-MM-yyyy text.
        const QDate when = QDate(2024, 1, 5).addDays(31 * i);
        printer->L(QStringLiteral("Artigo %1").arg(i), y, 10);
        printer->L(when.toString(QStringLiteral("dd-MM-yyyy")), y, 40);
        // The price goes in as a QVariant double, so its drawn text is whatever the printer makes
        // of the number; cPrinter::printedText is checked against the drawn texts after the
        // export.
        printer->r(QVariant(price.toDouble()), y, 100);
        printer->r(zp::Tessun::FDNum(value, 2).trimmed(), y, 140);
        // Running sums in Currency, kept with the per-line amounts for comparison after the
        // read-back.
        prices = prices + price;
        values = values + value;
        priceOf.push_back(price);
        valueOf.push_back(value);
        dateOf.push_back(when);
    }
    printer->L(QStringLiteral("Total"), 20 + 6 * Lines, 10);
    printer->r(QVariant(prices.toDouble()), 20 + 6 * Lines, 100);
    printer->r(zp::Tessun::FDNum(values, 2).trimmed(), 20 + 6 * Lines, 140);
    show(*printer);

    // The texts on the pages, as drawn.
    QStringList drawn;
    // Every text item of every page, as the engine laid them out.
    for (const zp::printing::Page &page : printer->previewWindow()->engine().pages())
        for (const zp::printing::PageItem &item : page.items)
            if (const auto *text = std::get_if<zp::printing::TextItem>(&item))
                drawn << text->text;
    const QString path = target(QStringLiteral("relatorio.xlsx"));
    QStringList shown;
    exportTo(*printer, path, [&](ZVSPrintExportExcel &f) {
        // The texts of the export window's grid cells, collected while the window is open.
        for (const zp::printing::GridCell &cell : f.grid().cells)
            shown << cell.text;
    });
    // Sorted, because the pages and the grid list their items in different orders; the grid must
    // show exactly the drawn texts.
    drawn.sort();
    shown.sort();
    EXPECT_EQ(shown, drawn);
    EXPECT_TRUE(drawn.contains(zp::cPrinter::printedText(QVariant(priceOf[5].toDouble()))));

    const Workbook book = readWorkbook(path);
    ASSERT_TRUE(book.ok) << book.reason.toStdString();
    // Each value read back exactly as the decimal the sheet holds.
    auto amount = [&](const QString &ref) {
        const auto *cell = book.cell(ref);
        EXPECT_NE(cell, nullptr) << ref.toStdString();
        if (!cell)
            return Currency();
        EXPECT_EQ(cell->type, QString()) << ref.toStdString() << " " << cell->value.toStdString();
        return zp::text::readCurrency(cell->value);
    };
    Currency priceSum, valueSum;
    for (int i = 0; i < Lines; ++i) {
        const QString row = QString::number(i + 1);
        SCOPED_TRACE(row.toStdString());
        EXPECT_EQ(amount(u'C' + row).raw(), priceOf[std::size_t(i)].raw());
        EXPECT_EQ(amount(u'D' + row).raw(), valueOf[std::size_t(i)].raw());
        // The decimals shown, and groups where the text had them.
        const bool grouped = zp::Tessun::FDNum(valueOf[std::size_t(i)], 2).contains(u',');
        EXPECT_EQ(book.styleOf(u'D' + row).formatCode, grouped ? QStringLiteral("#,##0.00") : QStringLiteral("0.00"));
        priceSum = priceSum + amount(u'C' + row);
        valueSum = valueSum + amount(u'D' + row);
        const auto *date = book.cell(u'B' + row);
        ASSERT_NE(date, nullptr);
        EXPECT_EQ(date->type, QString());
        // Dates must be serial numbers counted from 30 December 1899, with the dd-mm-yyyy format.
        EXPECT_EQ(date->value, QString::number(QDate(1899, 12, 30).daysTo(dateOf[std::size_t(i)])));
        EXPECT_EQ(book.styleOf(u'B' + row).formatCode, QStringLiteral("dd-mm-yyyy"));
    }
    const QString total = QString::number(Lines + 1);
    // The read-back lines add up exactly to the read-back totals, and the values also add up to
    // the sum computed before printing.
    EXPECT_EQ(priceSum.raw(), amount(u'C' + total).raw());
    EXPECT_EQ(valueSum.raw(), amount(u'D' + total).raw());
    EXPECT_EQ(valueSum.raw(), values.raw());
}

namespace {

// The item-log folder of this user under TMPDIR.
QString logFolder(const QString &tmp) { return tmp + QStringLiteral("/zpontivo-") + QString::number(::geteuid()); }

// The exact box text expected whenever the item log is unavailable.
const QString kNotAvailable = QStringLiteral("Os itens deste documento não estão disponíveis.");

} // namespace

// When the item log was refused (its folder squatted) the export says the
// document's items are not available and writes nothing: no empty workbook.
TEST_F(ExportXlsx, RefusedItemLogIsNotAnEmptyWorkbook) {
    // Three ways the log folder can be taken before the printer starts: a folder open to others, a
    // link to another folder, and a plain file. In each, the printer must go on without a log, and
    // the export must only show the critical box, open no dialog, and write nothing, neither in
    // the output folder nor through the link.
    const QString folder = logFolder(m_work.path());
    QTemporaryDir elsewhere;
    const struct {
        const char *what;
        std::function<bool()> squat;
    } cases[] = {
        {"a folder others can enter",
         [&] { return QDir().mkdir(folder) && QFile::setPermissions(folder, QFile::Permissions(0x7755)); }},
        {"a link in the folder's place", [&] { return QFile::link(elsewhere.path(), folder); }},
        {"a file in the folder's place",
         [&] {
             QFile file(folder);
             return file.open(QIODevice::WriteOnly);
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.squat());
        auto printer = document();
        printer->L(QStringLiteral("Cliente"), 20, 10);
        printer->r(QStringLiteral("1,234.50"), 20, 90);
        show(*printer);
        // An empty log path is how the printer shows that it went on without the log.
        EXPECT_EQ(printer->itemLogPath(), QString());
        m_script.clear();
        printer->ExportExcel();
        const auto shown = messages();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].text, kNotAvailable);
        EXPECT_EQ(shown[0].style, zp::ui::mb::Critical);
        EXPECT_EQ(m_script.count(ShownBox::Dialog), 0);
        EXPECT_TRUE(QDir(m_out.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
        EXPECT_TRUE(QDir(elsewhere.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
        printer->previewWindow()->close();
        // A real folder is removed with its contents. A link or a file is removed only as itself,
        // since removing recursively through the link would empty the other folder.
        if (QFileInfo(folder).isDir() && !QFileInfo(folder).isSymLink())
            QDir(folder).removeRecursively();
        else
            QFile::remove(folder);
    }
}

namespace {

// Collected Qt messages. This is a global because a QtMessageHandler is a plain function with
// nowhere else to keep them.
QStringList g_itemLogLines;
void keepMessage(QtMsgType, const QMessageLogContext &, const QString &text) { g_itemLogLines << text; }

} // namespace

// A record the item log cannot write is reported in the program's log; the
// document still prints whole, and its export says the items are not all
// there instead of writing a workbook that lacks some.
TEST_F(ExportXlsx, ItemLogWriteFailureIsReportedAndPrintingGoesOn) {
    // Faults apply to every path in this user's log folder.
    zp::fs::FaultPlan plan;
    plan.pathContains = logFolder(m_work.path());
    plan.failAfterBytes = 1; // the first record is cut after one byte
    g_itemLogLines.clear();
    // The previous handler is put back before any check, so later messages go where they did
    // before.
    const QtMessageHandler previous = qInstallMessageHandler(keepMessage);
    std::shared_ptr<cPrinter> printer;
    {
        zp::fs::ScopedFaults faults(plan);
        printer = document();
        // Each call still reports 0: a failing log must not stop printing.
        EXPECT_EQ(printer->L(QStringLiteral("Primeiro"), 20, 10), 0);
        EXPECT_EQ(printer->L(QStringLiteral("Segundo"), 30, 10), 0);
        EXPECT_EQ(printer->r(QStringLiteral("1,234.50"), 40, 90), 0);
    }
    qInstallMessageHandler(previous);
    EXPECT_GE(plan.hits, 1);
    // Exactly one report, not one per item after the failure.
    EXPECT_EQ(g_itemLogLines.filter(QStringLiteral("Item log: record not written")).size(), 1)
        << g_itemLogLines.join(u'\n').toStdString();
    show(*printer);
    QStringList drawn;
    // The first page holds all three texts, in the order drawn.
    for (const zp::printing::PageItem &item : printer->previewWindow()->engine().pages().at(0).items)
        if (const auto *text = std::get_if<zp::printing::TextItem>(&item))
            drawn << text->text;
    EXPECT_EQ(drawn, (QStringList{QStringLiteral("Primeiro"), QStringLiteral("Segundo"), QStringLiteral("1,234.50")}));
    // After a failed record the log is dropped, so the export says the items are not available
    // rather than writing a partial workbook.
    EXPECT_EQ(printer->itemLogPath(), QString());
    m_script.clear();
    printer->ExportExcel();
    const auto shown = messages();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, kNotAvailable);
    EXPECT_TRUE(QDir(m_out.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

namespace {

// Another user's swap of the workbook's temporary just before it is renamed:
// our file moved away, a link to the user's own file in its place.
class SwapTemporary : public zp::fs::Faults {
public:
    explicit SwapTemporary(QString victim) : m_victim(std::move(victim)) {}
    // Called just before from is moved onto the target. The temporary is renamed away with
    // ".levado" appended, and a link to m_victim is put under its name.
    void beforeReplace(const QString &from, const QString &) override {
        QFile::rename(from, from + QStringLiteral(".levado"));
        QFile::link(m_victim, from);
        ++hits;
    }
    // Counts the swaps, so the test knows the hook was reached.
    int hits = 0;

private:
    QString m_victim;
};

} // namespace

// A workbook write that fails part-way, at the sync or at the rename, or
// whose temporary another user swapped: the earlier file stays whole, the
// user's other file untouched, no temporary of ours is left, no work folder
// either, and the window says why and stays open.
TEST_F(ExportXlsx, FailedWorkbookWriteKeepsTheEarlierFile) {
    // A file in an unrelated folder that no failure may change; the swap's link points to it.
    QTemporaryDir victimDir;
    const QString precious = victimDir.filePath(QStringLiteral("precious.txt"));
    {
        QFile file(precious);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("meu");
    }
    const QString path = target(QStringLiteral("antigo.xlsx"));
    auto printer = document();
    // 200 items in five columns of 40 lines each: i%40 picks the line and i/40 the column.
    for (int i = 0; i < 200; ++i)
        printer->L(QStringLiteral("Linha %1 de um relatório").arg(i), 10 + (i % 40) * 6, 10 + (i / 40) * 30);
    show(*printer);
    struct Case {
        const char *what;
        qint64 failAfterBytes;
        bool syncFails, renameFails, swapped;
        // failAfterBytes is -1 in every case whose failure comes from another setting.
        bool noProc = false; // the library's name for the temporary leads nowhere
    } cases[] = {
        {"write fails part-way", 1000, false, false, false},
        {"sync fails", -1, true, false, false},
        {"rename fails", -1, false, true, false},
        {"temporary swapped for a link", -1, false, false, true},
        {"/proc not mounted", -1, false, false, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        {
            // The earlier file is rewritten before each case, so every case checks that the same
            // bytes survive.
            QFile old(path);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly | QIODevice::Truncate));
            old.write("conteúdo antigo");
        }
        zp::fs::FaultPlan plan;
        // In the /proc case the plan makes reads through /proc/self/fd/ fail, the path by which
        // the library's name for the temporary is reached. In every other case it targets the
        // hidden temporary ".antigo.xlsx." beside the target.
        plan.pathContains = c.noProc ? QStringLiteral("/proc/self/fd/") : QStringLiteral("/.antigo.xlsx.");
        plan.readFails = c.noProc;
        plan.failAfterBytes = c.failAfterBytes;
        plan.syncFails = c.syncFails;
        plan.renameFails = c.renameFails;
        SwapTemporary swap(precious);
        // Exactly one source of faults is installed. The optional lets the choice be made at run
        // time and ended with reset() before the checks.
        std::optional<zp::fs::ScopedFaults> faults;
        if (c.swapped)
            faults.emplace(swap);
        else
            faults.emplace(plan);
        m_script.clear();
        exportTo(*printer, path, [&](ZVSPrintExportExcel &) { EXPECT_EQ(m_closed, 0); });
        faults.reset();
        // At least one hit, so the case really reached its fault.
        EXPECT_GE(plan.hits + swap.hits, 1);
        const auto shown = messages();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_TRUE(shown[0].text.startsWith(QStringLiteral("%1 - ").arg(int(LXW_ERROR_CREATING_XLSX_FILE))))
            << shown[0].text.toStdString();
        EXPECT_EQ(shown[0].style, zp::ui::mb::Critical);
        if (c.noProc) {
            EXPECT_TRUE(shown[0].text.contains(QStringLiteral("/proc must be mounted"))) << shown[0].text.toStdString();
        }
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::ReadOnly));
        EXPECT_EQ(old.readAll(), QByteArray("conteúdo antigo"));
        QFile mine(precious);
        ASSERT_TRUE(mine.open(QIODevice::ReadOnly));
        EXPECT_EQ(mine.readAll(), QByteArray("meu"));
        // The entries left beside the target, hidden and system ones included, apart from the
        // target itself.
        QStringList left =
            QDir(m_out.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        left.removeAll(QStringLiteral("antigo.xlsx"));
        // The swap leaves the link and our renamed file; both are removed so the next case starts
        // with only the target.
        if (c.swapped) {
            // Only what the other user left: the link and our file they moved.
            EXPECT_EQ(left.size(), 2) << left.join(u' ').toStdString();
            for (const QString &name : left)
                QFile::remove(m_out.filePath(name));
        } else {
            EXPECT_TRUE(left.isEmpty()) << left.join(u' ').toStdString();
        }
        // No work folder named zpontivo-xlsx-* may remain in TMPDIR after a failure.
        EXPECT_TRUE(QDir(m_work.path()).entryList({QStringLiteral("zpontivo-xlsx-*")}, QDir::AllEntries).isEmpty());
    }
    // The same export without faults replaces the earlier file.
    m_script.clear();
    // Without faults, the same export replaces the earlier file, which then reads back as a
    // workbook, again leaving no work folder.
    exportTo(*printer, path);
    EXPECT_TRUE(readWorkbook(path).ok);
    EXPECT_TRUE(QDir(m_work.path()).entryList({QStringLiteral("zpontivo-xlsx-*")}, QDir::AllEntries).isEmpty());
}

// A log of 20,000 texts each at its own x and y opens as a grid of 20,000
// columns and rows without holding a cell for each position; the sheet's
// column limit then refuses the export with the library's error, and nothing
// is written.
TEST_F(ExportXlsx, SparseGridOfTwentyThousandPositions) {
    // The log is written directly, without a printer. Item i sits at x and y of 1 + 0.01·i on page
    // 1, so each item lands in its own column and row: the diagonal of a 20,000 by 20,000 grid.
    constexpr int Count = 20000;
    const QString log = m_work.filePath(QStringLiteral("largo.dat"));
    {
        QFile file(log);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        for (int i = 0; i < Count; ++i) {
            zp::printing::PrintedItem item;
            item.PosX = 1.0f + float(i) * 0.01f;
            item.PosY = 1.0f + float(i) * 0.01f;
            item.PageNo = 1;
            item.Content = QString::number(i);
            // The key is built from the page and x by itemlog::itemKey.
            item.ItemKey = zp::printing::itemlog::itemKey(item.PageNo, item.PosX);
            item.TextAlign = 2;
            file.write(zp::printing::itemlog::encode(item));
        }
    }
    const QString path = target(QStringLiteral("largo.xlsx"));
    // The form is used on its own, without a preview; ShowExportExcel loads it from the log file.
    ZVSPrintExportExcel form;
    m_script.onDialog([&](QDialog &d) {
        EXPECT_EQ(&d, &form);
        // The grid claims 20,000 columns and rows but holds only the 20,000 cells given. The last
        // cell holds the last item's text, a cell off the diagonal has no data, and the last
        // header equals columnLetters(Count), counting from 1.
        const QAbstractItemModel *grid = form.mfgPreview->model();
        EXPECT_EQ(grid->columnCount(), Count);
        EXPECT_EQ(grid->rowCount(), Count);
        EXPECT_EQ(form.grid().cells.size(), std::size_t(Count));
        EXPECT_EQ(grid->data(grid->index(Count - 1, Count - 1)).toString(), QString::number(Count - 1));
        EXPECT_FALSE(grid->data(grid->index(Count - 1, 0)).isValid());
        EXPECT_EQ(grid->headerData(Count - 1, Qt::Horizontal).toString(), zp::printing::columnLetters(Count));
        // exportTo must fail, since a sheet has fewer than 20,000 columns, and the box must carry
        // libxlsxwriter's out-of-range error. The handler then rejects the form.
        EXPECT_FALSE(form.exportTo(path));
        return int(QDialog::Rejected);
    });
    form.ShowExportExcel(log);
    const auto shown = messages();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown[0].text.startsWith(QStringLiteral("%1 - ").arg(int(LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE))))
        << shown[0].text.toStdString();
    EXPECT_TRUE(QDir(m_out.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

// The numbers of a workbook (values, widths) with a dot whatever the C
// library's LC_NUMERIC, the amounts adding up to their total; the user's own
// forms stay in force around the writer and while its progress is shown.
TEST(ExportXlsxLocale, NumbersReadBackUnderEveryLocale) {
    // For each locale, printf("%.1f", 0.5) shows which decimal mark the C library uses. It is
    // checked before the write, during progress and after, so the writer must leave the thread's
    // locale as it found it.
    struct Case {
        const char *locale;
        const char *printedHalf; // printf("%.1f", 0.5) under the locale
    };
    const Case cases[] = {{"C", "0.5"}, {"pt_PT.UTF-8", "0,5"}, {"en_GB.UTF-8", "0.5"}};
    const double amounts[] = {1234.56, 0.1, 98765.43, 7.05};
    QMap<int, double> firstWidths;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.locale);
        ASSERT_TRUE(zp::test::localeInstalled(c.locale));
        // LocaleScope switches the locale for this case, and active() confirms the switch took
        // effect.
        const zp::test::LocaleScope scope(c.locale);
        ASSERT_TRUE(scope.active());
        const auto printedHalf = [] {
            char text[16];
            std::snprintf(text, sizeof text, "%.1f", 0.5);
            return std::string(text);
        };
        ASSERT_EQ(printedHalf(), c.printedHalf);

        zp::printing::GridLayout grid;
        grid.columns = 2;
        double total = 0;
        // The default QLocale writes the amount texts with group separators removed, so 1234.56
        // becomes "1234,56" where its decimal point is a comma.
        const QLocale shown;
        for (const double amount : amounts) {
            // Each amount adds two cells, so cells.size()/2 + 1 numbers the rows 1 to 4; the
            // total, alone in column B, is row 5.
            const int row = int(grid.cells.size() / 2) + 1;
            grid.cells.push_back({row, 1, QStringLiteral("Artigo de teste número %1").arg(row), QStringLiteral("Arial"),
                                  10, false, false, false, zp::printing::gridalign::Left});
            grid.cells.push_back({row, 2, shown.toString(amount, 'f', 2).remove(shown.groupSeparator()),
                                  QStringLiteral("Arial"), 10, false, false, false, zp::printing::gridalign::Right});
            total += amount;
        }
        // The four amounts add up to 1234.56 + 0.1 + 98765.43 + 7.05 = 100007.14, which becomes
        // the total row's text.
        const int totalRow = int(grid.cells.size() / 2) + 1;
        grid.cells.push_back({totalRow, 2, shown.toString(total, 'f', 2).remove(shown.groupSeparator()),
                              QStringLiteral("Arial"), 10, true, false, false, zp::printing::gridalign::Right});
        grid.rows = totalRow;

        QTemporaryDir out;
        ASSERT_TRUE(out.isValid());
        const QString path = out.filePath(QStringLiteral("numeros.xlsx"));
        std::vector<std::string> printedDuringProgress;
        zp::printing::WorkbookError error;
        // The progress callback records what printf makes of 0.5 each time it is called.
        ASSERT_TRUE(zp::printing::writeWorkbook(
            path, grid, [&](qint64) { printedDuringProgress.push_back(printedHalf()); }, &error))
            << error.description.toStdString();
        EXPECT_EQ(printedHalf(), c.printedHalf) << "the thread's locale after the writer";
        ASSERT_FALSE(printedDuringProgress.empty());
        for (const std::string &p : printedDuringProgress)
            EXPECT_EQ(p, c.printedHalf) << "the thread's locale while the progress is shown";

        const Workbook book = readWorkbook(path);
        ASSERT_TRUE(book.ok) << book.reason.toStdString();
        // A number as stored in the sheet: an optional minus, digits, a dot with decimals, and an
        // optional exponent. A comma never matches.
        const QRegularExpression plainNumber(QStringLiteral("^-?[0-9]+(\\.[0-9]+)?(E[-+]?[0-9]+)?$"));
        double sum = 0;
        for (int row = 1; row <= totalRow; ++row) {
            const auto *cell = book.cell(QStringLiteral("B%1").arg(row));
            ASSERT_NE(cell, nullptr) << row;
            EXPECT_EQ(cell->type, QString()) << row;
            EXPECT_TRUE(plainNumber.match(cell->value).hasMatch()) << cell->value.toStdString();
            bool ok = false;
            const double value = cell->value.toDouble(&ok);
            EXPECT_TRUE(ok) << cell->value.toStdString();
            // Each amount must match its source exactly, and the total must equal the read-back
            // sum within 1e-9.
            if (row < totalRow) {
                EXPECT_DOUBLE_EQ(value, amounts[row - 1]) << row;
                sum += value;
            } else {
                EXPECT_NEAR(value, sum, 1e-9);
            }
        }
        // The widths as the sheet keeps them: fractions of a character, the
        // same under every locale.
        ASSERT_EQ(book.widths.size(), 2);
        // Each width must be above one character and not a whole number, which shows its decimals
        // were written and read back. The map must also equal the first locale's.
        for (auto it = book.widths.cbegin(); it != book.widths.cend(); ++it) {
            EXPECT_GT(it.value(), 1.0) << it.key();
            EXPECT_NE(it.value(), std::floor(it.value())) << it.key();
        }
        if (firstWidths.isEmpty())
            firstWidths = book.widths;
        else
            EXPECT_EQ(book.widths, firstWidths);

        // An outside reader: openpyxl refuses a number cell written with a comma.
        QProcess reader;
        // openpyxl prints the repr of each value in column B, then each column's key and width:
        // five values and two widths, so totalRow + 2 lines.
        reader.start(QStringLiteral("/usr/bin/python3"),
                     {QStringLiteral("-c"),
                      QStringLiteral("import sys, openpyxl\n"
                                     "sheet = openpyxl.load_workbook(sys.argv[1]).active\n"
                                     "for row in sheet.iter_rows(min_col=2, max_col=2, values_only=True):\n"
                                     "    print(repr(row[0]))\n"
                                     "for key, dim in sorted(sheet.column_dimensions.items()):\n"
                                     "    print(key, repr(dim.width))\n"),
                      path});
        // A minute for python3 to start and read the file. A missing openpyxl shows up in the exit
        // code and stderr.
        ASSERT_TRUE(reader.waitForFinished(60000)) << "openpyxl (python3-openpyxl) did not answer";
        ASSERT_EQ(reader.exitCode(), 0) << reader.readAllStandardError().toStdString();
        // Blank lines are skipped so the line count holds only printed values and widths.
        const QStringList lines = QString::fromUtf8(reader.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        ASSERT_EQ(lines.size(), totalRow + 2) << lines.join(u'|').toStdString();
        double openpyxlSum = 0;
        for (int row = 1; row <= totalRow; ++row) {
            bool ok = false;
            const double value = lines[row - 1].toDouble(&ok);
            ASSERT_TRUE(ok) << lines[row - 1].toStdString();
            if (row < totalRow) {
                EXPECT_DOUBLE_EQ(value, amounts[row - 1]) << row;
                openpyxlSum += value;
            } else {
                EXPECT_NEAR(value, openpyxlSum, 1e-9);
            }
        }
        // The width lines read "key width"; the part after the first blank must parse as a number
        // above 1.
        for (int i = totalRow; i < lines.size(); ++i) {
            bool ok = false;
            EXPECT_GT(lines[i].section(u' ', 1).toDouble(&ok), 1.0) << lines[i].toStdString();
            EXPECT_TRUE(ok) << lines[i].toStdString();
        }
    }
}
