#pragma once
// One cycle of the file controller, without a window: received messages of
// the handled types become client order files (and "0007"/"0008" get a
// "9012" reply), sent supplier lines are cleaned up, and the first waiting
// file of each active supplier equivalence is sent as a "0001" order.
//
// Invariants a change must keep:
// - each received message's order file appears exactly once and its reply
//   exists exactly once, whatever moment the process dies; each supplier
//   file becomes exactly one order message;
// - a row whose file was not written stays "N" and is tried again next cycle;
// - the waiting rows are read key by key, so memory stays bounded;
// - an unexpected error ends the cycle with one "<< ATENÇÃO >> (...)" line;
// - nothing visible changes: names, contents, log lines, order of work.
//
// How a batch of received messages is made exactly once (hidden names in
// orderfiles::ControllerInstance, records in orderfiles::FileRecords):
//   1. each file is written under a hidden temporary name;
//   2. the batch's data is synced, each file renamed to a hidden "ready"
//      name carrying its message's key, the folders synced;
//   3. one transaction marks the messages "S" (only those still "N"),
//      appends their "9012" replies and records each ready name with its
//      final name; it commits. A reply the database refuses leaves its
//      message unmarked, unanswered and without a file;
//   4. each ready file is renamed to its final name (never replacing) and the
//      folders synced; then its record is deleted.
// A supplier file is recorded as pending and moved to a hidden "send" name
// before its transaction, which confirms the record with the order message;
// then it is deleted, and the record once the deletion is synced.
// At the start of every cycle, in every equivalence folder and every folder
// a record names, the hidden files of this controller and of controllers
// that no longer run (their lock file is free) are settled: a ready file
// with a record goes into place, one without is deleted (one whose message
// is marked only where the folder shows its controller wrote there, else it
// stays and is reported); a send file whose
// record is committed is deleted, a pending one taken back and put back;
// temporary files are deleted. A running controller's files are never
// touched; one whose lock file is gone or cannot be tested has only what the
// database decides settled (committed files, files whose message another
// controller marked, taken-back send files). A record is forgotten only once
// the change it describes is synced and its folder was read in this
// recovery and shows that the record's controller wrote there (its lock
// file or one of its recorded files: an unmounted share's empty mount point
// shows neither). A dead controller's lock file is deleted, and the deletion
// synced, only once none of its files and records is left in the folder. A
// lock file of this controller that vanished from view during the run (a
// mount over its folder) is made again under a new id for that folder, so a
// lock left beneath a mount names an id no later record carries. While a
// folder read shows none of what its records name, nothing new is delivered
// there: its messages wait, said once per run. So two controllers on one
// database and folders, power cuts and folders away never lose, repeat or
// both send an order.
// A folder is known by what it is (fs::Folder::identity), not its spelling:
// spellings that reach one folder share one lock, one recovery pass and one
// set of records. A hidden file whose record is not under its folder's
// current spelling is looked up by its name in any folder (another spelling,
// a folder renamed or moved) and settled as its own. A file of the same name
// in another folder recovery reads is a copy (a folder copied with its hidden
// files): the one in the folder its equivalence names now takes the record
// and the others are deleted before it is placed or put back; where nothing
// tells which, all stay, said once. A lock file names the folder it was made
// in: one copied with a folder vouches for nothing there.
// Every folder is opened and checked once per cycle through the checked walk,
// and its lock tested in it
// (fs::Folder: a link another user could have planted on its path is refused,
// said once per run, and nothing is written, taken or deleted there); every
// file is made, renamed, tested and deleted relative to it (fs::createIn,
// fs::renameIn, fs::removeIn), each step through the fault seam. Only
// absolute folders are used, on both sides. A folder that may be written
// but not read (a drop box) is neither listed nor synced: its files are
// synced one by one before their renames, and recovery finds there only
// what the records name (their files, their controllers' lock files).

#include "app/orderfiles/controllerinstance.h"
#include "app/orderfiles/filerecords.h"
#include "app/orderfiles/openconnection.h"
#include "app/orderfiles/orderoperations.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

#include <map>
#include <optional>
#include <set>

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
    // Pending window messages may run. Called for every row visited and
    // while a statement waits for another program's lock, never inside a
    // write transaction: the sink decides how often a pass really runs.
    virtual void letEventsRun() {}
    // True once the program was asked to stop (its window closed): long work
    // that can end between two steps without losing anything ends there.
    virtual bool stopRequested() const { return false; }
};

class ControllerCycle {
public:
    enum class Outcome {
        Completed,    // every phase ran
        NoConnection, // the cycle's connection could not be opened
        Failed,       // an unexpected error ended it (logged)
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

    // How long one statement waits for another program's lock on the
    // database before the cycle ends (logged; the next cycle tries again).
    static constexpr int kLockWaitMs = 5000;
    // How many marked staged rows one statement deletes.
    static constexpr int kCleanSlice = 5000;
    void setLockWait(int milliseconds) {
        m_lockWaitMs = milliseconds;
        m_operations.setLockWait(milliseconds);
    }

