// The spreadsheet export of a document built by cPrinter, read back from the
// workbook: cell values and formats by alignment, fonts, widths, 30 columns,
// the window itself (also after its printer was dropped), a cancelled save
// dialog and a write the library refuses over an earlier file.

#include "platform/ui/dialogs.h"
#include "platform/ui/twips.h"
#include "printing/ZVSPrint.h"
#include "printing/cPrinter.h"
#include "printing/preview/ZVSPrintExportExcel.h"
#include "printing/support/xlsxreadback.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFrame>
#include <QHeaderView>
#include <QLocale>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <xlsxwriter.h>

using zp::cPrinter;
using zp::ZVSPrintExportExcel;
using zp::printing::testing::readWorkbook;
using zp::printing::testing::Workbook;
using zp::ui::DialogScript;
using zp::ui::ShownBox;

namespace {

class ExportXlsx : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_work.isValid());
        ASSERT_TRUE(m_out.isValid());
        m_oldTmp = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(m_work.path()));
    }
    void TearDown() override {
        for (const QPointer<zp::ZVSPrint> &preview : m_previews)
            if (preview)
                preview->close();
        qputenv("TMPDIR", m_oldTmp);
    }

    // A document in its own preview, without page stamps.
    std::shared_ptr<cPrinter> document() {
        auto printer = std::make_shared<cPrinter>();
        printer->setPrintPageNumbers(false);
        EXPECT_EQ(printer->Init(nullptr, QStringLiteral("Doc"), 0, QStringLiteral("S")), 0);
        return printer;
    }
    // Shows the preview, as the window's spreadsheet button needs it.
    void show(cPrinter &printer) {
        printer.Show(false);
        m_previews.append(printer.previewWindow());
        EXPECT_TRUE(printer.previewWindow() && printer.previewWindow()->isVisible());
    }

    // ExportExcel with the save dialog answered by path ("" cancels it);
    // inspect runs in the window after the export button was clicked.
    void exportTo(cPrinter &printer, const QString &path,
                  const std::function<void(ZVSPrintExportExcel &)> &inspect = {}) {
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
        printer.ExportExcel();
        EXPECT_EQ(ZVSPrintExportExcel::current(), nullptr);
    }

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
    int m_closed = 0;
};

class ExportXlsxCells : public ExportXlsx {};

} // namespace

// Also run under LANG=pt_PT.UTF-8 (a test entry of its own): the same cells.
TEST_F(ExportXlsxCells, ValueTypeAndFormatByAlignment) {
    if (qgetenv("LANG").startsWith("pt_PT")) {
        EXPECT_EQ(QLocale::system().name(), QStringLiteral("pt_PT"));
    }
    enum Box { Left, Right, Centre };
    struct Case {
        const char *what;
        Box box;
        const char *text;
        const char *type; // "s" string, "" number
        QString value;
        const char *format; // custom number format
        const char *horizontal;
        bool wrap;
    };
    const QString date = QString::number(QDate(1899, 12, 30).daysTo(QDate(2024, 1, 5)));
    const Case cases[] = {
        {"right number", Right, "1234", "", "1234", "", "right", false},
        {"left number stays text", Left, "1234", "s", "1234", "", "left", false},
        {"centred number stays text", Centre, "-12.5", "s", "-12.5", "", "center", false},
        {"groups and decimals", Right, "1,234.50", "", "1234.5", "", "right", false},
        {"negative groups", Right, "-1,234", "", "-1234", "", "right", false},
        {"comma decimals are text", Right, "12,5", "s", "12,5", "", "right", false},
        {"comma decimals left", Left, "12,5", "s", "12,5", "", "left", false},
        {"bad groups are text", Right, "1,23", "s", "1,23", "", "right", false},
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
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString ref = QStringLiteral("A%1").arg(row++);
        const auto *cell = book.cell(ref);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->type, QString::fromLatin1(c.type));
        EXPECT_FALSE(cell->formula);
        if (cell->type.isEmpty())
            EXPECT_DOUBLE_EQ(cell->value.toDouble(), c.value.toDouble());
        else
            EXPECT_EQ(cell->value, c.value);
        EXPECT_EQ(book.styleOf(ref).formatCode, QString::fromLatin1(c.format));
        EXPECT_EQ(book.styleOf(ref).horizontal, QString::fromLatin1(c.horizontal));
        EXPECT_EQ(book.styleOf(ref).wrap, c.wrap);
    }
    // One format per combination: left, right, centred, left date, left wrapped, and the default.
    EXPECT_EQ(book.styles.size(), 6u);
}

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
    printer->r(QStringLiteral("7"), 30, 5);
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
    EXPECT_GT(book.widths.value(3), 3 * book.widths.value(4));
    EXPECT_GT(book.widths.value(3), 20);
}

