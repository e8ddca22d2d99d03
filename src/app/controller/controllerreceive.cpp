// The received messages of a cycle, converted into client order files in
// batches, each exactly once.

#include "app/controller/controllercycle.h"
#include "app/controller/controllercycleinternal.h"

#include "app/orderfiles/controllerclock.h"
#include "app/orderfiles/filerecords.h"
#include "app/orderfiles/orderfile.h"
#include "app/records/Brelvix.h"
#include "common/text/strings.h"
#include "platform/core/log.h"
#include "platform/db/connection.h"
#include "platform/db/errors.h"
#include "platform/fs/files.h"

#include <QElapsedTimer>

#include <exception>
#include <map>
#include <set>

namespace zp {

using orderfiles::FileRecords;

using cycle::textOf;

void ControllerCycle::receivePhase(db::Connection &conn, int waiting) {
    m_sink.progressStarted(waiting);
    for (const Entity &entity : cycle::readEntities(conn))
        receiveEntity(conn, entity);
    if (!m_placedRecords.isEmpty()) {
        db::Transaction transaction(conn);
        forgetPlaced(conn);
        transaction.commit();
        m_placedRecords.clear();
    }
    m_sink.progressFinished();
}

bool ControllerCycle::nameTaken(const fs::Folder &dir, const QString &name) {
    // Held by this cycle's batch or by a file its reader has not taken yet.
    return m_claimed.contains(orderfiles::ControllerInstance::fileKey(dir, name)) || fs::existsIn(dir, name);
}

void ControllerCycle::receiveEntity(db::Connection &conn, const Entity &entity) {
    // Committed rows only (no table hint): a message another program is still
    // inserting, and may take back, never becomes an order file. Keys first,
    // then each row: only one content is held at a time.
    const QString keysSql = QStringLiteral("select NumRegisto from FicheirosRecebe "
                                           "where Processada = 'N' and Receptor = ?") +
                            cycle::kTypeFilter + QStringLiteral("order by NumRegisto");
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
        ~Unsent() {
            for (const Converted &done : std::as_const(converted))
                if (done.dir)
                    fs::removeIn(*done.dir, done.temporary);
        }
    } unsent{converted};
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
    const ClientFile file = m_operations.prepareClientFile(
        conn, entity.codigo, done.emissor, recebidaData, conteudo,
        [this](const fs::Folder &dir, const QString &name) { return nameTaken(dir, name); });
    conteudo.clear();
    if (file.logLine.isEmpty() && file.dir) {
        reportWaitingForReader(key, entity.codigo, done.emissor, recebidaData, *file.dir, file.fileName);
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
    if (m_foreignFolders.count(file.dir->identity()) != 0) {
        // Nothing is delivered where the program cannot tell the folder is
        // the one its records were written in (a share not mounted).
        if (const QString condition =
                QStringLiteral("foreign-waits:") + orderfiles::ControllerInstance::fileKey(*file.dir, QString());
            !m_reportedFiles.contains(condition)) {
            m_reportedFiles.insert(condition);
            log::warning(zpController(), QStringLiteral("the folder \"%1\" looks empty or foreign: its new messages "
                                                        "wait until it shows its recorded files again")
                                             .arg(fs::escapedName(file.folder)));
        }
        return std::nullopt;
    }
    if (nameTaken(*file.dir, file.fileName)) {
        // A file of that name still waits for its reader: never replaced.
        reportWaitingForReader(key, entity.codigo, done.emissor, recebidaData, *file.dir, file.fileName);
        return std::nullopt;
    }
    orderfiles::ControllerInstance &instance = m_operations.instance();
    QString error;
    // The folder the lock is held in, as this cycle opened it: the file is
    // made there and stays there through its batch.
    const fs::Folder *dir = instance.enter(*file.dir, &error);
    if (dir)
        done.temporary = fs::createIn(*dir, instance.temporaryPrefix(*dir), instance.suffix(), file.bytes, &error);
    if (done.temporary.isEmpty()) {
        reportMessage(key, entity.codigo, done.emissor, recebidaData,
                      QStringLiteral("its file \"%1\" cannot be written: %2").arg(fs::escapedName(file.path), error));
        return std::nullopt;
    }
    m_operations.step(CycleStep::AfterTemporaryWrite);
    done.logLine = file.logLine;
    done.dir = dir;
    done.fileName = file.fileName;
    m_claimed.insert(orderfiles::ControllerInstance::fileKey(*dir, file.fileName));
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
    fs::removeIn(*done.dir, name);
    m_claimed.remove(orderfiles::ControllerInstance::fileKey(*done.dir, done.fileName));
    done.dir = nullptr; // not in this batch any more: the message waits
}

bool ControllerCycle::makeReady(const Entity &entity, QList<Converted> &batch) {
    // 2. Whole and on disk under ready names before any mark. Each folder is
    // synced once, whatever spellings reached it.
    orderfiles::ControllerInstance &instance = m_operations.instance();
    const std::map<fs::FolderIdentity, const fs::Folder *> folders = foldersOf(batch);
    auto in = [](const Converted &done, const fs::FolderIdentity &folder) {
        return done.dir && done.dir->identity() == folder;
    };
    for (const auto &[identity, dir] : folders) {
        QStringList written;
        for (const Converted &done : std::as_const(batch))
            if (in(done, identity))
                written.append(done.temporary);
        QString error;
        if (fs::syncDataIn(*dir, written, &error))
            continue;
        for (Converted &done : batch)
            if (in(done, identity)) {
                reportMessage(done.key, entity.codigo, done.emissor, QString(),
                              QStringLiteral("its file cannot be synced: ") + error);
                dropFile(done, done.temporary);
            }
    }
    std::set<fs::FolderIdentity> renamedIn;
    for (Converted &done : batch) {
        if (!done.dir)
            continue;
        QString error;
        // The name and the record carry the id the folder has now.
        done.instance = instance.id(*done.dir);
        done.readyName = instance.readyName(*done.dir, done.key);
        if (!fs::renameIn(*done.dir, done.temporary, done.readyName, &error)) {
            reportMessage(done.key, entity.codigo, done.emissor, QString(),
                          QStringLiteral("its file cannot be renamed: ") + error);
            dropFile(done, done.temporary);
        } else {
            renamedIn.insert(done.dir->identity());
        }
    }
    bool ready = false;
    for (const auto &[identity, dir] : folders) {
        if (renamedIn.count(identity) == 0)
            continue;
        QString error;
        if (dir->sync(&error)) {
            ready = true;
            continue;
        }
        for (Converted &done : batch)
            if (in(done, identity)) {
                reportMessage(done.key, entity.codigo, done.emissor, QString(),
                              QStringLiteral("its folder cannot be synced: ") + error);
                dropFile(done, done.readyName);
            }
    }
    return ready;
}

std::map<fs::FolderIdentity, const fs::Folder *> ControllerCycle::foldersOf(const QList<Converted> &batch) {
    std::map<fs::FolderIdentity, const fs::Folder *> folders;
    for (const Converted &done : batch)
        if (done.dir)
            folders.emplace(done.dir->identity(), done.dir);
    return folders;
}

bool ControllerCycle::markOne(db::Connection &conn, const Entity &entity, Converted &done, QString *refusal) {
    // No message is marked that another controller marked meanwhile (it
    // logged and answered it).
    const QString markSql = QStringLiteral("update FicheirosRecebe set Processada = 'S' "
                                           "where NumRegisto = ? and Processada = 'N'");
    done.marked = done.replied = done.replySent = false;
    if (conn.execute(markSql, {done.key}) == 0)
        return true;
    FileRecords::insert(conn, done.ready(), done.instance, done.fileName, QStringLiteral("S"));
    if ((done.tipo == QLatin1String("0007") || done.tipo == QLatin1String("0008")) &&
        !text::isBlank(done.nomeFicheiro)) {
        QString sender = entity.codigo;
        QString receiver = done.emissor;
        QString number;
        try {
            m_operations.step(CycleStep::BeforeReply);
            done.replySent =
                Brelvix::instance().Gera_Ficheiro_bln(conn, QStringLiteral("9012"), done.nomeFicheiro, sender,
                                                      entity.contribuinte, receiver, QStringLiteral("C"), number);
        } catch (const db::DatabaseError &e) {
            // Another program in the way, or the connection lost, is no
            // refusal: the cycle ends, the messages unmarked.
            if (db::isTimeOut(e))
                throw;
            if (db::conditionOf(e.sqlState()) == errors::DatabaseCondition::Unreachable) {
                log::warning(zpController(),
                             QStringLiteral("the \"9012\" reply of message %1 was not written: the connection to the "
                                            "database was lost (%2); the message waits")
                                 .arg(QString::number(done.key), e.description()));
                throw;
            }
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
        if (done.dir)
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
                m_operations.step(CycleStep::MarksCommitAnswer);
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
                m_operations.step(CycleStep::MarksCommitAnswer);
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
    const std::map<fs::FolderIdentity, const fs::Folder *> folders = foldersOf(batch);
    std::set<fs::FolderIdentity> placedIn;
    QStringList placed;
    bool first = true;
    for (Converted &done : batch) {
        if (!done.dir)
            continue;
        if (!done.marked) {
            dropFile(done, done.readyName);
            continue;
        }
        QString error;
        if (fs::renameIn(*done.dir, done.readyName, done.fileName, &error)) {
            done.placed = true;
            placed.append(done.ready());
            placedIn.insert(done.dir->identity());
        } else {
            // Its message is marked: the next cycle's recovery places it.
            reportFile(*done.dir, done.fileName, QStringLiteral("client file"),
                       QStringLiteral("waits under \"%1\" for its name: %2").arg(fs::escapedName(done.ready()), error));
        }
        m_claimed.remove(orderfiles::ControllerInstance::fileKey(*done.dir, done.fileName));
        if (first) {
            first = false;
            m_operations.step(CycleStep::BetweenFinalRenames);
        }
    }
    for (const auto &[identity, dir] : folders)
        if (placedIn.count(identity) != 0 && !dir->sync())
            for (const Converted &done : std::as_const(batch))
                if (done.placed && done.dir->identity() == identity)
                    placed.removeAll(done.ready());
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

} // namespace zp