    // The waiting messages the receive phase counts now (0 on failure).
    int countWaiting(db::Connection &conn) const;

    // The operations the cycle calls (for the window and the tests).
    OrderFileOperations &operations() { return m_operations; }

    // Called at each step of the cycle (tests stop the cycle there).
    void setStepHook(std::function<void(CycleStep)> hook) { m_operations.setStepHook(std::move(hook)); }

    // How old a batch of converted messages may grow before it is marked
    // (tests that count on one batch lift it, whatever the machine's speed).
    void setMarkBatchAge(int milliseconds) { m_markBatchMs = milliseconds; }

    // Settles the hidden files of this controller and of those that no
    // longer run, in every equivalence folder (the start of each cycle).
    void recover(db::Connection &conn);

    // An authorised entity as the phases read it.
    struct Entity {
        QString codigo;
        QString contribuinte;
    };

private:
    // A converted message whose file waits in the batch under its hidden
    // temporary name, then its ready name.
    struct Converted {
        qint64 key = 0;
        QString emissor, tipo, nomeFicheiro, logLine;
        // The folder its file goes in, as this cycle opened it (held by the
        // instance); nullptr once the file left the batch (its message waits).
        const fs::Folder *dir = nullptr;
        QString fileName;             // its final name there
        QString temporary, readyName; // its hidden names there
        QString instance;             // the id its ready name carries
        // Its ready file's path text, for its record and the log only.
        QString ready() const { return dir->filePath(readyName); }
        bool marked = false;
        bool placed = false;
        bool replied = false; // a reply was asked for and did not throw
        bool replySent = false;
    };
    // Messages converted between marks: their files share one sync. A batch
    // is at most this many messages and this many milliseconds old.
    static constexpr int kMarkBatch = 128;
    static constexpr int kMarkBatchMs = 250;

    void receivePhase(db::Connection &conn, int waiting);
    // The waiting messages of one entity, converted and marked in batches.
    void receiveEntity(db::Connection &conn, const Entity &entity);
    // One waiting message written under its temporary name; nothing (the
    // reason logged) when it is not converted now.
    std::optional<Converted> convertRow(db::Connection &conn, const Entity &entity, qint64 key);
    bool nameTaken(const fs::Folder &dir, const QString &name);
    // A batch through its phases: ready names, marks, final names, log.
    void markConverted(db::Connection &conn, const Entity &entity, QList<Converted> &converted);
    bool makeReady(const Entity &entity, QList<Converted> &batch);
    // The folders the batch's files still in it are in, one per folder.
    static std::map<fs::FolderIdentity, const fs::Folder *> foldersOf(const QList<Converted> &batch);
    void commitMarks(db::Connection &conn, const Entity &entity, QList<Converted> &batch);
    // Marks one message, records its ready name and appends its reply;
    // false (*refusal saying why) when the database refuses the reply.
    bool markOne(db::Connection &conn, const Entity &entity, Converted &done, QString *refusal);
    void refuseReply(const Entity &entity, Converted &done, const QString &why);
    void placeBatch(QList<Converted> &batch);
    void logBatch(const QList<Converted> &batch);
    void dropFile(Converted &done, const QString &name);
    // Deletes the records of files now in place (inside a transaction).
    void forgetPlaced(db::Connection &conn);

