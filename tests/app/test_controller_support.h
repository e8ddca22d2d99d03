#pragma once
// What the controller tests share: a clock the test moves, a sink that
// records what a cycle reports, an opener that fails or drops connections on
// cue, and a fixture that arranges entities, equivalences, received messages
// and folders on the shared test database.

#include "app/appfixture.h"
#include "app/controller/controllercycle.h"
#include "app/orderfiles/controllerclock.h"
#include "app/orderfiles/openconnection.h"
#include "platform/fs/files.h"
#include "support/dbfixture.h"

#include <QDateTime>
#include <QDir>
#include <QMap>
#include <QPair>
#include <QStringList>
#include <QTimer>
#include <atomic>
#include <functional>
#include <string>

namespace zp::test {

// Product lines of a staged order: code and quantity.
using Lines = QList<QPair<QString, QString>>;

inline const Lines kTwoLines{{QStringLiteral("ABC1234XYZ"), QStringLiteral("12.0000")},
                             {QStringLiteral("P2"), QStringLiteral("1,234.5000")}};
// The first four lines of a supplier file.
inline const QByteArray
    kSupplierHead("ORIGEM:F000123456,4711,\r\nDESTINO:\\K1\r\nDATA:20240131,1015\r\nASSUNTO:ENCOM,T\r\n");

inline std::string s(const QString &text) { return text.toStdString(); }

// A clock that only moves when told; the wait for the next second moves it.
class FakeClock : public ControllerClock {
public:
    explicit FakeClock(const QDateTime &start = QDateTime(QDate(2024, 1, 31), QTime(14, 5, 32, 400))) : m_now(start) {}
    QDateTime now() const override { return m_now; }
    void waitForNextSecond() override;
    void set(const QDateTime &now) { m_now = now; }
    void advance(int seconds) { m_now = m_now.addSecs(seconds); }
    int waits = 0;

private:
    QDateTime m_now;
};

// Records every report of a cycle.
class RecordingSink : public ControllerSink {
public:
    void log(const QString &line) override;
    void progressStarted(int maximum) override { started.append(maximum); }
    void progressAdvanced() override {
        ++advanced;
        if (onAdvance)
            onAdvance(advanced);
    }
    void progressFinished() override { ++finished; }
    void letEventsRun() override {
        ++eventRuns;
        if (onPass)
            onPass(eventRuns);
    }
    bool stopRequested() const override { return stop && stop(); }

    QStringList lines;
    QList<int> started;
    int advanced = 0;
    int finished = 0;
    int eventRuns = 0;
    // Called after each logged line and each row visited (to act in the
    // middle of a cycle).
    std::function<void(const QString &)> onLog;
    std::function<void(int advanced)> onAdvance;
    std::function<void(int eventRuns)> onPass;
    // Whether a stop is asked for (asked once per slice of the clean-up).
    std::function<bool()> stop;
};

// Records besides whether each pass was asked for inside a write transaction
// and whether it ran.
class PassRecordingSink : public RecordingSink {
public:
    void letEventsRun() override;
    int calls = 0;
    int callsInsideTransaction = 0;
    int passes = 0;
};

// A cycle's step hook that starts the window's timer as the supplier file is
// taken, then holds the order's open transaction (on the worker) until the
// timer has fired three times, at most ten seconds; firedWhileHeld gets the
// count seen then.
std::function<void(CycleStep)> holdOrderUntilFired(QTimer &timer, const std::atomic<int> &fired,
                                                   std::atomic<bool> &held, int &firedWhileHeld);

// Opens through Abre_Connexao on the connection settings, counting the
// opens; can refuse chosen opens and hand each opened connection to the test.
class TestOpener {
public:
    OpenConnection opener();
    int opens = 0;
    // Opens numbered from 1 that fail.
    QList<int> failing;
    // Called with each connection it opened and the open's number.
    std::function<void(int open, db::Connection &conn)> afterOpen;
};

// Records what the file layer is asked to do in some folders and puts them
// back as a power cut leaves them: a file's bytes only once it (or its file
// system) was synced, a name made, moved or removed only once its folder was
// synced. What is in the folders when it starts counts as synced. Each sync
// is a barrier; the cut may come just before any of them.
class PowerCut : public fs::Faults {
public:
    explicit PowerCut(const QStringList &folders);

