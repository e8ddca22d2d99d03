#pragma once
// The two order-file operations of the file controller: a received message
// written as a client order file, and a supplier order file sent as a "0001"
// order message.
//
// Invariants a change must keep:
// - a client file appears whole or not at all and only inside the
//   equivalence's folder; every value in it is one line's worth (control
//   characters become blanks);
// - a content that fails the cipher's frame check writes nothing;
// - a supplier file becomes exactly one order message: a pending record
//   (ControladorFicheiros, "P") names its hidden "send" name and its own
//   name before it is moved there; the transaction that stages the lines,
//   marks them and writes the message turns the record "S" only if it is
//   still pending (another controller may have taken it back, "R"); only
//   then is the file deleted, and the record once the deletion is durable.
//   A restart deletes a committed one and puts back a pending one
//   (FileRecords, ControllerInstance, ControllerCycle::recover). A commit
//   whose outcome is unknown (the connection lost at the commit, or its
//   answer) leaves the file under its send name with its record: the
//   record's state in the database tells the next recovery which it was;
// - a supplier file whose order is not written is put back, nothing staged;
// - no window event runs inside a write transaction: a supplier file's
//   message is made and enciphered before its transaction, with events let
//   run on a time basis, so the transaction only stages, marks and stores.

#include "app/orderfiles/controllerinstance.h"
#include "app/orderfiles/openconnection.h"
#include "app/orderfiles/orderfile.h"
#include "app/records/Brelvix.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QSet>
#include <QString>
#include <atomic>
#include <exception>
#include <functional>
#include <optional>

namespace zp {

class ControllerClock;

// The moments of a cycle at which a crash must lose and repeat nothing (the
// tests stop the cycle at each).
enum class CycleStep {
    AfterTemporaryWrite,  // a client file written under its temporary name
    AfterReadyRename,     // a batch's files renamed to their ready names, folders synced
    AfterCommit,          // the batch's marks and replies committed
    BetweenFinalRenames,  // the first file of the batch moved to its final name
    AfterSupplierMove,    // a supplier file moved to its send name
    BeforeSupplierCommit, // its order message stored, the transaction still open
    AfterSupplierCommit,  // its order message committed
    // Within a transaction, for tests that fail a step there:
    BeforeReply,          // a message marked, its "9012" reply about to be written
    MarksCommitAnswer,    // a batch's marks committed, the commit's answer not yet read
    SupplierCommitAnswer, // a supplier order's commit went through, its answer not yet read
};

// A received message made ready to be written as a client file.
struct ClientFile {
    QString logLine; // "" when the message gives no file
    QString reason;  // then why, for the program's log ("" when nothing to say)
    QString folder;  // as spelled (for the lock and the log)
    // The folder as the check opened it, held for this cycle by the
    // instance; set once the folder's checks passed.
    const fs::Folder *dir = nullptr;
    QString fileName;
    QString path; // for the log
    QByteArray bytes;
    bool folderRefused = false; // reason: a link on the folder's path is refused
};

class OrderFileOperations {
public:
    using Log = std::function<void(const QString &line)>;

    // Supplier files above this size stay where they are (reported).
    static constexpr qint64 kDefaultSupplierFileLimit = 4 * 1024 * 1024;

    // log receives the supplier import's lines (RegistaNoLVW). decimalPoint
    // is the system's decimal separator, used for client file quantities
    // (empty: the locale's).
    OrderFileOperations(OpenConnection open, ControllerClock &clock, Log log, const QString &decimalPoint = QString());

    // Writes the received message (Conteudo as stored, enciphered) as an
    // order file for the active client equivalence of the entity and sender.
    // Returns the log line, or "" when nothing was written. Writes nothing
    // to the database; never throws.
    QString Grava_Ficheiro_Cliente_str(const QString &strEntidade, const QString &strEmissor, QString strRecebidaData,
                                       const QString &strConteudo);

    // The conversion without the writing, on the cycle's connection: the
    // cheap checks (equivalence, folder, name) before deciphering. Never
    // throws.
    // taken, when given, tells whether a fixed (unstamped) name is still
    // taken in the folder: such a message is then passed over before its
    // content is deciphered (its folder, name, path and reason say why).
    using NameTaken = std::function<bool(const fs::Folder &folder, const QString &name)>;
    ClientFile prepareClientFile(db::Connection &conn, const QString &strEntidade, const QString &strEmissor,
                                 const QString &strRecebidaData, const QString &strConteudo,
                                 const NameTaken &taken = {});

    enum class SupplierOutcome {
        Sent,    // the order message was committed (the file deleted, or left to recovery)
        NotSent, // complete, but the order was not written: the file is back, nothing staged
        Stayed,  // not taken (incomplete, refused, unreadable, an error): untouched
        Gone,    // another controller took the file first
    };

    // Stages the lines of the supplier file strFicheiro of strDirectorio in
    // Encomendas_Fornecedores and sends them as one "0001" order, in one
    // transaction, then deletes the file. Returns "OK" once the order
    // message was committed, "" otherwise; logs its own lines. Never throws.
    QString Importa_Encomenda_Fornecedor_str(const QString &strEntidade, const QString &strContribuinte,
                                             const QString &strCodigoBVX, const QString &strCodigoExterno,
                                             const QString &strNomeBVX, const QString &strDirectorio,
                                             const QString &strFicheiro, const QString &strValidarConteudo);

    // The same for the file strFicheiro of folder (as opened by the cycle
    // through the checked walk and held by instance()), saying what became
    // of the file and why it stayed. Another
    // program's lock held past the lock wait is thrown (db::DatabaseError,
    // a time-out) once the file is back in its folder, or, when the commit
    // was asked for, left under its send name to the next recovery.
    SupplierOutcome importSupplierFile(const QString &strEntidade, const QString &strContribuinte,
                                       const QString &strCodigoBVX, const QString &strCodigoExterno,
                                       const QString &strNomeBVX, const fs::Folder &folder, const QString &strFicheiro,
                                       const QString &strValidarConteudo, QString *reason = nullptr);

