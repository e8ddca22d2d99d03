#include "app/controller/controllercycle.h"

#include "app/orderfiles/controllerclock.h"
#include "app/orderfiles/filerecords.h"
#include "app/orderfiles/orderfile.h"
#include "app/records/Brelvix.h"
#include "common/data/connexao.h"
#include "common/text/messagecipher.h"
#include "common/text/numbers.h"
#include "common/text/passphrase.h"
#include "common/text/strings.h"
#include "platform/core/log.h"
#include "platform/db/connection.h"
#include "platform/fs/files.h"

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QList>

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <sys/stat.h>

namespace zp {

using orderfiles::FileRecords;

namespace {

// strFiltroTipos: the handled types, as a fixed condition.
const QString kTypeFilter =
    QStringLiteral(" and (FicheirosRecebe.Tipo='0001' or FicheirosRecebe.Tipo='0003' or FicheirosRecebe.Tipo='0007' or "
                   "FicheirosRecebe.Tipo='0008' or FicheirosRecebe.Tipo='5000') ");

QString textOf(const QVariant &value) { return cycleColumnText(value); }

// The cause of a cycle that waited too long for the database.
const QString kLockedLine = QStringLiteral("A base de dados está bloqueada por outro programa: "
                                           "o ciclo termina e repete-se no próximo");

QList<ControllerCycle::Entity> readEntities(db::Connection &conn) {
    QList<ControllerCycle::Entity> entities;
    db::Reader rows = conn.query(QStringLiteral("select Codigo, Contribuinte from ClientesBVX") +
                                 conn.dialect().noLock() + QStringLiteral("order by Codigo"));
    while (rows.next())
        entities.append({textOf(rows.value(0)), textOf(rows.value(1))});
    return entities;
}

struct SupplierEquivalence {
    QString codigoBvx;
    QString codigoExterno;
    QString nomeBvx;
    QString directorio;
    QString nomeFicheiro;
    QString extensao;
    QString validarConteudo;
    QString activo;
};

// The folder and the name of a path.
QString folderPart(const QString &path) {
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}
QString namePart(const QString &path) { return path.mid(path.lastIndexOf(u'/') + 1); }

// A flag is set only when it holds exactly "S" (the edit dialog ticks its
// box for nothing else).
bool isYes(const QString &flag) { return flag == QLatin1String("S"); }

} // namespace

QString cycleColumnText(const QVariant &value) {
    if (value.isNull())
        return QString();
    switch (value.typeId()) {
    case QMetaType::QDate: return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QDateTime:
        // The day only: a time of day would break the order file's 8-digit date.
        return value.toDateTime().date().toString(QStringLiteral("yyyy-MM-dd"));
    default: return value.toString();
    }
}

ControllerCycle::ControllerCycle(OpenConnection open, ControllerClock &clock, ControllerSink &sink,
                                 const QString &decimalPoint)
    : m_open(open),
      m_clock(clock),
      m_sink(sink),
      m_operations(
          open, clock, [&sink](const QString &line) { sink.log(line); }, decimalPoint) {
    m_operations.setEventPass([&sink] { sink.letEventsRun(); });
    m_operations.setLockWait(m_lockWaitMs);
}

int ControllerCycle::readInterval() {
    int interval = 0;
    try {
        db::Connection conn;
        if (m_open(conn)) {
            const QString sql = QStringLiteral("select ") + conn.dialect().top(1) +
                                QStringLiteral("TempoEnvio from ParamGeral") + conn.dialect().noLock() +
                                conn.dialect().limit(1);
            const double value = text::readNumber(textOf(conn.scalar(sql)));
            if (std::isfinite(value))
                interval = int(std::clamp(std::round(value), -1.0, 32767.0));
        }
    } catch (const std::exception &) {
        interval = 0;
    }
    return interval < 1 ? 5 : interval;
}

void ControllerCycle::loadReceivers() {
    m_receivers.clear();
    try {
        db::Connection conn;
        if (!m_open(conn))
            return;
        db::Reader rows = conn.query(QStringLiteral("select Codigo from ClientesBVX") + conn.dialect().noLock());
        while (rows.next())
            m_receivers.append(textOf(rows.value(0)));
    } catch (const std::exception &) {
        // As without a connection: the count covers every receiver.
        m_receivers.clear();
    }
}

int ControllerCycle::countWaiting(db::Connection &conn) const {
    QString where = QStringLiteral(" and FicheirosRecebe.Processada='N' ") + kTypeFilter;
    QVariantList values;
    if (!m_receivers.isEmpty()) {
        where += QStringLiteral(" and (");
        for (qsizetype i = 0; i < m_receivers.size(); ++i) {
            where += i == 0 ? QStringLiteral("FicheirosRecebe.Receptor=?")
                            : QStringLiteral(" or FicheirosRecebe.Receptor=?");
            values.append(m_receivers.at(i));
        }
        where += QStringLiteral(") ");
    }
    QString column = QStringLiteral("NumRegisto");
    return Gerex::ContaRegistos_lng(QStringLiteral("FicheirosRecebe"), column, where, conn, QString(), false, values);
}

ControllerCycle::Outcome ControllerCycle::run() {
    db::Connection conn;
    bool opened = false;
    try {
        opened = m_open(conn);
    } catch (const std::exception &e) {
        log::warning(zpController(),
                     QStringLiteral("the cycle's connection failed: ") + QString::fromLocal8Bit(e.what()));
        opened = false;
    }
    if (!opened)
        return Outcome::NoConnection;
    QString failure, detail;
    try {
        // Another program's lock is waited for a short while only, the
        // window's events running meanwhile.
        conn.setLockWait(m_lockWaitMs, [this] { m_sink.letEventsRun(); });
        // Nothing can be deciphered or enciphered without the pass phrase:
        // the cycle says why instead of leaving every message waiting
        // unexplained. Its key is scheduled once for the whole cycle.
        const Tessun::KeyScope key;
        // Each cycle walks its folders afresh: one mounted or swapped since
        // is seen as it is now.
        struct Folders {
            orderfiles::ControllerInstance &instance;
            ~Folders() { instance.forgetFolders(); }
        } folders{m_operations.instance()};
        folders.instance.forgetFolders();
        m_claimed.clear();
        m_placedRecords.clear();
        recover(conn);
        const int waiting = countWaiting(conn);
        if (waiting > 0)
            receivePhase(conn, waiting);
        cleanStaging(conn);
        supplierPhase(conn);
        conn.close();
        return Outcome::Completed;
    } catch (const db::DatabaseError &e) {
        failure = e.description();
        if (db::isTimeOut(e)) {
            m_sink.progressFinished();
            m_sink.log(attentionLogLine(kLockedLine));
            log::warning(zpController(), QStringLiteral("cycle ended waiting for the database: ") + failure);
            return Outcome::Failed;
        }
    } catch (const Error &e) {
        failure = e.description();
        detail = e.detail();
    } catch (const std::exception &e) {
        failure = errors::unexpectedText(QString());
        detail = QString::fromLocal8Bit(e.what());
    }
    // Portuguese in the window's log, the system's details in the program's.
    m_sink.progressFinished();
    m_sink.log(attentionLogLine(failure));
    log::warning(zpController(), QStringLiteral("cycle ended by an error: ") + errors::withDetail(failure, detail));
    return Outcome::Failed;
}

void ControllerCycle::reportMessage(qint64 key, const QString &entity, const QString &emissor,
                                    const QString &recebidaData, const QString &reason) {
    if (reason.isEmpty() || m_reportedMessages.contains(key))
        return;
    m_reportedMessages.insert(key);
    log::warning(zpController(), QStringLiteral("message %1 received %2 for entity %3 from %4 waits: %5")
                                     .arg(QString::number(key), recebidaData, entity, emissor, reason));
}

void ControllerCycle::reportWaitingForReader(qint64 key, const QString &entity, const QString &emissor,
                                             const QString &recebidaData, const QString &path) {
    // Once per file: a backlog for one fixed name is one condition.
    const QString condition = QStringLiteral("reader:") + path;
    if (m_reportedFiles.contains(condition))
        return;
    m_reportedFiles.insert(condition);
    reportMessage(key, entity, emissor, recebidaData,
                  QStringLiteral("its file \"%1\" still waits for its reader").arg(path));
}

void ControllerCycle::reportFolder(const QString &folder, const QString &reason) {
    if (reason.isEmpty() || m_reportedFiles.contains(QStringLiteral("folder:") + folder))
        return;
    m_reportedFiles.insert(QStringLiteral("folder:") + folder);
    log::warning(zpController(), reason + QStringLiteral(": nothing is written, taken or deleted there"));
}

void ControllerCycle::reportFile(const QString &path, const QString &what, const QString &reason) {
    if (reason.isEmpty() || m_reportedFiles.contains(path))
        return;
    m_reportedFiles.insert(path);
    log::warning(zpController(), QStringLiteral("%1 \"%2\" stays: %3").arg(what, path, reason));
}

void ControllerCycle::recover(db::Connection &conn) {
    m_operations.ensureFilesTable(conn);
    // The equivalences' folders and those the records name: a folder edited
    // since a stop, or away for a while, still has its files settled.
    QStringList folders;
    auto addFolder = [&folders](const QString &folder) {
        if (!folder.isEmpty() && !folders.contains(folder))
            folders.append(folder);
    };
    for (const char *table : {"EquivalenciasClientes", "EquivalenciasFornecedores"}) {
        db::Reader rows = conn.query(QStringLiteral("select distinct Directorio from ") + QLatin1String(table));
        while (rows.next())
            if (const QString directorio = textOf(rows.value(0));
                fs::folderForm(directorio) == fs::FolderForm::Absolute)
                addFolder(fs::folderOf(directorio));
    }
    QList<Recorded> recorded;
    {
        db::Reader rows = conn.query(QStringLiteral("select Ficheiro, Instancia from ") + FileRecords::kTable);
        while (rows.next())
            recorded.append({textOf(rows.value(0)), textOf(rows.value(1))});
    }
    for (const Recorded &record : std::as_const(recorded))
        addFolder(folderPart(record.path));

    // Only a folder read now can tell that a recorded file is gone, and only
    // of the controllers it shows to have written there.
    QMap<QString, SeenFolder> read;
    for (const QString &folder : std::as_const(folders)) {
        SeenFolder seen;
        seen.trusted = writersShown(folder, recorded);
        if (recoverFolder(conn, folder, seen))
            read.insert(folder, seen);
    }
    m_foreignFolders.clear();
    forgetSettled(conn, recorded, read);
    removeDeadLocks(conn, read);
}

void ControllerCycle::removeDeadLocks(db::Connection &conn, const QMap<QString, SeenFolder> &read) {
    // A dead controller's lock file is its evidence in the folder: deleted
    // (durably) only once none of its files is left there and none of its
    // records names the folder any more.
    bool any = false;
    for (const SeenFolder &seen : read)
        any |= !seen.emptied.isEmpty();
    if (!any)
        return;
    QSet<QString> recordedIn; // "<folder>/<instance>"
    {
        db::Reader rows = conn.query(QStringLiteral("select Ficheiro, Instancia from ") + FileRecords::kTable);
        while (rows.next()) {
            const Recorded record{textOf(rows.value(0)), textOf(rows.value(1))};
            for (const QString &id : record.instances())
                recordedIn.insert(folderPart(record.path) + u'/' + id);
        }
    }
    orderfiles::ControllerInstance &instance = m_operations.instance();
    for (auto it = read.cbegin(); it != read.cend(); ++it)
        for (const QString &id : it->emptied) {
            if (recordedIn.contains(it.key() + u'/' + id))
                continue;
            QString error;
            if (!instance.removeDeadLock(it.key(), id, &error))
                log::warning(zpController(), QStringLiteral("the lock file of a controller that no longer runs stays "
                                                            "in \"%1\" until the next cycle: %2")
                                                 .arg(it.key(), error));
        }
}

QStringList ControllerCycle::Recorded::instances() const {
    QStringList ids{instancia};
    Hidden hidden;
    const QFileInfo info(path);
    if (orderfiles::ControllerInstance::parse(info.absolutePath(), info.fileName(), hidden))
        ids.append(hidden.instance);
    return ids;
}

QSet<QString> ControllerCycle::writersShown(const QString &folder, const QList<Recorded> &recorded) {
    // An unmounted share's empty mount point, or another folder in its
    // place, reads fine: a controller's files count as gone from a folder
    // only when it shows that controller's lock file (made and synced before
    // any of its files, and made once per id and folder: a lock that vanished
    // from view is made again under a new id) or one of the files recorded
    // for it.
    QSet<QString> shown;
    const fs::Folder *dir = m_operations.instance().folder(folder);
    QStringList names;
    if (!dir || !fs::namesIn(*dir, names))
        return shown;
    for (const Recorded &record : recorded)
        if (folderPart(record.path) == folder && fs::existsIn(*dir, namePart(record.path)))
            for (const QString &id : record.instances())
                shown.insert(id);
    for (const QString &name : std::as_const(names)) {
        Hidden lock;
        if (name.endsWith(QLatin1String(".lock")) && orderfiles::ControllerInstance::parse(folder, name, lock) &&
            lock.kind == Hidden::Lock)
            shown.insert(lock.instance);
    }
    return shown;
}

bool ControllerCycle::recoverFolder(db::Connection &conn, const QString &folder, SeenFolder &seen) {
    orderfiles::ControllerInstance &instance = m_operations.instance();
    using Hidden = orderfiles::ControllerInstance::Hidden;
    using Owner = orderfiles::ControllerInstance::Owner;
    const QString me = instance.id(folder);
    bool changed = false;
    QStringList settled; // records forgotten once the folder is synced
    QStringList untestable;
    const bool listed = instance.recoverFolder(
        folder,
        [&](const Hidden &hidden) {
            const fs::Folder *dir = instance.folder(folder);
            if (!dir)
                return;
            QString error;
            switch (hidden.kind) {
            case Hidden::Lock: break;
            case Hidden::Temporary:
                // Never committed, whoever wrote it: a writer that still
                // runs finds it gone and writes its message again.
                changed |= fs::removeIn(*dir, hidden.file);
                break;
            case Hidden::Ready: {
                const std::optional<orderfiles::FileRecord> record = FileRecords::find(conn, hidden.path);
                if (record) {
                    // Committed: its message is marked and answered.
                    const QString name = record->destino.isEmpty() ? hidden.name : record->destino;
                    if (placeRecovered(conn, *dir, hidden, name)) {
                        changed = true;
                        settled.append(hidden.path);
                    }
                } else if (hidden.owner == Owner::Unproven && mayStillCommit(conn, hidden)) {
                    break; // its controller may still commit it
                } else if (!messageMarked(conn, hidden.key) || seen.trusted.contains(hidden.instance)) {
                    // Never committed: its message waits, or the folder is
                    // the one its controller wrote in, where its record
                    // would still be (another controller's losing copy).
                    changed |= fs::removeIn(*dir, hidden.file);
                } else {
                    reportFile(hidden.path, QStringLiteral("hidden client file"),
                               QStringLiteral("has no record though its message %1 is marked, in a folder that shows "
                                              "no sign of its controller: neither placed nor deleted")
                                   .arg(QString::number(hidden.key)));
                }
                break;
            }
            case Hidden::Send: {
                std::optional<orderfiles::FileRecord> record = FileRecords::find(conn, hidden.path);
                // A pending one is taken back first: its sender can no longer
                // commit it (its transaction finds it no longer pending).
                if (record && record->estado == QLatin1String("P") && !FileRecords::takeBack(conn, hidden.path, me))
                    record = FileRecords::find(conn, hidden.path);
                if (record && record->committed()) {
                    if (fs::removeIn(*dir, hidden.file, &error)) {
                        changed = true;
                        settled.append(hidden.path);
                    }
                } else if (record || !hidden.name.isEmpty()) {
                    const QString name = record ? record->destino : hidden.name;
                    if (fs::renameIn(*dir, hidden.file, name, &error)) {
                        changed = true;
                        if (record)
                            settled.append(hidden.path);
                    } else if (fs::existsIn(*dir, name) && fs::sameFileIn(*dir, hidden.file, name) &&
                               fs::removeIn(*dir, hidden.file)) {
                        // Both names after a hard link that was not undone:
                        // the file under its own name is the one.
                        changed = true;
                        if (record)
                            settled.append(hidden.path);
                    } else {
                        reportFile(dir->filePath(name), QStringLiteral("supplier file"),
                                   QStringLiteral("waits under \"%1\" to be put back: %2").arg(hidden.path, error));
                    }
                } else {
                    reportFile(hidden.path, QStringLiteral("hidden supplier file"),
                               QStringLiteral("has no record of its name"));
                }
                break;
            }
            }
        },
        &untestable, &seen.dead, &seen.emptied);
    for (const QString &why : std::as_const(untestable)) {
        const QString lock = folder + QStringLiteral("/.zpc.") + why.left(16) + QStringLiteral(".lock");
        if (m_reportedFiles.contains(lock))
            continue;
        m_reportedFiles.insert(lock);
        log::warning(zpController(), QStringLiteral("the lock file \"%1\" of another controller cannot be tested "
                                                    "(%2): only what the database decides of its files is settled")
                                         .arg(lock, why.mid(18)));
    }
    if (!listed)
        return false;
    if (const fs::Folder *dir = instance.folder(folder); changed && (!dir || !dir->sync()))
        return true; // the records wait for a sync that goes through
    for (const QString &path : std::as_const(settled))
        FileRecords::forget(conn, path);
    return true;
}

bool ControllerCycle::placeRecovered(db::Connection &conn, const fs::Folder &dir, const Hidden &hidden,
                                     const QString &name) {
    QString error;
    // A stop between the hard link and the unlink of a final rename: another
    // name still holds the file, under its final name or wherever its reader
    // moved it since. It was placed.
    if (fs::linkCountIn(dir, hidden.file) > 1 && fs::removeIn(dir, hidden.file, &error))
        return true;
    if (fs::renameIn(dir, hidden.file, name, &error)) {
        m_sink.log(recoveredLogLine(conn, hidden.key, name));
        return true;
    }
    // After a hard link that was not undone both names hold it: placed.
    if (fs::existsIn(dir, name) && fs::sameFileIn(dir, hidden.file, name) && fs::removeIn(dir, hidden.file, &error))
        return true;
    reportFile(dir.filePath(name), QStringLiteral("client file"),
               QStringLiteral("waits under \"%1\" for its name: %2").arg(hidden.path, error));
    return false;
}

bool ControllerCycle::messageMarked(db::Connection &conn, qint64 key) {
    const QVariant state =
        conn.scalar(QStringLiteral("select Processada from FicheirosRecebe where NumRegisto = ?"), {key});
    return textOf(state) == QLatin1String("S");
}

bool ControllerCycle::mayStillCommit(db::Connection &conn, const Hidden &hidden) {
    // Another instance's uncommitted file, its lock gone or untestable: it
    // can commit only while its message waits. Read in this order, a mark
    // seen here has its record visible too.
    const QVariant state =
        conn.scalar(QStringLiteral("select Processada from FicheirosRecebe where NumRegisto = ?"), {hidden.key});
    if (textOf(state) == QLatin1String("N"))
        return true;
    return FileRecords::find(conn, hidden.path).has_value();
}

QString ControllerCycle::recoveredLogLine(db::Connection &conn, qint64 key, const QString &fileName) {
    QString nome;
    try {
        db::Reader row =
            conn.query(QStringLiteral("select e.NomeBVX from FicheirosRecebe r inner join EquivalenciasClientes e "
                                      "on e.CodigoBVXAutorizado = r.Receptor and e.CodigoBVX = r.Emissor "
                                      "where r.NumRegisto = ? order by case when e.Activo = 'S' then 0 else 1 end"),
                       {key});
        if (row.next())
            nome = textOf(row.value(0));
    } catch (const std::exception &e) {
        log::warning(zpController(), QStringLiteral("the partner of message %1 cannot be read: %2")
                                         .arg(QString::number(key), QString::fromLocal8Bit(e.what())));
    }
    return orderfiles::clientFileLogLine(nome, fileName);
}

void ControllerCycle::forgetSettled(db::Connection &conn, const QList<Recorded> &recorded,
                                    const QMap<QString, SeenFolder> &read) {
    // A record whose file is gone from a folder read now, that shows its
    // controller wrote there, was settled; the folder is synced first, so
    // the change it describes is durable.
    orderfiles::ControllerInstance &instance = m_operations.instance();
    QMap<QString, QStringList> gone;
    for (const Recorded &record : recorded) {
        const QString folder = folderPart(record.path);
        const auto seen = read.constFind(folder);
        if (seen == read.cend())
            continue;
        const fs::Folder *dir = instance.folder(folder);
        if (!dir || fs::existsIn(*dir, namePart(record.path)))
            continue;
        bool shown = false;
        for (const QString &id : record.instances())
            shown |= seen->trusted.contains(id);
        if (shown) {
            gone[folder].append(record.path);
            continue;
        }
        // Its records are kept, and nothing new delivered there, until the
        // folder the files were written in shows again.
        m_foreignFolders.insert(folder);
        if (!m_reportedFiles.contains(QStringLiteral("foreign:") + folder)) {
            m_reportedFiles.insert(QStringLiteral("foreign:") + folder);
            log::warning(zpController(),
                         QStringLiteral("the folder \"%1\" looks empty or foreign (a share not mounted?): it shows "
                                        "neither the hidden files recorded there nor a lock file of the controllers "
                                        "that wrote them; their records are kept")
                             .arg(folder));
        }
    }
    for (auto it = gone.cbegin(); it != gone.cend(); ++it) {
        const fs::Folder *dir = instance.folder(it.key());
        if (!dir || !dir->sync())
            continue;
        for (const QString &path : it.value()) {
            const std::optional<orderfiles::FileRecord> record = FileRecords::find(conn, path);
            if (!record)
                continue;
            // A pending record of an instance that may still run: it has not
            // moved its file there yet.
            if (record->estado == QLatin1String("P") && !instance.isMine(record->instancia) &&
                !read.value(it.key()).dead.contains(record->instancia) &&
                instance.testLock(it.key(), record->instancia) != fs::LockFile::Result::Locked)
                continue;
            FileRecords::forget(conn, path);
        }
    }
}

void ControllerCycle::receivePhase(db::Connection &conn, int waiting) {
    m_sink.progressStarted(waiting);
    for (const Entity &entity : readEntities(conn))
        receiveEntity(conn, entity);
    if (!m_placedRecords.isEmpty()) {
        db::Transaction transaction(conn);
        forgetPlaced(conn);
        transaction.commit();
        m_placedRecords.clear();
    }
    m_sink.progressFinished();
}

bool ControllerCycle::nameTaken(const QString &path) {
    // Held by this cycle's batch or by a file its reader has not taken yet.
    if (m_claimed.contains(path))
        return true;
    const fs::Folder *dir = m_operations.instance().folder(folderPart(path));
    return dir && fs::existsIn(*dir, namePart(path));
}

void ControllerCycle::receiveEntity(db::Connection &conn, const Entity &entity) {
    // Committed rows only (no table hint): a message another program is still
    // inserting, and may take back, never becomes an order file. Keys first,
    // then each row: only one content is held at a time.
    const QString keysSql = QStringLiteral("select NumRegisto from FicheirosRecebe "
                                           "where Processada = 'N' and Receptor = ?") +
                            kTypeFilter + QStringLiteral("order by NumRegisto");
    QList<qint64> keys;
    {
        db::Reader rows = conn.query(keysSql, {entity.codigo});
        while (rows.next())
            keys.append(rows.value(0).toLongLong());
    }
    QList<Converted> converted;
    // An error ends the cycle: the batch's files not yet handed to the marks
    // go with it.
    struct Unsent {
        QList<Converted> &converted;
        orderfiles::ControllerInstance &instance;
        ~Unsent() {
            for (const Converted &done : std::as_const(converted))
                if (const fs::Folder *dir = instance.folder(done.folder))
                    fs::removeIn(*dir, done.temporary);
        }
    } unsent{converted, m_operations.instance()};
    QElapsedTimer batchAge;
    for (const qint64 key : std::as_const(keys)) {
        if (std::optional<Converted> done = convertRow(conn, entity, key)) {
            if (converted.isEmpty())
                batchAge.start();
            converted.append(std::move(*done));
        }
        m_sink.progressAdvanced();
        // Converted or passed over: a long walk leaves the window answering.
        m_sink.letEventsRun();
        // A batch stays small and short (stamped names wait a second each).
        if (converted.size() >= kMarkBatch || (!converted.isEmpty() && batchAge.elapsed() >= m_markBatchMs))
            markConverted(conn, entity, converted);
    }
    markConverted(conn, entity, converted);
}

std::optional<ControllerCycle::Converted> ControllerCycle::convertRow(db::Connection &conn, const Entity &entity,
                                                                      qint64 key) {
    const QString rowSql = QStringLiteral("select NumRegisto, Emissor, Receptor, Tipo, Processada, RecebidaData, "
                                          "RecebidaNomeFicheiro, Conteudo from FicheirosRecebe") +
                           QStringLiteral(" where NumRegisto = ? and Processada = 'N'");
    Converted done;
    QString recebidaData, conteudo;
    {
        db::Reader row = conn.query(rowSql, {key});
        if (!row.next())
            return std::nullopt;
        done.key = key;
        done.emissor = textOf(row.value(1));
        done.tipo = textOf(row.value(3));
        recebidaData = textOf(row.value(5));
        done.nomeFicheiro = textOf(row.value(6));
        conteudo = textOf(row.value(7));
    }
    const ClientFile file = m_operations.prepareClientFile(conn, entity.codigo, done.emissor, recebidaData, conteudo,
                                                           [this](const QString &path) { return nameTaken(path); });
    conteudo.clear();
    if (file.logLine.isEmpty() && !file.path.isEmpty()) {
        reportWaitingForReader(key, entity.codigo, done.emissor, recebidaData, file.path);
        return std::nullopt;
    }
    if (file.logLine.isEmpty() && file.folderRefused) {
        // Said once per run for the folder, not for each of its messages.
        reportFolder(file.folder, file.reason);
        return std::nullopt;
    }
    if (file.logLine.isEmpty()) {
        reportMessage(key, entity.codigo, done.emissor, recebidaData, file.reason);
        return std::nullopt;
    }
    if (m_foreignFolders.contains(file.folder)) {
        // Nothing is delivered where the program cannot tell the folder is
        // the one its records were written in (a share not mounted).
        if (!m_reportedFiles.contains(QStringLiteral("foreign-waits:") + file.folder)) {
            m_reportedFiles.insert(QStringLiteral("foreign-waits:") + file.folder);
            log::warning(zpController(), QStringLiteral("the folder \"%1\" looks empty or foreign: its new messages "
                                                        "wait until it shows its recorded files again")
                                             .arg(file.folder));
        }
        return std::nullopt;
    }
    if (nameTaken(file.path)) {
        // A file of that name still waits for its reader: never replaced.
        reportWaitingForReader(key, entity.codigo, done.emissor, recebidaData, file.path);
        return std::nullopt;
    }
    orderfiles::ControllerInstance &instance = m_operations.instance();
    QString error;
    if (instance.enter(file.folder, &error))
        if (const fs::Folder *dir = instance.folder(file.folder, &error))
            done.temporary =
                fs::createIn(*dir, instance.temporaryPrefix(file.folder), instance.suffix(), file.bytes, &error);
    if (done.temporary.isEmpty()) {
        reportMessage(key, entity.codigo, done.emissor, recebidaData,
                      QStringLiteral("its file \"%1\" cannot be written: %2").arg(file.path, error));
        return std::nullopt;
    }
    m_operations.step(CycleStep::AfterTemporaryWrite);
    done.logLine = file.logLine;
    done.folder = file.folder;
    done.path = file.path;
    m_claimed.insert(file.path);
    return done;
}

void ControllerCycle::markConverted(db::Connection &conn, const Entity &entity, QList<Converted> &converted) {
    if (converted.isEmpty())
        return;
    QList<Converted> batch = std::exchange(converted, {});
    if (!makeReady(entity, batch))
        return;
    m_operations.step(CycleStep::AfterReadyRename);
    commitMarks(conn, entity, batch);
    m_operations.step(CycleStep::AfterCommit);
    placeBatch(batch);
    logBatch(batch);
}

void ControllerCycle::dropFile(Converted &done, const QString &name) {
    if (const fs::Folder *dir = m_operations.instance().folder(done.folder))
        fs::removeIn(*dir, name);
    m_claimed.remove(done.path);
    done.path.clear(); // not in this batch any more: the message waits
}

bool ControllerCycle::makeReady(const Entity &entity, QList<Converted> &batch) {
    // 2. Whole and on disk under ready names before any mark.
    orderfiles::ControllerInstance &instance = m_operations.instance();
    QStringList folders;
    for (const Converted &done : std::as_const(batch))
        if (!folders.contains(done.folder))
            folders.append(done.folder);
    for (const QString &folder : std::as_const(folders)) {
        QString error;
        if (const fs::Folder *dir = instance.folder(folder, &error); dir && fs::syncDataIn(*dir, &error))
            continue;
        for (Converted &done : batch)
            if (done.folder == folder) {
                reportMessage(done.key, entity.codigo, done.emissor, QString(),
                              QStringLiteral("its file cannot be synced: ") + error);
                dropFile(done, done.temporary);
            }
    }
    QStringList renamedIn;
    for (Converted &done : batch) {
        if (done.path.isEmpty())
            continue;
        QString error;
        // The name and the record carry the id the folder has now.
        done.instance = instance.id(done.folder);
        done.readyName = instance.readyName(done.folder, done.key);
        done.ready = done.folder + u'/' + done.readyName;
        const fs::Folder *dir = instance.folder(done.folder, &error);
        if (!dir || !fs::renameIn(*dir, done.temporary, done.readyName, &error)) {
            reportMessage(done.key, entity.codigo, done.emissor, QString(),
                          QStringLiteral("its file cannot be renamed: ") + error);
            dropFile(done, done.temporary);
        } else if (!renamedIn.contains(done.folder)) {
            renamedIn.append(done.folder);
        }
    }
    bool ready = false;
    for (const QString &folder : std::as_const(renamedIn)) {
        QString error;
        if (const fs::Folder *dir = instance.folder(folder, &error); dir && dir->sync(&error)) {
            ready = true;
            continue;
        }
        for (Converted &done : batch)
            if (done.folder == folder && !done.path.isEmpty()) {
                reportMessage(done.key, entity.codigo, done.emissor, QString(),
                              QStringLiteral("its folder cannot be synced: ") + error);
                dropFile(done, done.readyName);
            }
    }
    return ready;
}

bool ControllerCycle::markOne(db::Connection &conn, const Entity &entity, Converted &done, QString *refusal) {
    // No message is marked that another controller marked meanwhile (it
    // logged and answered it).
    const QString markSql = QStringLiteral("update FicheirosRecebe set Processada = 'S' "
                                           "where NumRegisto = ? and Processada = 'N'");
    done.marked = done.replied = done.replySent = false;
    if (conn.execute(markSql, {done.key}) == 0)
        return true;
    FileRecords::insert(conn, done.ready, done.instance, namePart(done.path), QStringLiteral("S"));
    if ((done.tipo == QLatin1String("0007") || done.tipo == QLatin1String("0008")) &&
        !text::isBlank(done.nomeFicheiro)) {
        QString sender = entity.codigo;
        QString receiver = done.emissor;
        QString number;
        try {
            done.replySent =
                Brelvix::instance().Gera_Ficheiro_bln(conn, QStringLiteral("9012"), done.nomeFicheiro, sender,
                                                      entity.contribuinte, receiver, QStringLiteral("C"), number);
        } catch (const db::DatabaseError &e) {
            // Another program in the way is no refusal: the cycle ends busy,
            // the messages unmarked.
            if (db::isTimeOut(e))
                throw;
            *refusal = e.description();
            return false;
        } catch (const Error &e) {
            *refusal = e.description();
            return false;
        } catch (const std::exception &e) {
            *refusal = QString::fromLocal8Bit(e.what());
            return false;
        }
        done.replied = true;
    }
    done.marked = true;
    return true;
}

void ControllerCycle::commitMarks(db::Connection &conn, const Entity &entity, QList<Converted> &batch) {
    // 3. Marks, replies and ready names in one transaction. A reply the
    // database refuses takes the batch back; then each message goes in a
    // transaction of its own, and one whose reply is refused stays
    // unprocessed, its file deleted, and says why.
    QList<Converted *> open;
    for (Converted &done : batch)
        if (!done.path.isEmpty())
            open.append(&done);
    try {
        QString refusal;
        bool refused = false;
        {
            db::Transaction transaction(conn);
            forgetPlaced(conn);
            for (Converted *done : std::as_const(open))
                if (!markOne(conn, entity, *done, &refusal)) {
                    refused = true;
                    break;
                }
            if (!refused) {
                open.clear(); // a commit that fails may have gone through
                transaction.commit();
                m_placedRecords.clear();
                return;
            }
        }
        while (!open.isEmpty()) {
            Converted &done = *open.first();
            db::Transaction transaction(conn);
            forgetPlaced(conn);
            if (markOne(conn, entity, done, &refusal)) {
                open.removeFirst();
                transaction.commit();
                m_placedRecords.clear();
            } else {
                open.removeFirst();
                conn.rollback();
                done.marked = false;
                refuseReply(entity, done, refusal);
            }
        }
    } catch (const std::exception &) {
        // Rolled back: these are not sent. Files whose commit may have gone
        // through stay for the next recovery.
        for (Converted *done : std::as_const(open))
            dropFile(*done, done->readyName);
        throw;
    }
}

void ControllerCycle::refuseReply(const Entity &entity, Converted &done, const QString &why) {
    dropFile(done, done.readyName);
    if (!m_reportedMessages.contains(done.key))
        m_sink.log(attentionLogLine(why));
    reportMessage(done.key, entity.codigo, done.emissor, QString(),
                  QStringLiteral("its \"9012\" reply was refused by the database: ") + why);
}

void ControllerCycle::placeBatch(QList<Converted> &batch) {
    // 4. Into place, never replacing; the records go once the names are
    // durable (with the next batch's transaction: one commit less per batch).
    QStringList placedIn;
    QStringList placed;
    bool first = true;
    for (Converted &done : batch) {
        if (done.path.isEmpty())
            continue;
        if (!done.marked) {
            dropFile(done, done.readyName);
            continue;
        }
        QString error;
        const fs::Folder *dir = m_operations.instance().folder(done.folder, &error);
        if (dir && fs::renameIn(*dir, done.readyName, namePart(done.path), &error)) {
            done.placed = true;
            placed.append(done.ready);
            if (!placedIn.contains(done.folder))
                placedIn.append(done.folder);
        } else {
            // Its message is marked: the next cycle's recovery places it.
            reportFile(done.path, QStringLiteral("client file"),
                       QStringLiteral("waits under \"%1\" for its name: %2").arg(done.ready, error));
        }
        m_claimed.remove(done.path);
        if (first) {
            first = false;
            m_operations.step(CycleStep::BetweenFinalRenames);
        }
    }
    for (const QString &folder : std::as_const(placedIn))
        if (const fs::Folder *dir = m_operations.instance().folder(folder); !dir || !dir->sync())
            for (const Converted &done : std::as_const(batch))
                if (done.folder == folder)
                    placed.removeAll(done.ready);
    m_placedRecords += placed;
}

void ControllerCycle::logBatch(const QList<Converted> &batch) {
    // A file left to the next recovery is logged when that places it.
    for (const Converted &done : batch) {
        if (!done.marked)
            continue;
        if (done.placed)
            m_sink.log(done.logLine);
        if (done.replied)
            m_sink.log(done.replySent
                           ? QStringLiteral("         - Envio de Resposta ao Pedido (9012)")
                           : QStringLiteral("         - Não foi possível Enviar a Resposta ao Pedido (9012)"));
    }
}

void ControllerCycle::forgetPlaced(db::Connection &conn) {
    // Cleared by the caller once its transaction commits.
    for (const QString &path : std::as_const(m_placedRecords))
        FileRecords::forget(conn, path);
}

void ControllerCycle::cleanStaging(db::Connection &conn) {
    // A large order leaves hundreds of thousands of rows: deleted a slice of
    // rows at a time (the keys the next rows hold, however far apart), the
    // window's events running in between. A stop request ends it between
    // slices; the next cycle deletes the rest.
    const db::Dialect &d = conn.dialect();
    const QString lastOfSlice = QStringLiteral("select max(k) from (select ") + d.top(kCleanSlice) +
                                QStringLiteral("NumRegisto as k from Encomendas_Fornecedores where Processada='S' "
                                               "and NumRegisto >= ? order by NumRegisto") +
                                d.limit(kCleanSlice) + QStringLiteral(") s");
    qint64 from = std::numeric_limits<qint64>::min();
    while (!m_sink.stopRequested()) {
        const QVariant last = conn.scalar(lastOfSlice, {from});
        if (last.isNull())
            return;
        const qint64 to = last.toLongLong();
        conn.execute(QStringLiteral("Delete from Encomendas_Fornecedores Where Processada='S' and NumRegisto >= ? "
                                    "and NumRegisto <= ?"),
                     {from, to});
        m_sink.letEventsRun();
        if (to == std::numeric_limits<qint64>::max())
            return;
        from = to + 1;
    }
}

void ControllerCycle::supplierPhase(db::Connection &conn) {
    const QString sql =
        QStringLiteral("select CodigoBVX, CodigoExterno, NomeBVX, Directorio, NomeFicheiro, "
                       "NomeFicheiro_Extensao, ValidarConteudo, Activo from EquivalenciasFornecedores") +
        conn.dialect().noLock() +
        QStringLiteral("where CodigoBVXAutorizado = ? and Directorio <> '' and NomeFicheiro <> '' "
                       "order by CodigoBVX");
    for (const Entity &entity : readEntities(conn)) {
        QList<SupplierEquivalence> equivalences;
        {
            db::Reader rows = conn.query(sql, {entity.codigo});
            while (rows.next())
                equivalences.append({textOf(rows.value(0)), textOf(rows.value(1)), textOf(rows.value(2)),
                                     textOf(rows.value(3)), textOf(rows.value(4)), textOf(rows.value(5)),
                                     textOf(rows.value(6)), textOf(rows.value(7))});
        }
        for (const SupplierEquivalence &eq : equivalences) {
            // An inactive supplier equivalence holds its files back.
            if (!isYes(eq.activo))
                continue;
            // Only an absolute folder, through the checked walk, as on the
            // client side; a missing one simply has no files.
            const QString folder = fs::folderOf(eq.directorio);
            if (fs::folderForm(eq.directorio) != fs::FolderForm::Absolute) {
                reportFolder(folder, fs::folderProblem(eq.directorio));
                continue;
            }
            QString why;
            bool refused = false;
            const fs::Folder *dir = m_operations.instance().folder(folder, &why, &refused);
            if (!dir) {
                if (refused)
                    reportFolder(folder, QStringLiteral("the folder \"%1\" cannot be used: %2").arg(folder, why));
                continue;
            }
            QStringList undecodable;
            const QStringList files = fs::matchingFiles(*dir, eq.nomeFicheiro + u'.' + eq.extensao, &undecodable);
            for (const QString &name : std::as_const(undecodable))
                reportFile(folder + u'/' + name,
                           QStringLiteral("supplier file of %1 (%2)").arg(eq.codigoBvx, eq.nomeBvx),
                           QStringLiteral("its name is not UTF-8 and is not taken; rename the file to have it sent"));
            if (files.isEmpty())
                continue;
            // A file that stayed earlier in this run no longer holds the
            // others back; it is tried again when it is the only one.
            QString file = files.first();
            for (const QString &name : files)
                if (!m_stayedFiles.contains(folder + u'/' + name)) {
                    file = name;
                    break;
                }
            const QString path = folder + u'/' + file;
            QString reason;
            const OrderFileOperations::SupplierOutcome outcome =
                m_operations.importSupplierFile(entity.codigo, entity.contribuinte, eq.codigoBvx, eq.codigoExterno,
                                                eq.nomeBvx, eq.directorio, file, eq.validarConteudo, &reason);
            if (outcome == OrderFileOperations::SupplierOutcome::Stayed ||
                outcome == OrderFileOperations::SupplierOutcome::NotSent) {
                m_stayedFiles.insert(path);
                reportFile(path, QStringLiteral("supplier file of %1 (%2)").arg(eq.codigoBvx, eq.nomeBvx), reason);
            } else {
                m_stayedFiles.remove(path);
                m_reportedFiles.remove(path);
            }
        }
    }
}

} // namespace zp
