// A supplier file just under the 4 MiB limit (about 247,000 product lines)
// sent as one order by a controller cycle on an embedded database: the
// cycle's time, its peak memory beside the file's size and beside the size of
// the order message it stores, and the longest stretch of the cycle (and of
// the next one, which deletes the staged lines) without an event pass (the
// window does not answer there); and, as the baseline
// (bare), reading the same file and splitting it into its lines.

#include "app/controller/controllercycle.h"
#include "app/orderfiles/controllerclock.h"
#include "app/orderfiles/orderfile.h"
#include "benchdatabase.h"
#include "benchsupport.h"
#include "platform/core/events.h"
#include "platform/db/connection.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <stdexcept>

using namespace zp::bench;

namespace {

// Made up for the benchmark; the network's real pass phrase is never here.
const char *const kPassPhrase = "Bench-Frase-17car";
constexpr qint64 kLimit = 4 * 1024 * 1024;

// A database with one entity and one supplier equivalence, and its folder.
class SupplierFolder {
public:
    SupplierFolder() {
        if (!m_dir.isValid())
            throw std::runtime_error("no temporary folder");
        m_folder = m_dir.filePath(QStringLiteral("fornecedores"));
        QDir().mkpath(m_folder);
        zp::db::Connection conn;
        createBenchDatabase(m_dir.path(), conn);
        conn.execute(QStringLiteral("insert into EquivalenciasFornecedores (CodigoBVXAutorizado, CodigoBVX, NomeBVX, "
                                    "CodigoExterno, Directorio, NomeFicheiro, Activo, NomeFicheiro_Extensao, "
                                    "ValidarConteudo) values ('0012', '0077', 'Fornecedor', '123456', ?, 'ORD*', "
                                    "'S', 'TXT', '')"),
                     {m_folder});
    }

    // Writes the file afresh; its size.
    qint64 write() {
        QByteArray bytes("ORIGEM:F000123456,4711,\r\nDESTINO:\\K1\r\nDATA:20240131,1015\r\nASSUNTO:ENCOM,T\r\n");
        const QByteArray end("$.$\r\n");
        for (int i = 0; bytes.size() + 32 + end.size() < kLimit; ++i)
            bytes += QByteArray("PRODUTO") + QByteArray::number(i).rightJustified(6, '0') + ",12\r\n";
        bytes += end;
        QFile file(path());
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
            throw std::runtime_error("cannot write the supplier file");
        return bytes.size();
    }

    QString path() const { return m_folder + QStringLiteral("/ORD1.TXT"); }

    void clear() {
        zp::db::Connection conn;
        openBenchDatabase(conn);
        conn.execute(QStringLiteral("delete from FicheirosEnviar"));
        conn.execute(QStringLiteral("delete from Encomendas_Fornecedores"));
    }

    int sent() {
        zp::db::Connection conn;
        openBenchDatabase(conn);
        return conn.scalar(QStringLiteral("select count(*) from FicheirosEnviar where Tipo = '0001'")).toInt();
    }

    // The stored (enciphered) size of the order message, in characters.
    qint64 messageSize() {
        zp::db::Connection conn;
        openBenchDatabase(conn);
        return conn.scalar(QStringLiteral("select max(length(Conteudo)) from FicheirosEnviar")).toLongLong();
    }

private:
    QTemporaryDir m_dir;
    QString m_folder;
};

// Lets the events run as the window's sink does, noting the longest stretch
// between two passes (from start() to stop()).
class PassSink : public zp::ControllerSink {
public:
    void log(const QString &) override {}
    void letEventsRun() override {
        zp::ui::letEventsRun();
        mark();
    }
    void start() {
        m_longest = m_second = 0;
        m_clock.start();
    }
    void stop() { mark(); }
    // The two longest stretches between passes (the order's write
    // transaction runs aside, the passes going on meanwhile).
    double longestMs() const { return double(m_longest) / 1e6; }
    double secondLongestMs() const { return double(m_second) / 1e6; }

private:
    void mark() {
        const qint64 gap = m_clock.nsecsElapsed();
        if (gap > m_longest) {
            m_second = m_longest;
            m_longest = gap;
        } else {
            m_second = std::max(m_second, gap);
        }
        m_clock.restart();
    }
    QElapsedTimer m_clock;
    qint64 m_longest = 0;
    qint64 m_second = 0;
};

void report(benchmark::State &state, qint64 size, long peakKiB) {
    state.counters["file_MiB"] = double(size) / (1024.0 * 1024.0);
    state.counters["peak_MiB"] = double(peakKiB) / 1024.0;
    state.counters["peak_per_file"] = double(peakKiB) * 1024.0 / double(size);
}

void BM_SupplierFile_cycle(benchmark::State &state) {
    SupplierFolder folder;
    PassSink sink;
    qint64 size = 0;
    qint64 message = 0;
    long peak = 0;
    double longest = 0, nextLongest = 0, cleanUpLongest = 0;
    for (auto _ : state) {
        state.PauseTiming();
        folder.clear();
        size = folder.write();
        zp::ControllerCycle cycle(&openBenchDatabase, zp::ControllerClock::system(), sink, QStringLiteral(","));
        cycle.setReceivers({QStringLiteral("0012")});
        const long before = statusKiB("VmRSS:");
        resetPeakResident();
        state.ResumeTiming();
        sink.start();
        cycle.run();
        sink.stop();
        state.PauseTiming();
        peak = peakResidentKiB() - before;
        if (folder.sent() != 1)
            state.SkipWithError("the file was not sent as one order");
        message = folder.messageSize();
        longest = sink.longestMs();
        nextLongest = sink.secondLongestMs();
        // The next cycle deletes the order's staged rows.
        sink.start();
        cycle.run();
        sink.stop();
        cleanUpLongest = sink.longestMs();
        state.ResumeTiming();
    }
    report(state, size, peak);
    state.counters["message_MiB"] = double(message) / (1024.0 * 1024.0);
    state.counters["peak_per_message"] = double(peak) * 1024.0 / double(std::max<qint64>(message, 1));
    state.counters["longest_no_pass_ms"] = longest;
    state.counters["next_longest_no_pass_ms"] = nextLongest;
    state.counters["next_cycle_longest_no_pass_ms"] = cleanUpLongest;
}

void BM_SupplierFile_bare(benchmark::State &state) {
    SupplierFolder folder;
    const qint64 size = folder.write();
    long peak = 0;
    for (auto _ : state) {
        const long before = statusKiB("VmRSS:");
        resetPeakResident();
        QFile file(folder.path());
        if (!file.open(QIODevice::ReadOnly))
            state.SkipWithError("cannot read the file");
        const QStringList pieces = zp::orderfiles::splitSupplierFile(file.readAll());
        benchmark::DoNotOptimize(pieces.size());
        peak = peakResidentKiB() - before;
    }
    report(state, size, peak);
}

// The baseline first, while the process is still small.
BENCHMARK(BM_SupplierFile_bare)
    ->Name("BM_SupplierFile_bare/4MiB")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_SupplierFile_cycle)
    ->Name("BM_SupplierFile_cycle/4MiB")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qputenv("ZPONTIVO_PASSPHRASE", kPassPhrase);
    return runBenchmarks(argc, argv);
}
