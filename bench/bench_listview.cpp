// The list-view manager loading rows (text, value, date, code) from the
// embedded database into a shown list and sorting them by the value column,
// beside a bare loop: db::Reader rows into plain QTreeWidgetItems of a plain
// QTreeWidget, sorted with sortItems. And sorting them by the name column
// (dictionary order) up to 100,000 rows, beside the same bare tree.

#include "benchsupport.h"
#include "listview/CListViewManager.h"
#include "platform/db/connection.h"
#include "platform/ui/listview.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <map>
#include <memory>

using namespace zp::bench;

namespace {

double heapInUseMiB() {
    const struct mallinfo2 m = mallinfo2();
    return double(m.uordblks + m.hblkhd) / (1024.0 * 1024.0);
}

// Memory growth of one run of `work` into an empty list, in MiB: the peak
// resident size over the size before (meaningful when the row runs alone in
// its process, see --benchmark_filter) and the heap still in use after it.
template <typename F>
void memoryGrowth(benchmark::State &state, F &&work) {
    resetPeakResident();
    const long before = statusKiB("VmRSS:");
    const double heapBefore = heapInUseMiB();
    work();
    state.counters["peak_rss_growth_MiB"] = double(statusKiB("VmHWM:") - before) / 1024.0;
    state.counters["heap_growth_MiB"] = heapInUseMiB() - heapBefore;
}

const QString kSelect = QStringLiteral("SELECT NumRegisto, Nome, Valor, Data, Codigo FROM Artigos");

// One database per row count, made once.
struct Database {
    QTemporaryDir dir;
    zp::db::Connection conn;
    explicit Database(int rows) {
        zp::db::ConnectionOptions options;
        options.server = QStringLiteral("sqlite:") + dir.filePath(QStringLiteral("bench.db"));
        conn.open(options);
        conn.execute(QStringLiteral("CREATE TABLE Artigos (NumRegisto INTEGER PRIMARY KEY, Nome TEXT, Valor REAL, "
                                    "Data TEXT, Codigo TEXT)"));
        conn.beginTransaction();
        for (int i = 1; i <= rows; ++i) {
            const int v = (i * 7919) % 100003 - 50000; // mixed signs, scattered
            conn.execute(QStringLiteral("INSERT INTO Artigos VALUES (?, ?, ?, ?, ?)"),
                         {i, QStringLiteral("Artigo %1").arg(i), v / 100.0,
                          QStringLiteral("2024-%1-%2")
                              .arg(i % 12 + 1, 2, 10, QLatin1Char('0'))
                              .arg(i % 28 + 1, 2, 10, QLatin1Char('0')),
                          QString::number(i % 3 + 1)});
        }
        conn.commit();
    }
    static std::map<int, std::unique_ptr<Database>> &all() {
        static std::map<int, std::unique_ptr<Database>> databases;
        return databases;
    }
    static Database &of(int rows) {
        auto &slot = all()[rows];
        if (!slot)
            slot = std::make_unique<Database>(rows);
        return *slot;
    }
};

struct ManagedList {
    zp::ui::ReportListView list;
    zp::CListViewManager manager;
    ManagedList() {
        list.resize(800, 600);
        list.show();
        manager.setListView(&list);
        manager.AppendColumns(QStringLiteral("Nome"), 2000, 0, 0, 0, QString(), QStringLiteral("Nome"));
        manager.AppendColumns(QStringLiteral("Valor"), 1200, 1, 1, 2, QString(), QStringLiteral("Valor"));
        manager.AppendColumns(QStringLiteral("Data"), 1200, 0, 3, 0, QString(), QStringLiteral("Data"));
        manager.AppendColumns(QStringLiteral("Codigo"), 1000, 0, 4, 0, QStringLiteral("1:Um;2:Dois;3:Três;"),
                              QStringLiteral("Codigo"));
    }
};

void bareLoad(zp::db::Connection &conn, QTreeWidget &tree) {
    tree.clear();
    zp::db::Reader r = conn.query(kSelect);
    while (r.next()) {
        auto *item = new QTreeWidgetItem;
        for (int c = 0; c < 4; ++c)
            item->setText(c, r.value(c + 1).toString());
        tree.addTopLevelItem(item);
    }
}

void rowCounters(benchmark::State &state, int rows) {
    state.counters["rows_per_s"] = benchmark::Counter(double(state.iterations()) * rows, benchmark::Counter::kIsRate);
    state.counters["us_per_row"] = benchmark::Counter(double(state.iterations()) * rows,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_ManagerLoad(benchmark::State &state) {
    const int rows = int(state.range(0));
    Database &db = Database::of(rows);
    ManagedList ml;
    memoryGrowth(state, [&] { ml.manager.Load(db.conn, kSelect); });
    ml.list.clearListItems();
    for (auto _ : state)
        ml.manager.Load(db.conn, kSelect);
    rowCounters(state, rows);
}

void BM_bareLoad(benchmark::State &state) {
    const int rows = int(state.range(0));
    Database &db = Database::of(rows);
    QTreeWidget tree;
    tree.setColumnCount(4);
    tree.resize(800, 600);
    tree.show();
    memoryGrowth(state, [&] { bareLoad(db.conn, tree); });
    tree.clear();
    for (auto _ : state)
        bareLoad(db.conn, tree);
    rowCounters(state, rows);
}

// Each sort turns the order, so every one reorders the rows.
void managerSortBy(benchmark::State &state, const QString &field) {
    const int rows = int(state.range(0));
    ManagedList ml;
    ml.manager.Load(Database::of(rows).conn, kSelect);
    int order = 0;
    for (auto _ : state) {
        ml.manager.OrderByField(field, order);
        order = 1 - order;
    }
    rowCounters(state, rows);
}

void bareSortBy(benchmark::State &state, int column) {
    const int rows = int(state.range(0));
    QTreeWidget tree;
    tree.setColumnCount(4);
    tree.resize(800, 600);
    tree.show();
    bareLoad(Database::of(rows).conn, tree);
    int order = 0;
    for (auto _ : state) {
        tree.sortItems(column, order == 0 ? Qt::AscendingOrder : Qt::DescendingOrder);
        order = 1 - order;
    }
    rowCounters(state, rows);
}

void BM_ManagerSortByValue(benchmark::State &state) { managerSortBy(state, QStringLiteral("Valor")); }
void BM_bareSortByValue(benchmark::State &state) { bareSortBy(state, 1); }

// Sorting by the name column, a shown text: dictionary order (one collation
// key per row) under the running locale, beside a plain QTreeWidget sorting
// the same texts by its own comparison.
void BM_ManagerSortByName(benchmark::State &state) { managerSortBy(state, QStringLiteral("Nome")); }
void BM_bareSortByName(benchmark::State &state) { bareSortBy(state, 0); }

BENCHMARK(BM_ManagerLoad)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_bareLoad)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ManagerSortByValue)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_bareSortByValue)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ManagerSortByName)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_bareSortByName)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Database::all().clear(); // the connections go before the application
    return 0;
}
