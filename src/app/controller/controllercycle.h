#pragma once
// One cycle of the file controller, without a window: received messages of
// the handled types become client order files (and "0007"/"0008" get a
// "9012" reply), sent supplier lines are cleaned up, and the first waiting
// file of each active supplier equivalence is sent as a "0001" order.
//
// Invariants a change must keep:
// - a received row is marked "S" only after its file is on disk (written
//   under a hidden name, synced, renamed into place, its folder synced), and
//   only while it still reads "N" (two controllers never both mark it);
// - a row whose file was not written stays "N" and is tried again next cycle;
// - the waiting rows are read key by key, so memory stays bounded;
// - an unexpected error ends the cycle with one "<< ATENÇÃO >> (...)" line.

#include "app/orderfiles/openconnection.h"
#include "app/orderfiles/orderoperations.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace zp {

class ControllerClock;

// A column the cycle reads as text: a null counts as "", a date or a date and
// time as its day "yyyy-mm-dd", anything else as its text.
QString cycleColumnText(const QVariant &value);

// Where a cycle reports what it does.
class ControllerSink {
public:
    virtual ~ControllerSink() = default;
    // One log line (RegistaNoLVW).
    virtual void log(const QString &line) = 0;
    // The receive phase begins with `maximum` waiting messages counted.
    virtual void progressStarted(int maximum) { (void)maximum; }
    // One received row visited, converted or not (may pass the maximum).
    virtual void progressAdvanced() {}
    // The receive phase ended.
    virtual void progressFinished() {}
    // Pending window messages may run (after each converted message).
    virtual void letEventsRun() {}
};

class ControllerCycle {
public:
    enum class Outcome {
        Completed,      // every phase ran
        NoConnection,   // the cycle's connection could not be opened
        Failed,         // an unexpected error ended it (logged)
    };

    // decimalPoint: the system's decimal separator for client file
    // quantities (empty: the locale's).
    ControllerCycle(OpenConnection open, ControllerClock &clock, ControllerSink &sink,
                    const QString &decimalPoint = QString());

    // The interval between cycles: TempoEnvio of ParamGeral's first row, 5
    // when missing, not a number or below 1.
    int readInterval();

    // Reads the authorised entities whose waiting messages the count covers
    // (the window reads them once when it opens). Without a connection the
    // list stays empty and the count covers every receiver.
    void loadReceivers();
    const QStringList &receivers() const { return m_receivers; }
    void setReceivers(const QStringList &codes) { m_receivers = codes; }

    // Runs one cycle.
    Outcome run();

    // The waiting messages the receive phase counts now (0 on failure).
    int countWaiting(db::Connection &conn) const;

    // The operations the cycle calls (for the window and the tests).
    OrderFileOperations &operations() { return m_operations; }

    // An authorised entity as the phases read it.
    struct Entity {
        QString codigo;
        QString contribuinte;
    };

private:
    // A message whose file waits in the batch of files (under its hidden
    // temporary name) to be placed and synced before the message is marked.
    struct Converted {
        QVariant key;
        QString emissor, tipo, nomeFicheiro, logLine;
        int file = -1;   // index in the batch of files
    };
    // Messages converted between marks: their files share one sync. A batch
    // is at most this many messages and this many milliseconds old.
    static constexpr int kMarkBatch = 32;
    static constexpr int kMarkBatchMs = 250;

    void receivePhase(db::Connection &conn, int waiting);
    void markConverted(db::Connection &conn, const Entity &entity, orderfiles::FileBatch &files,
                       QList<Converted> &converted);
    void cleanStaging(db::Connection &conn);
    void supplierPhase(db::Connection &conn);

    OpenConnection m_open;
    ControllerClock &m_clock;
    ControllerSink &m_sink;
    OrderFileOperations m_operations;
    QStringList m_receivers;
};

} // namespace zp
