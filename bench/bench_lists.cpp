// Report lists at 3,000 and 30,000 rows, offscreen: filling a list from an
// embedded database (CarregaLVW_GERAL), sorting it by a value column
// (OrdenaLista) and merging equal rows (LVW_AcumularColuna); beside them a
// bare loop that reads the same rows with db::Reader into a plain QTreeWidget
// and sorts it. Two more bare rows show how a QTreeWidget's reordering
// alone and a plain sort of the same texts grow with the rows.

#include "benchsupport.h"
#include "common/lists/listload.h"
#include "common/lists/listrows.h"
#include "common/lists/listsort.h"
#include "common/lists/reportlist.h"
#include "platform/db/connection.h"
#include "platform/ui/listview.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <random>
#include <vector>

using namespace zp::bench;

namespace {

using namespace zp;

constexpr int MaxRows = 30000;

// Cells: Codigo, Nome, Data, Valor, then the hidden DATA_Data and VALOR_Valor.
const QString LoadColumns =
    QStringLiteral("Código,1000,E,,Codigo/Nome,2000,E,,Nome/Data,1000,E,DATA,DataEnvio/Valor,1000,D,VALOR,Montante/");
// Rows that come in threes equal but for the quantity (no value key to differ).
const QString MergeColumns =
    QStringLiteral("Grupo,1000,E,,Grupo/Nome,2000,E,,Nome/Data,1000,E,DATA,DataEnvio/Qtd,1000,D,,Montante/");

struct Database {
    QTemporaryDir folder;
    db::ConnectionOptions options;
    std::unique_ptr<db::Connection> conn;

