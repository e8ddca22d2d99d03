// The start of every cycle: the hidden files of this controller and of those
// that no longer run are settled in every folder.

#include "app/controller/controllercycle.h"
#include "app/controller/controllercycleinternal.h"

#include "app/orderfiles/controllerclock.h"
#include "app/orderfiles/filerecords.h"
#include "app/orderfiles/orderfile.h"
#include "platform/core/log.h"
#include "platform/db/connection.h"
#include "platform/fs/files.h"

#include <map>
#include <set>
#include <utility>

namespace zp {

using orderfiles::FileRecords;

using cycle::textOf;

void ControllerCycle::recover(db::Connection &conn) {
    m_operations.ensureFilesTable(conn);
    orderfiles::ControllerInstance &instance = m_operations.instance();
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
    // A folder that cannot be listed is seen through what the records name:
    // their files and their controllers' lock files.
    QStringList known;
    for (const Recorded &record : std::as_const(recorded)) {
        addFolder(fs::folderPartOf(record.path));
        known.append(fs::namePartOf(record.path));
        for (const QString &id : record.instances())
            known.append(orderfiles::ControllerInstance::lockName(id));
    }

    // Only a folder read now can tell that a recorded file is gone, and only
    // of the controllers it shows to have written there. A folder is read
    // once, under the first of its spellings.
    m_settledNow.clear();
    m_recoveryFolders.clear();
    for (const QString &folder : std::as_const(folders))
        if (const fs::FolderIdentity identity = instance.identity(folder); identity.isValid())
            m_recoveryFolders.emplace(identity, folder);
    ReadFolders read;
    for (const QString &folder : std::as_const(folders)) {
        const fs::FolderIdentity identity = instance.identity(folder);
        if (!identity.isValid() || read.count(identity) != 0)
            continue;
        SeenFolder seen;
        seen.folder = folder;
        seen.trusted = writersShown(folder, recorded, known);
        if (recoverFolder(conn, folder, seen, known))
            read.emplace(identity, std::move(seen));
    }
    m_foreignFolders.clear();
    forgetSettled(conn, recorded, read);
    removeDeadLocks(conn, read);
}

void ControllerCycle::removeDeadLocks(db::Connection &conn, const ReadFolders &read) {
    // A dead controller's lock file is its evidence in the folder: deleted
    // (durably) only once none of its files is left there and none of its
    // records names the folder, under any spelling, any more.
    bool any = false;
    for (const auto &[identity, seen] : read)
        any |= !seen.emptied.isEmpty();
    if (!any)
        return;
    orderfiles::ControllerInstance &instance = m_operations.instance();
    std::set<std::pair<fs::FolderIdentity, QString>> recordedIn;
    {
        db::Reader rows = conn.query(QStringLiteral("select Ficheiro, Instancia from ") + FileRecords::kTable);
        while (rows.next()) {
            const Recorded record{textOf(rows.value(0)), textOf(rows.value(1))};
            const fs::FolderIdentity identity = instance.identity(fs::folderPartOf(record.path));
            for (const QString &id : record.instances())
                recordedIn.emplace(identity, id);
        }
    }
    for (const auto &[identity, seen] : read)
        for (const QString &id : seen.emptied) {
            if (recordedIn.count({identity, id}) != 0)
                continue;
            QString error;
            if (!instance.removeDeadLock(seen.folder, id, &error))
                log::warning(zpController(), QStringLiteral("the lock file of a controller that no longer runs stays "
                                                            "in \"%1\" until the next cycle: %2")
                                                 .arg(fs::escapedName(seen.folder), error));
        }
}

QStringList ControllerCycle::Recorded::instances() const {
    QStringList ids{instancia};
    Hidden hidden;
    if (orderfiles::ControllerInstance::parse(fs::folderPartOf(path), fs::namePartOf(path), hidden))
        ids.append(hidden.instance);
    return ids;
}

QSet<QString> ControllerCycle::writersShown(const QString &folder, const QList<Recorded> &recorded,
                                            const QStringList &known) {
    // An unmounted share's empty mount point, or another folder in its
    // place, reads fine: a controller's files count as gone from a folder
    // only when it shows that controller's lock file (made and synced before
    // any of its files, and made once per id and folder: a lock that vanished
    // from view is made again under a new id) or one of the files recorded
    // for it, under any spelling of the folder.
    QSet<QString> shown;
    orderfiles::ControllerInstance &instance = m_operations.instance();
    const fs::Folder *dir = instance.folder(folder);
    QStringList names;
    if (!dir || !orderfiles::ControllerInstance::namesIn(*dir, known, names))
        return shown;
    const fs::FolderIdentity identity = dir->identity();
    for (const Recorded &record : recorded)
        if (instance.identity(fs::folderPartOf(record.path)) == identity &&
            fs::existsIn(*dir, fs::namePartOf(record.path)))
            for (const QString &id : record.instances())
                shown.insert(id);
    for (const QString &name : std::as_const(names)) {
        Hidden lock;
        // A lock file copied with the folder's files proves nothing here.
        if (name.endsWith(QLatin1String(".lock")) && orderfiles::ControllerInstance::parse(folder, name, lock) &&
            lock.kind == Hidden::Lock && instance.showsLock(*dir, lock.instance))
            shown.insert(lock.instance);
    }
    return shown;
}

bool ControllerCycle::recoverFolder(db::Connection &conn, const QString &folder, SeenFolder &seen,
                                    const QStringList &known) {
    orderfiles::ControllerInstance &instance = m_operations.instance();
    FolderPass pass{seen, nullptr, instance.id(folder), false, {}};
    QStringList untestable;
    const bool listed = instance.recoverFolder(
        folder,
        [&](const Hidden &hidden) {
            pass.dir = instance.folder(folder);
            if (!pass.dir)
                return;
            switch (hidden.kind) {
            case Hidden::Lock: break;
            case Hidden::Temporary:
                // Never committed, whoever wrote it: a writer that still
                // runs finds it gone and writes its message again.
                pass.changed |= fs::removeIn(*pass.dir, hidden.file);
                break;
            case Hidden::Ready: recoverReady(conn, pass, hidden); break;
            case Hidden::Send: recoverSend(conn, pass, hidden); break;
            }
        },
        &untestable, &seen.dead, &seen.emptied, known);
    for (const QString &why : std::as_const(untestable)) {
        const QString lock = folder + QStringLiteral("/.zpc.") + why.left(16) + QStringLiteral(".lock");
        if (m_reportedFiles.contains(lock))
            continue;
        m_reportedFiles.insert(lock);
        log::warning(zpController(), QStringLiteral("the lock file \"%1\" of another controller cannot be tested "
                                                    "(%2): only what the database decides of its files is settled")
                                         .arg(fs::escapedName(lock), why.mid(18)));
    }
    if (!listed)
        return false;
    if (const fs::Folder *dir = instance.folder(folder); pass.changed && (!dir || !dir->sync()))
        return true; // the records wait for a sync that goes through
    for (const QString &path : std::as_const(pass.settled)) {
        FileRecords::forget(conn, path);
        m_settledNow.insert(path);
    }
    return true;
}

ControllerCycle::RecordLookup ControllerCycle::recordOf(db::Connection &conn, const Hidden &hidden, FoundRecord &found,
                                                        QString *unsure) {
    if (const std::optional<orderfiles::FileRecord> record = FileRecords::find(conn, hidden.path)) {
        found = {hidden.path, *record};
        return RecordLookup::Found;
    }
    // Recorded under another spelling of the folder, where the folder was
    // before it was renamed or moved, or in the folder this one is a copy
    // of: the name alone carries the instance and the message (or the
    // random send name).
    const QList<FileRecords::Named> named = FileRecords::findByName(conn, hidden.file);
    if (named.isEmpty())
        return RecordLookup::None;
    if (named.size() > 1) {
        *unsure = QStringLiteral("its name is recorded in %1 folders").arg(named.size());
        return RecordLookup::Unsure;
    }
    found = {named.first().path, named.first().record};
    return RecordLookup::Found;
}

QList<ControllerCycle::Twin> ControllerCycle::twinsOf(const Hidden &hidden, const fs::Folder &dir) {
    QList<Twin> twins;
    orderfiles::ControllerInstance &instance = m_operations.instance();
    for (const auto &[identity, folder] : m_recoveryFolders) {
        if (identity == dir.identity())
            continue;
        const fs::Folder *there = instance.folder(folder);
        if (there && there->identity() == identity && fs::existsIn(*there, hidden.file))
            twins.append({folder, there});
    }
    return twins;
}

ControllerCycle::CopyVerdict ControllerCycle::judgeCopies(FolderPass &pass, const Hidden &hidden,
                                                          const FoundRecord &found, const QList<Twin> &twins,
                                                          const std::function<fs::FolderIdentity()> &target) {
    orderfiles::ControllerInstance &instance = m_operations.instance();
    if (!instance.isMine(hidden.instance))
        for (const Twin &twin : twins)
            if (instance.testLock(twin.folder, hidden.instance) == fs::LockFile::Result::Busy)
                return CopyVerdict::Running;
    const QString recordedFolder = fs::folderPartOf(found.path);
    const fs::FolderIdentity here = pass.dir->identity();
    if (twins.isEmpty()) {
        if (instance.identity(recordedFolder) == here)
            return CopyVerdict::Here;
        // The folder it was recorded in no longer holds it: settled there
        // when that folder shows its controller made its lock there (this
        // is a copy), else that folder was moved here.
        const fs::Folder *there = instance.folder(recordedFolder);
        bool shown = false;
        for (const QString &id : Recorded{found.path, found.record.instancia}.instances())
            shown |= there && instance.showsLock(*there, id);
        return shown ? CopyVerdict::Settled : CopyVerdict::Here;
    }
    // The original and its copies: the one in the folder its equivalence
    // names now.
    const fs::FolderIdentity wanted = target();
    if (wanted == here)
        return CopyVerdict::Here;
    for (const Twin &twin : twins)
        if (twin.dir->identity() == wanted)
            return CopyVerdict::Elsewhere;
    return CopyVerdict::Unsure;
}

bool ControllerCycle::takeOverCopies(db::Connection &conn, FolderPass &pass, const Hidden &hidden, FoundRecord &found,
                                     const QList<Twin> &twins, const QString &what) {
    orderfiles::ControllerInstance &instance = m_operations.instance();
    QString error;
    if (instance.identity(fs::folderPartOf(found.path)) != pass.dir->identity()) {
        // Recorded here first, under this instance's lock made here: a stop
        // from here on finds the record beside the file it decides for.
        const fs::Folder *dir = instance.enter(*pass.dir, &error);
        if (!dir) {
            reportFile(hidden.path, what, QStringLiteral("cannot be recorded in its folder: ") + error);
            return false;
        }
        const QString id = instance.id(*dir);
        db::Transaction transaction(conn);
        FileRecords::forget(conn, found.path);
        FileRecords::insert(conn, hidden.path, id, found.record.destino, found.record.estado);
        transaction.commit();
        m_settledNow.insert(found.path);
        found = {hidden.path, {id, found.record.destino, found.record.estado}};
    }
    for (const Twin &twin : twins) {
        const QString copy = twin.dir->filePath(hidden.file);
        if ((!fs::removeIn(*twin.dir, hidden.file, &error) && fs::existsIn(*twin.dir, hidden.file)) ||
            !twin.dir->sync(&error)) {
            reportFile(hidden.path, what,
                       QStringLiteral("waits for its copy \"%1\" to be deleted: %2").arg(fs::escapedName(copy), error));
            return false;
        }
        log::warning(zpController(), QStringLiteral("%1 \"%2\" was a copy of \"%3\", settled in its stead: deleted")
                                         .arg(what, fs::escapedName(copy), fs::escapedName(hidden.path)));
    }
    return true;
}

fs::FolderIdentity ControllerCycle::clientTarget(db::Connection &conn, qint64 key) {
    const QVariant directorio =
        conn.scalar(QStringLiteral("select e.Directorio from FicheirosRecebe r inner join EquivalenciasClientes e "
                                   "on e.CodigoBVXAutorizado = r.Receptor and e.CodigoBVX = r.Emissor "
                                   "where r.NumRegisto = ? and e.Activo = 'S'"),
                    {key});
    const QString text = textOf(directorio);
    if (fs::folderForm(text) != fs::FolderForm::Absolute)
        return {};
    return m_operations.instance().identity(fs::folderOf(text));
}

fs::FolderIdentity ControllerCycle::supplierTarget(db::Connection &conn, const fs::Folder &dir,
                                                   const QList<Twin> &twins) {
    // The one of the folders holding it that an active supplier equivalence
    // reads now.
    std::set<fs::FolderIdentity> read;
    {
        db::Reader rows =
            conn.query(QStringLiteral("select distinct Directorio from EquivalenciasFornecedores where Activo = 'S'"));
        while (rows.next())
            if (const QString text = textOf(rows.value(0)); fs::folderForm(text) == fs::FolderForm::Absolute)
                read.insert(m_operations.instance().identity(fs::folderOf(text)));
    }
    QList<fs::FolderIdentity> holding{dir.identity()};
    for (const Twin &twin : twins)
        holding.append(twin.dir->identity());
    fs::FolderIdentity found;
    int matches = 0;
    for (const fs::FolderIdentity &identity : std::as_const(holding))
        if (read.count(identity) != 0) {
            found = identity;
            ++matches;
        }
    return matches == 1 ? found : fs::FolderIdentity();
}

QString ControllerCycle::copiesText(const QList<Twin> &twins, const Hidden &hidden) {
    QStringList paths;
    for (const Twin &twin : twins)
        paths.append(QLatin1Char('"') + fs::escapedName(twin.dir->filePath(hidden.file)) + QLatin1Char('"'));
    return paths.join(QStringLiteral(", "));
}

void ControllerCycle::recoverReady(db::Connection &conn, FolderPass &pass, const Hidden &hidden) {
    FoundRecord found;
    QString unsure;
    switch (recordOf(conn, hidden, found, &unsure)) {
    case RecordLookup::Found: {
        // Committed: its message is marked and answered. Placed once, in one
        // of the folders holding it or a copy of it.
        const QString what = QStringLiteral("hidden client file");
        const QList<Twin> twins = twinsOf(hidden, *pass.dir);
        switch (judgeCopies(pass, hidden, found, twins, [&] { return clientTarget(conn, hidden.key); })) {
        case CopyVerdict::Here: break;
        case CopyVerdict::Elsewhere:
        case CopyVerdict::Running: return;
        case CopyVerdict::Settled:
            // A copy of one its record says was placed from another folder.
            if (fs::removeIn(*pass.dir, hidden.file)) {
                pass.changed = true;
                log::warning(zpController(), QStringLiteral("%1 \"%2\" was a copy of \"%3\", placed before: deleted")
                                                 .arg(what, fs::escapedName(hidden.path), fs::escapedName(found.path)));
            }
            return;
        case CopyVerdict::Unsure:
            reportFile(hidden.path, what,
                       QStringLiteral("cannot be told from its copy in %1, and its equivalence names none of their "
                                      "folders: neither placed nor deleted")
                           .arg(copiesText(twins, hidden)));
            return;
        }
        if (!twins.isEmpty() && !takeOverCopies(conn, pass, hidden, found, twins, what))
            return;
        const QString name = found.record.destino.isEmpty() ? hidden.name : found.record.destino;
        if (placeRecovered(conn, *pass.dir, hidden, name)) {
            pass.changed = true;
            pass.settled.append(found.path);
        }
        return;
    }
    case RecordLookup::Unsure:
        reportFile(hidden.path, QStringLiteral("hidden client file"),
                   QStringLiteral("cannot be told from its copy (%1): neither placed nor deleted").arg(unsure));
        return;
    case RecordLookup::None: break;
    }
    if (hidden.owner == Owner::Unproven && mayStillCommit(conn, hidden))
        return; // its controller may still commit it
    if (!messageMarked(conn, hidden.key) || pass.seen.trusted.contains(hidden.instance)) {
        // Never committed: its message waits, or the folder is the one its
        // controller wrote in, where its record would still be (another
        // controller's losing copy).
        pass.changed |= fs::removeIn(*pass.dir, hidden.file);
        return;
    }
    reportFile(hidden.path, QStringLiteral("hidden client file"),
               QStringLiteral("has no record though its message %1 is marked, in a folder that shows "
                              "no sign of its controller: neither placed nor deleted")
                   .arg(QString::number(hidden.key)));
}

void ControllerCycle::recoverSend(db::Connection &conn, FolderPass &pass, const Hidden &hidden) {
    FoundRecord found;
    QString unsure;
    const RecordLookup lookup = recordOf(conn, hidden, found, &unsure);
    if (lookup == RecordLookup::Unsure) {
        reportFile(hidden.path, QStringLiteral("hidden supplier file"),
                   QStringLiteral("cannot be told from its copy (%1): neither put back nor deleted").arg(unsure));
        return;
    }
    std::optional<orderfiles::FileRecord> record;
    if (lookup == RecordLookup::Found)
        record = found.record;
    // A pending one is taken back first: its sender can no longer commit it
    // (its transaction finds it no longer pending).
    if (record && record->estado == QLatin1String("P")) {
        if (FileRecords::takeBack(conn, found.path, pass.me))
            *record = {pass.me, record->destino, QStringLiteral("R")};
        else
            record = FileRecords::find(conn, found.path);
    }
    if (record) {
        found.record = *record;
        if (!settleSendCopies(conn, pass, hidden, found))
            return;
        record = found.record;
    }
    QString error;
    if (record && record->committed()) {
        // Sent: it goes.
        if (fs::removeIn(*pass.dir, hidden.file, &error)) {
            pass.changed = true;
            pass.settled.append(found.path);
        }
        return;
    }
    if (!record && hidden.name.isEmpty()) {
        reportFile(hidden.path, QStringLiteral("hidden supplier file"), QStringLiteral("has no record of its name"));
        return;
    }
    const QString name = record ? record->destino : hidden.name;
    if (fs::renameIn(*pass.dir, hidden.file, name, &error) ||
        // Both names after a hard link that was not undone: the file under
        // its own name is the one.
        (fs::existsIn(*pass.dir, name) && fs::sameFileIn(*pass.dir, hidden.file, name) &&
         fs::removeIn(*pass.dir, hidden.file))) {
        pass.changed = true;
        if (record)
            pass.settled.append(found.path);
        return;
    }
    reportFile(*pass.dir, name, QStringLiteral("supplier file"),
               QStringLiteral("waits under \"%1\" to be put back: %2").arg(fs::escapedName(hidden.path), error));
}

bool ControllerCycle::settleSendCopies(db::Connection &conn, FolderPass &pass, const Hidden &hidden,
                                       FoundRecord &found) {
    const QString what = QStringLiteral("hidden supplier file");
    const QList<Twin> twins = twinsOf(hidden, *pass.dir);
    if (found.record.committed())
        // Sent: its copies go, then it.
        return twins.isEmpty() ||
               (judgeCopies(pass, hidden, found, twins, [] { return fs::FolderIdentity(); }) != CopyVerdict::Running &&
                takeOverCopies(conn, pass, hidden, found, twins, what));
    // Put back once, in the folder a supplier equivalence reads now.
    switch (judgeCopies(pass, hidden, found, twins, [&] { return supplierTarget(conn, *pass.dir, twins); })) {
    case CopyVerdict::Here: break;
    case CopyVerdict::Elsewhere:
    case CopyVerdict::Running: return false;
    case CopyVerdict::Settled:
        // A copy of one its record says was put back in another folder.
        if (fs::removeIn(*pass.dir, hidden.file)) {
            pass.changed = true;
            log::warning(zpController(), QStringLiteral("%1 \"%2\" was a copy of \"%3\", put back before: deleted")
                                             .arg(what, fs::escapedName(hidden.path), fs::escapedName(found.path)));
        }
        return false;
    case CopyVerdict::Unsure:
        reportFile(hidden.path, what,
                   QStringLiteral("cannot be told from its copy in %1, and no supplier equivalence reads just one "
                                  "of their folders: neither put back nor deleted")
                       .arg(copiesText(twins, hidden)));
        return false;
    }
    return twins.isEmpty() || takeOverCopies(conn, pass, hidden, found, twins, what);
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
    reportFile(dir, name, QStringLiteral("client file"),
               QStringLiteral("waits under \"%1\" for its name: %2").arg(fs::escapedName(hidden.path), error));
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
    // seen here has its record visible too (under whatever spelling).
    const QVariant state =
        conn.scalar(QStringLiteral("select Processada from FicheirosRecebe where NumRegisto = ?"), {hidden.key});
    if (textOf(state) == QLatin1String("N"))
        return true;
    return !FileRecords::findByName(conn, hidden.file).isEmpty();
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

void ControllerCycle::forgetSettled(db::Connection &conn, const QList<Recorded> &recorded, const ReadFolders &read) {
    // A record whose file is gone from a folder read now, that shows its
    // controller wrote there, was settled; the folder is synced first, so
    // the change it describes is durable.
    orderfiles::ControllerInstance &instance = m_operations.instance();
    std::map<fs::FolderIdentity, QStringList> gone;
    for (const Recorded &record : recorded) {
        if (m_settledNow.contains(record.path))
            continue;
        const QString folder = fs::folderPartOf(record.path);
        const fs::FolderIdentity identity = instance.identity(folder);
        const auto seen = read.find(identity);
        if (seen == read.end())
            continue;
        const fs::Folder *dir = instance.folder(seen->second.folder);
        if (!dir || fs::existsIn(*dir, fs::namePartOf(record.path)))
            continue;
        bool shown = false;
        for (const QString &id : record.instances())
            shown |= seen->second.trusted.contains(id);
        if (shown) {
            gone[identity].append(record.path);
            continue;
        }
        // Its records are kept, and nothing new delivered there, until the
        // folder the files were written in shows again.
        m_foreignFolders.insert(identity);
        if (!m_reportedFiles.contains(QStringLiteral("foreign:") + folder)) {
            m_reportedFiles.insert(QStringLiteral("foreign:") + folder);
            log::warning(zpController(),
                         QStringLiteral("the folder \"%1\" looks empty or foreign (a share not mounted?): it shows "
                                        "neither the hidden files recorded there nor a lock file of the controllers "
                                        "that wrote them; their records are kept")
                             .arg(fs::escapedName(folder)));
        }
    }
    for (const auto &[identity, paths] : gone) {
        const SeenFolder &seen = read.at(identity);
        const fs::Folder *dir = instance.folder(seen.folder);
        if (!dir || !dir->sync())
            continue;
        for (const QString &path : paths) {
            const std::optional<orderfiles::FileRecord> record = FileRecords::find(conn, path);
            if (!record)
                continue;
            // A pending record of an instance that may still run: it has not
            // moved its file there yet.
            if (record->estado == QLatin1String("P") && !instance.isMine(record->instancia) &&
                !seen.dead.contains(record->instancia) &&
                instance.testLock(seen.folder, record->instancia) != fs::LockFile::Result::Locked)
                continue;
            FileRecords::forget(conn, path);
        }
    }
}

} // namespace zp
