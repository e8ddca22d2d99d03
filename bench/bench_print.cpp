// Print engine throughput: a text document of 200 pages laid out through the
// engine (paragraphs, page breaks, a page-started handler printing a header)
// and written to PDF, in pages per second; the same text printed by a bare
// QTextDocument::print to QPdfWriter (same page, margins and font) as the
// comparison point. Bytes per page at 200 and 1,000 pages show that pages
// keep text and positions only.

#include "platform/ui/fonts.h"
#include "printing/engine/displaylistengine.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTextOption>
#include <optional>

#include <benchmark/benchmark.h>

namespace {

using namespace zp::printing;

const QStringList kWords = {
    QStringLiteral("encomenda"), QStringLiteral("fornecedor"), QStringLiteral("quantidade"), QStringLiteral("produto"),
    QStringLiteral("entidade"),  QStringLiteral("mensagem"),   QStringLiteral("cliente"),    QStringLiteral("de"),
    QStringLiteral("a"),         QStringLiteral("o"),          QStringLiteral("documento"),  QStringLiteral("rede"),
    QStringLiteral("ficheiro"),  QStringLiteral("data"),       QStringLiteral("número"),     QStringLiteral("página")};

// The same paragraphs every run (a fixed recurrence picks the words).
QString paragraphText(int index) {
    QStringList words;
    unsigned state = 2166136261u ^ unsigned(index);
    const int count = 40 + index % 60;
    for (int i = 0; i < count; ++i) {
        state = state * 16777619u + 12345u;
        words << kWords[int((state >> 8) % unsigned(kWords.size()))];
    }
    return words.join(QLatin1Char(' ')) + QLatin1Char('.');
}

struct Header : PrintEngineObserver {
    void pageStarted(PrintEngine &e) override {
        e.textBox(QStringLiteral("Relatório de encomendas — página %1").arg(e.currentPage()), e.marginLeft(), 700,
                  e.pageWidth() - e.marginLeft() - e.marginRight(), 300, false);
    }
};

constexpr double Margin = 1440; // one inch all round
const QString kFont = QStringLiteral("Times New Roman");
constexpr double kPoints = 10;

// Lays out paragraphs until the document has `pages` pages; returns how many were used.
int buildDocument(DisplayListEngine &e, int pages) {
    Header header;
    std::optional<EngineObservation> watchHeader;
    watchHeader.emplace(e, header);
    e.setPaperSize(paper::A4);
    e.setMarginLeft(Margin);
    e.setMarginRight(Margin);
    e.setMarginTop(Margin);
    e.setMarginBottom(Margin);
    e.setFontName(kFont);
    e.setFontSize(kPoints);
    e.setTextAlign(align::JustTop);
    e.startDoc();
    int used = 0;
    while (e.pageCount() <= pages) {
        e.paragraph(paragraphText(used++));
        if (e.pageCount() == pages && e.currentY() > e.pageHeight() - Margin - 600)
            break;
    }
    e.endDoc();
    watchHeader.reset();
    return used;
}

void BM_EngineLayoutToPdf(benchmark::State &state) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("engine.pdf"));
    int pages = 0;
    qint64 bytes = 0;
    for (auto _ : state) {
        DisplayListEngine engine;
        buildDocument(engine, int(state.range(0)));
        if (!engine.writePdf(path)) {
            state.SkipWithError("PDF not written");
            return;
        }
        pages = engine.pageCount();
        bytes = QFileInfo(path).size();
    }
    state.SetItemsProcessed(state.iterations() * pages);
    state.counters["pages"] = pages;
    state.counters["bytes_per_page"] = double(bytes) / pages;
    state.counters["pages_per_s"] = benchmark::Counter(double(pages), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_EngineLayoutToPdf)->Arg(200)->Arg(1000)->Unit(benchmark::kMillisecond);

// The layout alone, to see what the PDF costs on top.
void BM_EngineLayoutOnly(benchmark::State &state) {
    int pages = 0;
    for (auto _ : state) {
        DisplayListEngine engine;
        buildDocument(engine, int(state.range(0)));
        pages = engine.pageCount();
    }
    state.SetItemsProcessed(state.iterations() * pages);
    state.counters["pages_per_s"] = benchmark::Counter(double(pages), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_EngineLayoutOnly)->Arg(200)->Unit(benchmark::kMillisecond);

void BM_bareQTextDocumentPrint(benchmark::State &state) {
    DisplayListEngine sizing;
    const int paragraphs = buildDocument(sizing, int(state.range(0)));
    // The engine leaves one line between paragraphs: an empty paragraph here.
    QStringList texts;
    for (int i = 0; i < paragraphs; ++i)
        texts << paragraphText(i);
    const QString text = texts.join(QStringLiteral("\n\n"));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bare.pdf"));
    int pages = 0;
    qint64 bytes = 0;
    for (auto _ : state) {
        // print() adds 2 cm of its own to the writer's margins: 25.4 mm in all.
        QPdfWriter writer(path);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(5.4, 5.4, 5.4, 5.4),
                                         QPageLayout::Millimeter));
        QTextDocument document;
        document.setDefaultFont(QFont(kFont, int(kPoints)));
        document.setDefaultTextOption(QTextOption(Qt::AlignJustify));
        document.setDocumentMargin(0);
        document.setPlainText(text);
        document.print(&writer);
    }
    // print() lays out a copy of the document: count the pages it wrote.
    QFile written(path);
    if (written.open(QIODevice::ReadOnly)) {
        const QByteArray pdf = written.readAll();
        bytes = pdf.size();
        static const QRegularExpression page(QStringLiteral("/Type\\s*/Page[^s]"));
        pages = int(QString::fromLatin1(pdf).count(page));
    }
    state.SetItemsProcessed(state.iterations() * pages);
    state.counters["pages"] = pages;
    state.counters["bytes_per_page"] = pages ? double(bytes) / pages : 0;
    state.counters["pages_per_s"] = benchmark::Counter(double(pages), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_bareQTextDocumentPrint)->Arg(200)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    zp::ui::installFontSubstitutes();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
