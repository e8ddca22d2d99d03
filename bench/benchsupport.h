#pragma once
// What the benchmark programs share: memory readings from /proc and the run.

#include <QByteArray>
#include <QFile>
#include <QtGlobal>
#include <benchmark/benchmark.h>

namespace zp::bench {

// A "Vm..." field of /proc/self/status in KiB ("VmHWM:" = peak resident), -1 when unreadable.
inline long statusKiB(const char *field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').first().toLong();
    return -1;
}

inline long peakResidentKiB() { return statusKiB("VmHWM:"); }

// Starts a new peak resident reading.
inline void resetPeakResident() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// Runs the benchmarks the command line selects; 1 on an unknown argument.
inline int runBenchmarks(int &argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace zp::bench
