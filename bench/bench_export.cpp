// Spreadsheet export and preview speed on a 50-page document built through
// cPrinter (texts, right-aligned numbers, dates):
// - the export grid written to .xlsx, in cells per second, against the same
//   cells and types written through libxlsxwriter in a bare loop, and that
//   loop again through the export's durable save file (the disk's waits);
// - the grid layout from the item log alone;
// - preview page switches (next page, view repainted) per second, against
//   rendering that page at the view's size into a QImage; also the switch
//   with only the page area repainted.

#include "benchsupport.h"

#include "platform/core/events.h"
#include "platform/fs/files.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/fonts.h"
#include "printing/ZVSPrint.h"
#include "printing/cPrinter.h"
#include "printing/engine/pageview.h"
#include "printing/engine/renderpage.h"
#include "printing/preview/ZVSPrintExportExcel.h"
#include "printing/preview/exportgrid.h"
#include "printing/preview/workbookwriter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QWindow>
#include <memory>
#include <optional>
#include <xlsxwriter.h>

namespace {

using namespace zp;

constexpr int Pages = 50;
constexpr int LinesPerPage = 35;

struct Fixture {
    QTemporaryDir work;
    std::shared_ptr<cPrinter> printer;
    QString logPath;
    printing::GridLayout grid;
    std::unique_ptr<ZVSPrintExportExcel> form;
    qint64 cellsWithItems = 0;
};

Fixture *fixture = nullptr;

void buildDocument(Fixture &f) {
    qputenv("TMPDIR", QFile::encodeName(f.work.path()));
    f.printer = std::make_shared<cPrinter>();
    f.printer->Init(nullptr, QStringLiteral("Encomendas"), 0, QStringLiteral("S"));
    int n = 0;
    for (int page = 1; page <= Pages; ++page) {
        if (page > 1)
            f.printer->PNP();
        f.printer->L(QStringLiteral("Relatório de encomendas"), 12, 10);
        for (int line = 0; line < LinesPerPage; ++line, ++n) {
            const double y = 22 + 6.5 * line;
            f.printer->L(QStringLiteral("Artigo %1 — fornecedor %2").arg(n).arg(n % 17), y, 10);
            f.printer->L(QDate(2024, 1, 1).addDays(n % 365).toString(QStringLiteral("dd-MM-yyyy")), y, 95);
            f.printer->r(QString::number(n % 250), y, 140);
            f.printer->r(printing::gridText(QVariant(1234.5 + n * 17.25)), y, 180);
        }
    }
    f.logPath = f.printer->itemLogPath();
    f.printer->Show(false);
    // The preview paints once its window is exposed.
    if (ZVSPrint *preview = f.printer->previewWindow()) {
        QElapsedTimer waited;
        waited.start();
        while (!(preview->windowHandle() && preview->windowHandle()->isExposed()) && waited.elapsed() < 5000)
            ui::letEventsRun();
    }
    f.grid = printing::layoutItemLog(f.logPath);
    f.cellsWithItems = qint64(f.grid.cells.size());
    // The window as the preview's button opens it, left loaded for the runs.
    f.form = std::make_unique<ZVSPrintExportExcel>();
    ui::DialogScript script;
    script.onDialog([](QDialog &) { return int(QDialog::Rejected); });
    f.form->ShowExportExcel(f.logPath);
}

void BM_ExportXlsx(benchmark::State &state) {
    const QString path = fixture->work.filePath(QStringLiteral("grelha.xlsx"));
    for (auto _ : state) {
        if (!fixture->form->exportTo(path))
            state.SkipWithError("export failed");
    }
    state.counters["cells/s"] =
        benchmark::Counter(double(fixture->cellsWithItems) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["cells"] = double(fixture->cellsWithItems);
}

// The same cells and types, one format for dates, nothing else; with
// durable set, written through the same save file as the export (synced,
// renamed into place, the folder synced), so the disk's waits show apart.
void writeBare(benchmark::State &state, bool durable) {
    struct Cell {
        lxw_row_t row;
        lxw_col_t col;
        printing::CellValue value;
        QByteArray utf8;
    };
    std::vector<Cell> cells;
    for (const printing::GridCell &g : fixture->grid.cells) {
        Cell cell{lxw_row_t(g.row - 1), lxw_col_t(g.column - 1), printing::ToCellValue(g.text, g.align), {}};
        cell.utf8 = cell.value.text.toUtf8();
        cells.push_back(std::move(cell));
    }
    const QString target = fixture->work.filePath(QStringLiteral("bare.xlsx"));
    for (auto _ : state) {
        std::optional<fs::SaveFile> out;
        if (durable && !out.emplace(target).open(QIODevice::WriteOnly))
            state.SkipWithError("no save file");
        const QByteArray path = QFile::encodeName(out ? out->writerName() : target);
        lxw_workbook *workbook = workbook_new(path.constData());
        lxw_worksheet *sheet = workbook_add_worksheet(workbook, nullptr);
        lxw_format *date = workbook_add_format(workbook);
        format_set_num_format(date, "dd-mm-yyyy");
        for (const Cell &c : cells) {
            switch (c.value.kind) {
            case printing::CellValue::Number:
                worksheet_write_number(sheet, c.row, c.col, c.value.number, nullptr);
                break;
            case printing::CellValue::Date: {
                lxw_datetime when = {c.value.date.year(), c.value.date.month(), c.value.date.day(), 0, 0, 0};
                worksheet_write_datetime(sheet, c.row, c.col, &when, date);
                break;
            }
            case printing::CellValue::Text:
                worksheet_write_string(sheet, c.row, c.col, c.utf8.constData(), nullptr);
                break;
            }
        }
        if (workbook_close(workbook) != LXW_NO_ERROR || (out && !(out->adoptWritten() && out->commit())))
            state.SkipWithError("bare write failed");
    }
    state.counters["cells/s"] =
        benchmark::Counter(double(cells.size()) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["cells"] = double(cells.size());
}

void BM_ExportXlsx_bare(benchmark::State &state) { writeBare(state, false); }
void BM_ExportXlsx_bareDurable(benchmark::State &state) { writeBare(state, true); }

void BM_GridLayoutFromItemLog(benchmark::State &state) {
    qint64 cells = 0;
    for (auto _ : state) {
        const printing::GridLayout grid = printing::layoutItemLog(fixture->logPath);
        cells = qint64(grid.rows) * grid.columns;
        benchmark::DoNotOptimize(grid.cells.data());
    }
    state.counters["grid cells"] = double(cells);
    state.counters["pages/s"] =
        benchmark::Counter(double(Pages) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_PreviewPageSwitch(benchmark::State &state) {
    ZVSPrint *preview = fixture->printer->previewWindow();
    if (!preview || !preview->isVisible()) {
        state.SkipWithError("no preview shown");
        return;
    }
    printing::DisplayListEngine &engine = preview->engine();
    for (auto _ : state) {
        if (engine.previewPage() == engine.pageCount())
            preview->cmdFirst->click();
        else
            preview->cmdNext->click();
        // The window paints what the switch made dirty: the page area and
        // the page frame, as it would on screen.
        QCoreApplication::sendPostedEvents(preview, QEvent::UpdateRequest);
    }
    state.counters["pages/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// The same switch with the whole view repainted, its scroll bars included.
void BM_PreviewPageSwitchWholeView(benchmark::State &state) {
    ZVSPrint *preview = fixture->printer->previewWindow();
    if (!preview || !preview->isVisible()) {
        state.SkipWithError("no preview shown");
        return;
    }
    printing::DisplayListEngine &engine = preview->engine();
    int page = engine.previewPage();
    for (auto _ : state) {
        page = page % engine.pageCount() + 1;
        engine.setPreviewPage(page);
        preview->VP()->repaint();
    }
    state.counters["pages/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// The next page drawn at the view's scale into an image of the page's size.
void BM_PreviewPageSwitch_bare(benchmark::State &state) {
    ZVSPrint *preview = fixture->printer->previewWindow();
    if (!preview) {
        state.SkipWithError("no preview");
        return;
    }
    printing::DisplayListEngine &engine = preview->engine();
    const double scale = preview->VP()->scale();
    int page = engine.previewPage();
    for (auto _ : state) {
        page = page % engine.pageCount() + 1;
        const printing::Page &shown = engine.pages()[std::size_t(page - 1)];
        QImage image(qCeil(engine.pageWidth() * scale), qCeil(engine.pageHeight() * scale),
                     QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.scale(scale, scale);
        printing::renderPage(painter, shown);
    }
    state.counters["pages/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(BM_ExportXlsx)->Name("ExportXlsx/50")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportXlsx_bare)->Name("ExportXlsx_bare/50")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportXlsx_bareDurable)->Name("ExportXlsx_bare_durable/50")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GridLayoutFromItemLog)->Name("GridLayoutFromItemLog/50")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PreviewPageSwitch)->Name("PreviewPageSwitch/50")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PreviewPageSwitchWholeView)->Name("PreviewPageSwitchWholeView/50")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PreviewPageSwitch_bare)->Name("PreviewPageSwitch_bare/50")->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    zp::ui::installFontSubstitutes();
    Fixture f;
    fixture = &f;
    buildDocument(f);
    const int result = zp::bench::runBenchmarks(argc, argv);
    if (ZVSPrint *preview = f.printer->previewWindow())
        preview->close();
    f.form.reset();
    f.printer.reset();
    fixture = nullptr;
    return result;
}