    // Lets window events run; called on a time basis while a supplier
    // file's message is made, never inside a transaction.
    void setEventPass(std::function<void()> pass) { m_eventPass = std::move(pass); }
    // The longest stretch between passes, in milliseconds, a supplier file's
    // message is made with.
    static constexpr int kEventPassMs = 50;

    // How long a supplier import's statement waits for another program's
    // lock on the database (0: the command time-out).
    void setLockWait(int milliseconds) { m_lockWaitMs = milliseconds; }

    void setSupplierFileLimit(qint64 bytes) { m_supplierFileLimit = bytes; }
    qint64 supplierFileLimit() const { return m_supplierFileLimit; }

    // Called at each step of the cycle (tests stop the cycle there); with an
    // event pass set, BeforeSupplierCommit comes on the thread that writes
    // the order.
    void setStepHook(std::function<void(CycleStep)> hook) { m_stepHook = std::move(hook); }
    void step(CycleStep at) const {
        if (m_stepHook)
            m_stepHook(at);
    }

    orderfiles::ControllerInstance &instance() { return m_instance; }
    ControllerClock &clock() { return m_clock; }

    // Creates ControladorFicheiros, or its missing columns, once per run.
    void ensureFilesTable(db::Connection &conn);

    // What became of a supplier order's transaction.
    enum class SupplierCommit { Committed, NotWritten, TakenBack };

    // The client equivalence columns a client file is made from.
    struct ClientEquivalence;

private:
    // The steps of prepareClientFile. The equivalence read, its folder checked
    // (once a cycle, *checked) and its fixed name tested; false when no file
    // is made now, result saying why.
    bool checkClientTarget(db::Connection &conn, const QString &strEntidade, const QString &strEmissor,
                           const NameTaken &taken, ClientEquivalence &eq, ClientFile &result,
                           const fs::Folder **checked);
    // The content deciphered into the file's lines; false, reason saying why,
    // when it gives none.
    bool readClientOrder(const QString &strConteudo, const ClientEquivalence &eq, orderfiles::ClientOrderFile &file,
                         QString &reason) const;
    // Its name (stamped when asked), date, time, bytes and log line.
    void finishClientFile(const ClientEquivalence &eq, const QString &strRecebidaData,
                          orderfiles::ClientOrderFile &file, ClientFile &result);

    // A supplier file read and checked, ready to be sent.
    struct SupplierOrder {
        const fs::Folder *dir = nullptr;        // this cycle's, held by the instance
        QString path, name;                     // path: for records and the log
        QString sendName, sendPath, instanceId; // once taken
        QString date, number;
        QList<orderfiles::SupplierProductLine> products;
    };
    // Reads and checks the file; its outcome when it is not to be sent.
    std::optional<SupplierOutcome> readSupplierOrder(db::Connection &conn, const fs::Folder &folder,
                                                     const QString &strFicheiro, const QString &strValidarConteudo,
                                                     const QString &strCodigoExterno, const QString &strNomeBVX,
                                                     SupplierOrder &order, QString *reason);
    // Records it as pending and moves it to a send name (durably); Gone
    // when another controller took it first.
    std::optional<SupplierOutcome> takeSupplierFile(db::Connection &conn, SupplierOrder &order);
    // What follows the order's transaction: the file deleted once sent, put
    // back when not.
    SupplierOutcome settleSupplierOrder(db::Connection &conn, const SupplierOrder &order, SupplierCommit committed,
                                        const QString &strNomeBVX, QString *reason);
    // An import that failed (e, being handled): the file put back unless its
    // commit was asked for, the failure logged; another program's lock held
    // past the wait is thrown again.
    void supplierImportFailed(db::Connection &conn, const SupplierOrder &order, bool moved, const std::exception &e,
                              QString *reason);
    // Puts the file back under its own name after a send that did not
    // happen, durably; false leaves it for the next cycle's recovery.
    bool putBack(const SupplierOrder &order);
    // Stages the lines and writes the order message in one transaction that
    // confirms the pending record (aside when there is an event pass);
    // nothing stays when it does not commit.
    SupplierCommit commitSupplierOrder(db::Connection &conn, SupplierOrder &order, const QString &sendPath,
                                       const QString &strEntidade, const QString &strContribuinte,
                                       const QString &strCodigoBVX, const QString &strCodigoExterno,
                                       const QString &strNomeBVX);
    // The event pass, at most every kEventPassMs.
    void throttledEventPass();
    // The sent file deleted, then its record once the deletion is durable.
    void clearSentFile(db::Connection &conn, const SupplierOrder &order);

    OpenConnection m_open;
    ControllerClock &m_clock;
    Log m_log;
    QString m_decimalPoint;
    qint64 m_supplierFileLimit = kDefaultSupplierFileLimit;
    int m_lockWaitMs = 0;
    std::function<void(CycleStep)> m_stepHook;
    std::function<void()> m_eventPass;
    QElapsedTimer m_sinceEventPass;
    orderfiles::ControllerInstance m_instance;
    QSet<QString> m_notSentLogged; // by ControllerInstance::fileKey
    QSet<QString> m_headerLogged;  // files refused for a header line, the same
    // Set once a supplier order's commit was asked for: a failure after it
    // leaves the outcome to what the database holds.
    std::atomic<bool> m_commitAsked{false};
    bool m_filesTableReady = false;
};

// "<< ATENÇÃO >> (" + description + ")"
QString attentionLogLine(const QString &description);

} // namespace zp
