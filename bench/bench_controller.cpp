// File controller throughput: one cycle over 1,000 and 20,000 waiting
// messages on an embedded database (one client equivalence each, no date
// stamp), without a window (headless) and through the real controller window
// offscreen (window), with the cycle's peak memory; the machine's own limit
// for this work, a bare loop that creates, syncs and renames the same number
// of small files; and the cost of one log line with 100 and 20,000 lines in
// the window's log beside a plain list (bare).

#include "app/controller/controllercycle.h"
#include "app/controller/frmControlador.h"
#include "app/orderfiles/controllerclock.h"
#include "benchdatabase.h"
#include "benchsupport.h"
#include "common/text/messagecipher.h"
#include "platform/db/connection.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

using namespace zp::bench;

namespace {

// Made up for the benchmark; the network's real pass phrase is never here.
const char *const kPassPhrase = "Bench-Frase-17car";

// Writes out what the set-up left in the page cache, so the timed part pays
// only for its own writes.
void settle(const QString &folder) {
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::syncfs(fd);
        ::close(fd);
    }
}

QString orderContent() {
    QString header = QStringLiteral("0099      0012      2024-01-30          4711");
    header = header.leftJustified(673) + QString(10, u' ') + QStringLiteral("4711").leftJustified(14);
    QString content = header + QStringLiteral("\r\n");
    for (int i = 1; i <= 3; ++i) {
        const QString record = QStringLiteral("P-%1").arg(i).leftJustified(15) + QString(70, u' ') +
                               QStringLiteral("12.0000").rightJustified(20);
        content += record.leftJustified(677) + QStringLiteral("\r\n");
    }
    return content + QStringLiteral("TOTAIS$$$$") + QStringLiteral("0").rightJustified(20).repeated(4);
}

// A temporary database with the whole schema, one authorised entity and
// `messages` waiting messages, each from a partner of its own with an active
// client equivalence, so every message becomes a file of its own (an order
// file still waiting for its reader is never replaced).
class Backlog {
public:
    explicit Backlog(int messages) : m_messages(messages) {
        if (!m_dir.isValid())
            throw std::runtime_error("no temporary folder");
        m_folder = m_dir.filePath(QStringLiteral("clientes"));
        QDir().mkpath(m_folder);
        zp::db::Connection conn;
        createBenchDatabase(m_dir.path(), conn);
        const QString stored = zp::Tessun::Encrypt_Novo(orderContent());
        zp::db::Transaction tx(conn);
        for (int i = 0; i < messages; ++i) {
            const QString partner = QStringLiteral("X") + QString::number(i, 36).toUpper().rightJustified(3, u'0');
            conn.execute(QStringLiteral("insert into EquivalenciasClientes (CodigoBVXAutorizado, CodigoBVX, NomeBVX, "
                                        "CodigoExterno, Directorio, NomeFicheiro, Activo, NomeFicheiro_Extensao, "
                                        "NomeFicheiro_DataHora, CodigoDestino) values ('0012', ?, 'Cliente', "
                                        "'XY12', ?, ?, 'S', 'TXT', 'N', 'D01')"),
                         {partner, m_folder + u'\\', QStringLiteral("NOTA") + partner});
            conn.execute(QStringLiteral("insert into FicheirosRecebe (Emissor, Receptor, Tipo, Processada, "
                                        "RecebidaData, RecebidaNomeFicheiro, NumDocumento, Conteudo) values "
                                        "(?, '0012', '0001', 'N', '2024-01-31', '', '4711', ?)"),
                         {partner, stored});
        }
        tx.commit();
    }

    void rewind() {
        zp::db::Connection conn;
        openBenchDatabase(conn);
        conn.execute(QStringLiteral("update FicheirosRecebe set Processada = 'N'"));
        // The client's reader takes the files of the last run.
        QDir folder(m_folder);
        for (const QString &name : folder.entryList(QDir::Files))
            folder.remove(name);
    }

    int waiting() {
        zp::db::Connection conn;
        openBenchDatabase(conn);
        return conn.scalar(QStringLiteral("select count(*) from FicheirosRecebe where Processada = 'N'")).toInt();
    }

    const QString &folder() const { return m_folder; }
    int messages() const { return m_messages; }

private:
    QTemporaryDir m_dir;
    QString m_folder;
    int m_messages;
};

class NullSink : public zp::ControllerSink {
public:
    void log(const QString &) override { ++lines; }
    long lines = 0;
};

void rates(benchmark::State &state, int messages, long peak) {
    state.SetItemsProcessed(state.iterations() * messages);
    state.counters["messages_per_s"] =
        benchmark::Counter(double(state.iterations()) * messages, benchmark::Counter::kIsRate);
    state.counters["us_per_message"] = benchmark::Counter(double(state.iterations()) * messages,
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["peak_rss_MiB"] = double(peak) / 1024.0;
}

// Runs one cycle per iteration over the rewound backlog; cycle() gives it.
template <typename Cycle>
void timeCycles(benchmark::State &state, Backlog &backlog, Cycle &&cycle) {
    long peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        backlog.rewind();
        settle(backlog.folder());
        resetPeakResident();
        state.ResumeTiming();

        if (cycle() != zp::ControllerCycle::Outcome::Completed)
            state.SkipWithError("the cycle did not complete");

        state.PauseTiming();
        peak = std::max(peak, peakResidentKiB());
        if (backlog.waiting() != 0)
            state.SkipWithError("messages left unconverted");
        state.ResumeTiming();
    }
    rates(state, backlog.messages(), peak);
}