    Database() {
        options.server = QStringLiteral("sqlite:") + folder.filePath(QStringLiteral("bench.db"));
        conn = std::make_unique<db::Connection>();
        conn->open(options);
        conn->execute(QStringLiteral("create table Docs (Ordem integer primary key, Codigo text, Grupo text, "
                                     "Nome text, DataEnvio text, Montante numeric)"));
        db::Transaction t(*conn);
        for (int i = 1; i <= MaxRows; ++i) {
            const QDate date = QDate(2007, 1, 1).addDays((i * 37) % 900);
            conn->execute(QStringLiteral("insert into Docs values (?, ?, ?, ?, ?, ?)"),
                          {i, QStringLiteral("C%1").arg(i, 6, 10, QLatin1Char('0')),
                           QStringLiteral("G%1").arg(i / 3, 6, 10, QLatin1Char('0')),
                           QStringLiteral("Entidade %1").arg(i % 977), date.toString(Qt::ISODate),
                           double((i * 7919) % 2000003 - 1000000) / 100.0});
        }
        t.commit();
    }
};

Database &database() {
    static Database d;
    return d;
}

QString rowsQuery(int rows) { return QStringLiteral("select * from Docs where Ordem <= %1 order by Ordem").arg(rows); }

void rowCounters(benchmark::State &state, int rows) {
    state.counters["rows_per_s"] = benchmark::Counter(double(state.iterations()) * rows, benchmark::Counter::kIsRate);
    state.counters["us_per_row"] = benchmark::Counter(double(state.iterations()) * rows,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_CarregaLVW_GERAL(benchmark::State &state) {
    const int rows = int(state.range(0));
    Database &d = database();
    ui::ReportListView list;
    Gerex::Cria_lvwLISTA(list, LoadColumns);
    for (auto _ : state) {
        if (!Gerex::CarregaLVW_GERAL(list, rowsQuery(rows), QString(), *d.conn))
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(list.itemCount());
    }
    rowCounters(state, rows);
}

void BM_OrdenaLista(benchmark::State &state) {
    const int rows = int(state.range(0));
    Database &d = database();
    ui::ReportListView list;
    Gerex::Cria_lvwLISTA(list, LoadColumns);
    Gerex::CarregaLVW_GERAL(list, rowsQuery(rows), QString(), *d.conn);
    for (auto _ : state)
        Gerex::OrdenaLista(list, 4); // the value column, by its hidden key; each call turns the order
    rowCounters(state, rows);
}

void BM_LVW_AcumularColuna(benchmark::State &state) {
    const int rows = int(state.range(0));
    Database &d = database();
    ui::ReportListView list;
    Gerex::Cria_lvwLISTA(list, MergeColumns);
    for (auto _ : state) {
        state.PauseTiming();
        Gerex::CarregaLVW_GERAL(list, rowsQuery(rows), QString(), *d.conn);
        state.ResumeTiming();
        Gerex::LVW_AcumularColuna(list, 3);
        benchmark::DoNotOptimize(list.itemCount());
    }
    rowCounters(state, rows);
}

// The bare loop: the same rows read into a plain QTreeWidget, the same six
// cells (the list's four and its two hidden sort cells) as the texts come.
void bareLoad(QTreeWidget &tree, int rows) {
    tree.clear();
    db::Reader reader = database().conn->query(rowsQuery(rows));
    QList<QTreeWidgetItem *> items;
    items.reserve(rows);
    while (reader.next()) {
        QStringList texts;
        for (const char *field : {"Codigo", "Nome", "DataEnvio", "Montante", "DataEnvio", "Montante"})
            texts << reader.value(QString::fromLatin1(field)).toString();
        items.push_back(new QTreeWidgetItem(texts));
    }
    tree.addTopLevelItems(items);
}

void BM_LoadTreeWidget_bare(benchmark::State &state) {
    const int rows = int(state.range(0));
    QTreeWidget tree;
    tree.setColumnCount(6);
    for (auto _ : state) {
        bareLoad(tree, rows);
        benchmark::DoNotOptimize(tree.topLevelItemCount());
    }
    rowCounters(state, rows);
}

void BM_SortTreeWidget_bare(benchmark::State &state) {
    const int rows = int(state.range(0));
    QTreeWidget tree;
    tree.setColumnCount(6);
    bareLoad(tree, rows);
    Qt::SortOrder order = Qt::DescendingOrder;
    for (auto _ : state) {
        tree.sortItems(5, order);
        order = order == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    }
    rowCounters(state, rows);
}

// What any reordering of a QTreeWidget costs through its public interface,
// without a single comparison: every row taken out and added back in another
// (fixed, shuffled) order.
void BM_ReorderTreeWidget_bare(benchmark::State &state) {
    const int rows = int(state.range(0));
    QTreeWidget tree;
    tree.setColumnCount(6);
    bareLoad(tree, rows);
    std::vector<int> order(static_cast<size_t>(rows));
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin(), order.end(), std::mt19937(15));
    for (auto _ : state) {
        const QList<QTreeWidgetItem *> taken = tree.invisibleRootItem()->takeChildren();
        QList<QTreeWidgetItem *> shuffled(taken.size());
        for (qsizetype i = 0; i < taken.size(); ++i)
            shuffled[i] = taken[order[size_t(i)]];
        tree.addTopLevelItems(shuffled);
    }
    rowCounters(state, rows);
}

// The comparisons alone: the value column's texts (as the bare tree holds
// them) stable-sorted ignoring case, in a plain vector.
void BM_StableSortTexts_bare(benchmark::State &state) {
    const int rows = int(state.range(0));
    QTreeWidget tree;
    tree.setColumnCount(6);
    bareLoad(tree, rows);
    std::vector<QString> texts;
    for (int i = 0; i < rows; ++i)
        texts.push_back(tree.topLevelItem(i)->text(5));
    bool descending = true;
    for (auto _ : state) {
        std::stable_sort(texts.begin(), texts.end(), [descending](const QString &a, const QString &b) {
            const int c = a.compare(b, Qt::CaseInsensitive);
            return descending ? c > 0 : c < 0;
        });
        descending = !descending;
    }
    rowCounters(state, rows);
}

BENCHMARK(BM_CarregaLVW_GERAL)->Arg(3000)->Arg(30000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadTreeWidget_bare)->Arg(3000)->Arg(30000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OrdenaLista)->Arg(3000)->Arg(30000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SortTreeWidget_bare)->Arg(3000)->Arg(30000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LVW_AcumularColuna)->Arg(3000)->Arg(30000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReorderTreeWidget_bare)->Arg(3000)->Arg(30000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StableSortTexts_bare)->Arg(3000)->Arg(30000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return zp::bench::runBenchmarks(argc, argv);
}