    using Hidden = orderfiles::ControllerInstance::Hidden;
    using Owner = orderfiles::ControllerInstance::Owner;
    // A row of ControladorFicheiros as recovery reads it.
    struct Recorded {
        QString path, instancia;
        // Its instance and the one its hidden name carries (a taken-back
        // supplier file names the instance that moved it).
        QStringList instances() const;
    };
    // A folder read by this recovery (under the spelling folder): the
    // controllers it shows to have written there, and those found no longer
    // running.
    struct SeenFolder {
        QString folder;
        QSet<QString> trusted, dead;
        QSet<QString> emptied; // dead ones with no hidden file left there
    };
    // By what each folder is: its spellings are one folder.
    using ReadFolders = std::map<fs::FolderIdentity, SeenFolder>;
    // One folder's recovery pass.
    struct FolderPass {
        SeenFolder &seen;
        const fs::Folder *dir;
        QString me; // this instance's id there
        bool changed;
        QStringList settled; // records forgotten once the folder is synced
    };
    // A hidden file's record and its path as recorded.
    struct FoundRecord {
        QString path;
        orderfiles::FileRecord record;
    };
    enum class RecordLookup {
        Found,
        None,   // no record of its name anywhere
        Unsure, // recorded where a file of its name still is too: a copy
    };
    // known: the names the records give, what a folder that is not
    // readable (a drop box) is seen through.
    QSet<QString> writersShown(const QString &folder, const QList<Recorded> &recorded, const QStringList &known);
    // Settles one folder's hidden files; false when it cannot be read.
    bool recoverFolder(db::Connection &conn, const QString &folder, SeenFolder &seen, const QStringList &known);
    void recoverReady(db::Connection &conn, FolderPass &pass, const Hidden &hidden);
    void recoverSend(db::Connection &conn, FolderPass &pass, const Hidden &hidden);
    // The record of a hidden file: under its own path, else under its name
    // in any folder (another spelling, a folder renamed, moved or copied).
    RecordLookup recordOf(db::Connection &conn, const Hidden &hidden, FoundRecord &found, QString *unsure);
    // A hidden file of the same name in another folder this recovery reads:
    // a copy made with the folder's files, or the original of this one.
    struct Twin {
        QString folder;
        const fs::Folder *dir;
    };
    QList<Twin> twinsOf(const Hidden &hidden, const fs::Folder &dir);
    enum class CopyVerdict {
        Here,      // this file is the one its record decides for
        Elsewhere, // a copy in another folder is: it settles this one
        Settled,   // its record was settled from another folder: a copy
        Unsure,    // nothing tells which: all stay
        Running,   // a copy is a running controller's
    };
    // Which of a recorded hidden file and its copies the record decides for:
    // the one in the folder target gives (the folder its equivalence names
    // now), read only when there are copies.
    CopyVerdict judgeCopies(FolderPass &pass, const Hidden &hidden, const FoundRecord &found, const QList<Twin> &twins,
                            const std::function<fs::FolderIdentity()> &target);
    // Records the file here (under this instance's lock made here) and
    // deletes its copies, durably; false (said once) when it cannot.
    bool takeOverCopies(db::Connection &conn, FolderPass &pass, const Hidden &hidden, FoundRecord &found,
                        const QList<Twin> &twins, const QString &what);
    // Settles the copies of a recorded send file (found.record as its
    // record reads now); true when the file itself is then to be deleted
    // (sent) or put back here.
    bool settleSendCopies(db::Connection &conn, FolderPass &pass, const Hidden &hidden, FoundRecord &found);
    // The folder the active client equivalence of message key names now.
    fs::FolderIdentity clientTarget(db::Connection &conn, qint64 key);
    // The one of dir and the twins' folders an active supplier equivalence
    // reads (invalid: none, or several).
    fs::FolderIdentity supplierTarget(db::Connection &conn, const fs::Folder &dir, const QList<Twin> &twins);
    static QString copiesText(const QList<Twin> &twins, const Hidden &hidden);
    bool placeRecovered(db::Connection &conn, const fs::Folder &dir, const Hidden &hidden, const QString &name);
    bool mayStillCommit(db::Connection &conn, const Hidden &hidden);
    static bool messageMarked(db::Connection &conn, qint64 key);
    QString recoveredLogLine(db::Connection &conn, qint64 key, const QString &fileName);
    void forgetSettled(db::Connection &conn, const QList<Recorded> &recorded, const ReadFolders &read);
    // Deletes the lock files of dead controllers whose files and records
    // are all gone from a folder read now.
    void removeDeadLocks(db::Connection &conn, const ReadFolders &read);
    void cleanStaging(db::Connection &conn);
    void supplierPhase(db::Connection &conn);
    // Says once per run, through the program's log, why a message waits.
    void reportMessage(qint64 key, const QString &entity, const QString &emissor, const QString &recebidaData,
                       const QString &reason);
    void reportFile(const QString &path, const QString &what, const QString &reason);
    // The same for name in dir, said once whatever the folder's spelling.
    void reportFile(const fs::Folder &dir, const QString &name, const QString &what, const QString &reason);
    // shownPath: the file's path as escaped for the log (fs::escapedName).
    void reportFileOnce(const QString &key, const QString &shownPath, const QString &what, const QString &reason);
    // Says once per run why a folder is not used.
    void reportFolder(const QString &folder, const QString &reason);
    // Says once per run and file that messages wait for its name.
    void reportWaitingForReader(qint64 key, const QString &entity, const QString &emissor, const QString &recebidaData,
                                const fs::Folder &dir, const QString &name);

    OpenConnection m_open;
    int m_lockWaitMs = kLockWaitMs;
    int m_markBatchMs = kMarkBatchMs;
    ControllerClock &m_clock;
    ControllerSink &m_sink;
    OrderFileOperations m_operations;
    QStringList m_receivers;
    QSet<qint64> m_reportedMessages;
    // Conditions said once per run: a file in a folder by
    // ControllerInstance::fileKey (whatever the folder's spelling), a
    // recovered hidden file by its path.
    QSet<QString> m_reportedFiles;
    // Supplier files that stayed in an earlier cycle of this run: passed
    // over while another file of their equivalence waits (by fileKey).
    QSet<QString> m_stayedFiles;
    // Final names taken by this cycle's files not yet in place (by fileKey).
    QSet<QString> m_claimed;
    // Records of files in place, deleted with the next transaction.
    QStringList m_placedRecords;
    // Folders read this cycle that show none of the files and locks their
    // records name: nothing new is delivered there.
    std::set<fs::FolderIdentity> m_foreignFolders;
    // Records this cycle's recovery settled, wherever they named.
    QSet<QString> m_settledNow;
    // The folders this cycle's recovery reads, one spelling each.
    std::map<fs::FolderIdentity, QString> m_recoveryFolders;
};

} // namespace zp