void BM_Controller_headless(benchmark::State &state) {
    Backlog backlog(int(state.range(0)));
    NullSink sink;
    timeCycles(state, backlog, [&] {
        zp::ControllerCycle cycle(&openBenchDatabase, zp::ControllerClock::system(), sink);
        cycle.loadReceivers();
        return cycle.run();
    });
}

// The same cycle reporting to the real window: its log list, progress bar
// and a pass of window messages after each converted message.
void BM_Controller_window(benchmark::State &state) {
    Backlog backlog(int(state.range(0)));
    zp::frmControlador window(nullptr, &zp::ControllerClock::system(), &openBenchDatabase);
    window.show();
    // Stopped, so its own timer never starts a cycle during the passes.
    window.findChild<QPushButton *>(QStringLiteral("chkParar"))->click();
    timeCycles(state, backlog, [&] { return window.cycle().run(); });
}

// One line added to the window's log holding range(0) lines already.
void BM_RegistaNoLVW(benchmark::State &state) {
    Backlog backlog(0);
    zp::frmControlador window(nullptr, &zp::ControllerClock::system(), &openBenchDatabase);
    window.show();
    window.findChild<QPushButton *>(QStringLiteral("chkParar"))->click();
    const QString line = QStringLiteral("   - Documento recebido de Cliente    [NOTA0001.TXT]");
    for (int i = window.findChild<QTreeWidget *>(QStringLiteral("lvwRelatorio"))->topLevelItemCount();
         i < state.range(0); ++i)
        window.RegistaNoLVW(line);
    QCoreApplication::processEvents();
    for (auto _ : state) {
        window.RegistaNoLVW(line);
        QCoreApplication::processEvents(); // the window lays out and paints the new line
    }
    state.SetItemsProcessed(state.iterations());
}

// The same list at its plainest: one item appended, selected and shown.
void BM_RegistaNoLVW_bare(benchmark::State &state) {
    QTreeWidget list;
    list.resize(570, 230);
    list.show();
    const QString line = QStringLiteral("   - Documento recebido de Cliente    [NOTA0001.TXT]");
    for (int i = 0; i < state.range(0); ++i)
        list.addTopLevelItem(new QTreeWidgetItem(QStringList{line}));
    QCoreApplication::processEvents();
    for (auto _ : state) {
        auto *item = new QTreeWidgetItem(QStringList{line});
        list.addTopLevelItem(item);
        list.setCurrentItem(item);
        list.scrollToItem(item);
        QCoreApplication::processEvents();
    }
    state.SetItemsProcessed(state.iterations());
}

// The machine's limit: create a small file under a hidden name, write, sync,
// rename it to a final name of its own.
void BM_BareCreateSyncRename(benchmark::State &state) {
    const int files = int(state.range(0));
    QTemporaryDir dir;
    const QByteArray bytes(120, 'x');
    for (auto _ : state) {
        state.PauseTiming();
        QDir folder(dir.path());
        for (const QString &name : folder.entryList(QDir::Files))
            folder.remove(name);
        settle(dir.path());
        state.ResumeTiming();
        for (int i = 0; i < files; ++i) {
            const QByteArray temporary = QFile::encodeName(dir.filePath(QStringLiteral(".NOTA.TXT.%1.tmp").arg(i)));
            const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            if (fd < 0 || ::write(fd, bytes.constData(), size_t(bytes.size())) != bytes.size() || ::fsync(fd) != 0) {
                state.SkipWithError("cannot write");
                break;
            }
            ::close(fd);
            const QByteArray finalName = QFile::encodeName(dir.filePath(QStringLiteral("NOTA%1.TXT").arg(i)));
            if (::rename(temporary.constData(), finalName.constData()) != 0) {
                state.SkipWithError("cannot rename");
                break;
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * files);
    state.counters["files_per_s"] = benchmark::Counter(double(state.iterations()) * files, benchmark::Counter::kIsRate);
    state.counters["us_per_file"] = benchmark::Counter(double(state.iterations()) * files,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_Controller_headless)->Arg(1000)->Arg(20000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Controller_window)->Arg(1000)->Arg(20000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareCreateSyncRename)->Arg(1000)->Arg(20000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RegistaNoLVW)->Arg(100)->Arg(20000)->Iterations(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RegistaNoLVW_bare)->Arg(100)->Arg(20000)->Iterations(200)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qputenv("ZPONTIVO_PASSPHRASE", kPassPhrase);
    return zp::bench::runBenchmarks(argc, argv);
}
