// Keyed inserts into the report list view, beside the same number of plain
// QTreeWidgetItem inserts into a bare QTreeWidget (the baseline).

#include "benchsupport.h"
#include "platform/ui/listview.h"

#include <QApplication>
#include <QTreeWidget>
#include <benchmark/benchmark.h>

using namespace zp::bench;

namespace {

// Each iteration builds a fresh ReportListView with one 1500-wide header, then adds state.range(0)
// rows whose text is the row number and whose key is "K" plus that number; destroying the view at
// the end of the scope is timed as well.
void BM_ReportListKeyedInserts(benchmark::State &state) {
    const int rows = int(state.range(0));
    for (auto _ : state) {
        zp::ui::ReportListView list;
        list.addColumnHeader(QStringLiteral("Código"), 1500);
        for (int i = 0; i < rows; ++i)
            list.addListItem(QString::number(i), QStringLiteral("K%1").arg(i));
        // itemCount() goes through DoNotOptimize so the inserts have a used result and are kept.
        benchmark::DoNotOptimize(list.itemCount());
    }
    // Items are iterations times rows: three iterations of 10000 rows report 30000 items.
    state.SetItemsProcessed(state.iterations() * rows);
}

// The baseline puts the same texts and keys into a bare QTreeWidget, the key under Qt::UserRole +
// 1 of column 0; the tree owns the items it is given and deletes them with itself.
void BM_TreeWidgetInserts_bare(benchmark::State &state) {
    const int rows = int(state.range(0));
    for (auto _ : state) {
        QTreeWidget tree;
        tree.setColumnCount(1);
        for (int i = 0; i < rows; ++i) {
            auto *item = new QTreeWidgetItem;
            item->setText(0, QString::number(i));
            item->setData(0, Qt::UserRole + 1, QStringLiteral("K%1").arg(i));
            tree.addTopLevelItem(item);
        }
        benchmark::DoNotOptimize(tree.topLevelItemCount());
    }
    state.SetItemsProcessed(state.iterations() * rows);
}

// Both run at 10000 rows, reported in milliseconds of wall-clock time.
BENCHMARK(BM_ReportListKeyedInserts)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TreeWidgetInserts_bare)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv) {
    // An offscreen platform lets widgets be made without a display; a platform already set is
    // kept, and it must be set before QApplication is built.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return zp::bench::runBenchmarks(argc, argv);
}