TEST_F(ExportXlsx, WindowWorksAfterTheCallerDroppedItsPrinter) {
    QPointer<zp::ZVSPrint> preview;
    {
        auto printer = std::make_shared<cPrinter>();
        printer->setPrintPageNumbers(false);
        ASSERT_EQ(printer->Init(nullptr, QStringLiteral("Livre"), 0, QStringLiteral("S")), 0);
        printer->L(QStringLiteral("Cliente"), 20, 10);
        printer->r(QStringLiteral("1,234.50"), 20, 90);
        printer->L(QStringLiteral("Total"), 30, 10);
        printer->Show(false);
        preview = printer->previewWindow();
    }
    ASSERT_TRUE(preview);
    ASSERT_TRUE(preview->CPrint);
    const QString path = target(QStringLiteral("livre.xlsx"));
    exportTo(*preview->CPrint, path, [&](ZVSPrintExportExcel &f) {
        EXPECT_EQ(f.windowTitle(), QStringLiteral("Exportação para Excel"));
        EXPECT_TRUE(f.windowState() & Qt::WindowMaximized);
        EXPECT_FALSE(f.windowFlags() & Qt::WindowMinimizeButtonHint);
        EXPECT_EQ(f.parentWidget(), preview.data());
        // Two columns, two rows; header sections A, B and 1, 2.
        QTableWidget *grid = f.mfgPreview;
        EXPECT_EQ(grid->objectName(), QStringLiteral("mfgPreview"));
        ASSERT_EQ(grid->columnCount(), 2);
        ASSERT_EQ(grid->rowCount(), 2);
        EXPECT_EQ(grid->horizontalHeaderItem(0)->text(), QStringLiteral("A"));
        EXPECT_EQ(grid->horizontalHeaderItem(1)->text(), QStringLiteral("B"));
        EXPECT_EQ(grid->verticalHeaderItem(1)->text(), QStringLiteral("2"));
        ASSERT_NE(grid->item(0, 0), nullptr);
        EXPECT_EQ(grid->item(0, 0)->text(), QStringLiteral("Cliente"));
        ASSERT_NE(grid->item(0, 1), nullptr);
        EXPECT_EQ(grid->item(0, 1)->text(), QStringLiteral("1,234.50"));
        EXPECT_EQ(grid->item(0, 1)->textAlignment(), int(Qt::AlignRight | Qt::AlignVCenter));
        EXPECT_EQ(grid->item(1, 1), nullptr);
        EXPECT_NE(f.findChild<QFrame *>(QStringLiteral("fraBotoes")), nullptr);
        EXPECT_TRUE(f.pgbProgress->isHidden());
        EXPECT_EQ(f.pgbProgress->value(), f.pgbProgress->maximum());
        EXPECT_EQ(f.result(), int(QDialog::Accepted));
        EXPECT_EQ(m_closed, 1);
    });
    const auto shown = messages();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, QStringLiteral("Exportação Terminada!"));
    EXPECT_EQ(shown[0].style, zp::ui::mb::Information);
    const Workbook book = readWorkbook(path);
    ASSERT_TRUE(book.ok) << book.reason.toStdString();
    EXPECT_EQ(book.cell(QStringLiteral("A1"))->value, QStringLiteral("Cliente"));
    EXPECT_DOUBLE_EQ(book.cell(QStringLiteral("B1"))->value.toDouble(), 1234.5);
    EXPECT_EQ(book.cell(QStringLiteral("A2"))->value, QStringLiteral("Total"));
    preview->close();
}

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

TEST_F(ExportXlsx, RefusedWriteKeepsTheEarlierFile) {
    const QString path = target(QStringLiteral("antigo.xlsx"));
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("conteúdo antigo");
    }
    auto printer = document();
    printer->L(QStringLiteral("curto"), 20, 10);
    printer->L(QString(40000, QLatin1Char('x')), 30, 10);
    show(*printer);
    exportTo(*printer, path, [&](ZVSPrintExportExcel &f) {
        EXPECT_EQ(m_closed, 0);
        EXPECT_FALSE(f.pgbProgress->isHidden());
        EXPECT_LT(f.pgbProgress->value(), f.pgbProgress->maximum());
    });
    const auto shown = messages();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, QStringLiteral("%1 - %2")
                                 .arg(int(LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED))
                                 .arg(QString::fromUtf8(lxw_strerror(LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED))));
    EXPECT_EQ(shown[0].style, zp::ui::mb::Critical);
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("conteúdo antigo"));
    EXPECT_EQ(QDir(m_out.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("antigo.xlsx")});

    // The next opening is a fresh window: its bar hidden again.
    m_script.clear();
    exportTo(*printer, QString(), [&](ZVSPrintExportExcel &f) { EXPECT_TRUE(f.pgbProgress->isHidden()); });
}

TEST(ExportXlsxWindow, ResizeRuleInTwips) {
    ZVSPrintExportExcel f;
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    const int frameWidth = f.frameGeometry().width() - f.width();
    const int frameHeight = f.frameGeometry().height() - f.height();
    // Never under 6810 x 3405 twips, frame included.
    f.resize(50, 50);
    QTRY_VERIFY(f.width() + frameWidth >= zp::ui::twipsToPixelsX(6810, &f) - 1);
    EXPECT_GE(f.height() + frameHeight, zp::ui::twipsToPixelsY(3405, &f) - 1);
    // The grid fills the window above the buttons, which keep to the right.
    f.resize(800, 600);
    QTRY_COMPARE(f.width(), 800);
    const double width = zp::ui::pixelsToTwipsX(800 + frameWidth, &f);
    const double height = zp::ui::pixelsToTwipsY(600 + frameHeight, &f);
    const QRect grid = f.mfgPreview->geometry();
    EXPECT_EQ(grid.topLeft(), QPoint(0, 0));
    EXPECT_NEAR(grid.width(), zp::ui::twipsToPixelsX(width - 100, &f), 1);
    EXPECT_NEAR(grid.height(), zp::ui::twipsToPixelsY(height - 375 - 600, &f), 1);
    const QRect buttons = f.fraBotoes->geometry();
    EXPECT_NEAR(buttons.left(), zp::ui::twipsToPixelsX(width - 6495 - 250, &f), 1);
    EXPECT_NEAR(buttons.top(), zp::ui::twipsToPixelsY(height - 375 - 600 + 100, &f), 1);
}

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