    int cutBefore = 0;           // the barrier (from 1) before which power goes; 0: never
    std::function<void()> onCut; // after the folders were put back (the test's process ends there)
    bool noReplaceRefused = false;
    int barriers = 0; // barriers passed so far

    // Puts the folders back as a cut now would leave them.
    void cut();

    bool failSync(const QString &path) override;
    bool refuseNoReplace() override { return noReplaceRefused; }
    void wrote(const QString &path, const QByteArray &bytes) override;
    void syncedFile(const QString &path) override;
    void syncedData(const QString &folder) override;
    void syncedFolder(const QString &folder) override;
    void renamed(const QString &from, const QString &to) override;
    void linked(const QString &from, const QString &to) override;
    void removed(const QString &path) override;

private:
    struct File {
        QByteArray bytes;  // as written
        QByteArray synced; // as a cut leaves them
    };
    using Names = QMap<QString, int>; // name -> file
    // The file a path names now (one made on the spot for a file the
    // layer did not write, as it is on disk, synced).
    int fileAt(const QString &path);
    bool watched(const QString &path) const;

    QList<File> m_files;
    QMap<QString, Names> m_names, m_syncedNames; // by folder
};

// An order content: a header with the document number at 35..44, one detail
// record per (code, quantity) and the totals record.
QString orderContent(const QString &document, const QList<QPair<QString, QString>> &lines, bool closingCrLf = false);

class ControllerFixture : public AppFixture {
protected:
    explicit ControllerFixture(AppPath path = AppPath::Sqlite);

    // A folder for order files inside the test's temporary folder.
    QString folder(const QString &name);
    QStringList filesIn(const QString &folderPath, bool withHidden = true) const;

    void addEntity(const QString &codigo, const QString &contribuinte = QStringLiteral("501234567"));
    void addClient(const QString &entity, const QString &partner, const QString &directorio,
                   const QString &base = QStringLiteral("NOTA"), const QString &ext = QStringLiteral("TXT"),
                   const QString &dataHora = QStringLiteral("N"), const QString &activo = QStringLiteral("S"),
                   const QString &codigoExterno = QStringLiteral("XY12"),
                   const QString &destino = QStringLiteral("D01"), const QString &nome = QStringLiteral("Cliente Um"));
    void addSupplier(const QString &entity, const QString &partner, const QString &directorio,
                     const QString &base = QStringLiteral("ORD*"), const QString &ext = QStringLiteral("TXT"),
                     const QString &activo = QStringLiteral("S"), const QString &validar = QString(),
                     const QString &codigoExterno = QStringLiteral("123456"),
                     const QString &nome = QStringLiteral("Fornecedor Um"));
    // A received message enciphered under the test pass phrase; its NumRegisto.
    qint64 addReceived(const QString &emissor, const QString &receptor, const QString &tipo,
                       const QString &plainContent, const QString &recebidaData = QStringLiteral("2024-01-31"),
                       const QString &nomeFicheiro = QString());
    qint64 addReceivedRaw(const QString &emissor, const QString &receptor, const QString &tipo,
                          const QVariant &conteudo, const QVariant &recebidaData, const QVariant &nomeFicheiro);

    QString processada(qint64 numRegisto) const;
    int count(const QString &sql, const QVariantList &values = {}) const;

    // A cycle with the test's clock, sink and opener (open 1 is the cycle's
    // connection), the system's decimal separator taken as ",".
    ControllerCycle::Outcome runCycle();
    // Several cycles of one run (one ControllerCycle) for entity 0012: what
    // is reported once per run shows once. The first outcome other than
    // Completed, else Completed.
    ControllerCycle::Outcome runCyclesOfOneRun(int cycles);

    // Any box a test did not script is answered at once and fails the test.
    UnscriptedDialogs unscripted;
    FakeClock clock;
    RecordingSink sink;
    TestOpener opener;
};

} // namespace zp::test
