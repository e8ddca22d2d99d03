// Files stored in a text column: a file (half text, half random bytes) stored
// with ImportFile and restored with ExportFile on an embedded database, and
// through the SQLite ODBC driver; beside it, the bare work of the same file:
// copied, then zipped to disk with libzip at the same level.

#include "benchsupport.h"
#include "platform/db/connection.h"
#include "printing/storedfiles/cImportExportFilesDB.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <stdexcept>
#include <zip.h>

using namespace zp::bench;

namespace {

// The first half is the line repeated and cut to exactly size/2 bytes, the rest pseudo-random
// bytes from the fixed seed 42, so every run stores the same content.
QByteArray sampleFile(qsizetype size) {
    QByteArray text;
    const QByteArray line = "0001 ENCOMENDA 4711 ARTIGO 000123 QUANTIDADE 0012 ACUCAR AMARELO\r\n";
    while (text.size() < size / 2)
        text += line;
    text.truncate(size / 2);
    // The random part takes size minus the text's length, not size/2, so an odd size is met: size
    // 5 gives 2 text bytes and 3 random ones.
    QByteArray random(size - text.size(), Qt::Uninitialized);
    QRandomGenerator g(42);
    for (char &c : random)
        c = char(g.generate() & 0xFF);
    return text + random;
}

// A failed open or a short write throws, ending the benchmark before any timing.
void writeFile(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write the sample file");
}

// The file, the database with its one row of Codigo 'A' and an empty Doc, and the output folder
// are made before the timed loop; odbc picks the server string, an ODBC connection string with the
// SQLite3 driver or a plain sqlite: path to the same file. Each iteration stores the file in Doc
// of the row Codigo = 'A' and restores it into out; a false from either stops the run with an
// error.
void storeAndRestore(benchmark::State &state, bool odbc) {
    const qsizetype size = state.range(0);
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("amostra.bin"));
    writeFile(source, sampleFile(size));
    const QString dbFile = dir.filePath(QStringLiteral("bench.db"));
    zp::db::ConnectionOptions options;
    options.server =
        odbc ? QStringLiteral("odbc:Driver=SQLite3;Database=") + dbFile : QStringLiteral("sqlite:") + dbFile;
    zp::db::Connection conn;
    conn.open(options);
    conn.execute(QStringLiteral("create table Documentos (NumRegisto INTEGER PRIMARY KEY AUTOINCREMENT, "
                                "Codigo varchar(10) null, Doc text null)"));
    conn.execute(QStringLiteral("insert into Documentos (Codigo) values ('A')"));
    const QString out = dir.filePath(QStringLiteral("saida"));
    QDir().mkdir(out);
    zp::cImportExportFilesDB files;
    // The peak is restarted once setup is done, so the reading covers the loop from the memory
    // then in use.
    resetPeakResident();
    for (auto _ : state) {
        if (!files.ImportFile(conn, QStringLiteral("Documentos"), QStringLiteral("Doc"), QStringLiteral("Codigo = ?"),
                              source, {QStringLiteral("A")}) ||
            !files.ExportFile(conn, QStringLiteral("Documentos"), QStringLiteral("Doc"), QStringLiteral("Codigo = ?"),
                              out, {QStringLiteral("A")})) {
            state.SkipWithError("store or restore failed");
            break;
        }
    }
    // One iteration counts the file's size once, though it is both stored and restored.
    state.SetBytesProcessed(state.iterations() * size);
    // VmHWM is in KiB, so dividing by 1024 gives MiB; an unreadable /proc gives -1 KiB.
    state.counters["peak_rss_MiB"] = double(peakResidentKiB()) / 1024.0;
}

void BM_StoreRestore(benchmark::State &state) { storeAndRestore(state, false); }
void BM_StoreRestoreOdbc(benchmark::State &state) { storeAndRestore(state, true); }

// The bare work: copy the file, then zip it to disk at the same level.
void BM_bareCopyAndZip(benchmark::State &state) {
    const qsizetype size = state.range(0);
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("amostra.bin"));
    writeFile(source, sampleFile(size));
    const QString copy = dir.filePath(QStringLiteral("copia.bin"));
    const QByteArray archive = dir.filePath(QStringLiteral("amostra.zip")).toLocal8Bit();
    resetPeakResident();
    for (auto _ : state) {
        // The old copy is removed first because QFile::copy does not overwrite an existing file.
        QFile::remove(copy);
        if (!QFile::copy(source, copy)) {
            state.SkipWithError("copy failed");
            break;
        }
        int error = 0;
        // ZIP_TRUNCATE starts a new archive each iteration; libzip reads and deflates the source
        // when zip_close writes the archive, so that work falls inside the timed loop.
        zip_t *za = zip_open(archive.constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        // Each step runs only when the one before succeeded; a null archive or source leaves index
        // at -1, which the check below reports as "zip failed".
        zip_source_t *src = za ? zip_source_file(za, source.toLocal8Bit().constData(), 0, -1) : nullptr;
        const zip_int64_t index = src ? zip_file_add(za, "amostra.bin", src, ZIP_FL_ENC_UTF_8) : -1;
        if (index < 0 || zip_set_file_compression(za, zip_uint64_t(index), ZIP_CM_DEFLATE, 5) < 0 ||
            zip_close(za) < 0) {
            state.SkipWithError("zip failed");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * size);
    state.counters["peak_rss_MiB"] = double(peakResidentKiB()) / 1024.0;
}

// Each benchmark runs at 1 MiB (1 << 20 = 1048576 bytes) and 4 MiB (4 << 20 = 4194304 bytes).
BENCHMARK(BM_StoreRestore)->Arg(1 << 20)->Arg(4 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StoreRestoreOdbc)->Arg(1 << 20)->Arg(4 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_bareCopyAndZip)->Arg(1 << 20)->Arg(4 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

// A QCoreApplication is enough here, as no widget is made.
int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    return zp::bench::runBenchmarks(argc, argv);
}
