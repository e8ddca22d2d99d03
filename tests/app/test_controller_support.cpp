/*
 * Implements the controller-test helpers: a clock that steps only on request, sinks that count
 * reports, an opener that numbers and refuses chosen opens, a PowerCut that mirrors file-layer
 * calls to rebuild folders as a power cut would leave them, an order-content builder, and the
 * fixture that seeds tables and runs cycles. PowerCut keeps one list of file entries (bytes
 * written and bytes synced) plus two per-folder name maps, current and synced. Writes add entries,
 * syncs copy bytes or names into the synced side, and cut rewrites the folders from that synced
 * side.
 */
#include "app/test_controller_support.h"

#include "common/data/connexao.h"
#include "common/text/messagecipher.h"
#include "platform/core/events.h"
#include "platform/db/connection.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <chrono>
#include <thread>

namespace zp::test {

void FakeClock::waitForNextSecond() {
    ++waits;
    // Drops the milliseconds, then adds a second: 14:05:32.400 becomes 14:05:32.000 and then
    // 14:05:33.000, so every wait lands on a whole second.
    const QDateTime whole = m_now.addMSecs(-m_now.time().msec());
    m_now = whole.addSecs(1);
}

void RecordingSink::log(const QString &line) {
    lines.append(line);
    // The line is already in lines when onLog runs, so the callback can inspect it there.
    if (onLog)
        onLog(line);
}

void PassRecordingSink::letEventsRun() {
    // The base sink's eventRuns and onPass are left untouched here; only these three counters
    // move.
    ++calls;
    if (ui::eventPassesBlocked())
        ++callsInsideTransaction;
    // A pass counts only when ui::letEventsRun reports that it ran.
    if (ui::letEventsRun())
        ++passes;
}

std::function<void(CycleStep)> holdOrderUntilFired(QTimer &timer, const std::atomic<int> &fired,
                                                   std::atomic<bool> &held, int &firedWhileHeld) {
    // Everything is captured by reference, so the timer, counters and flags must outlive the
    // returned function.
    return [&](CycleStep step) {
        if (step == CycleStep::AfterSupplierMove)
            timer.start(0);
        if (step != CycleStep::BeforeSupplierCommit)
            return;
        held = true;
        QElapsedTimer waited;
        waited.start();
        // Polls every 5 ms until the timer has fired three times or 10000 ms have passed,
        // whichever comes first.
        while (fired < 3 && waited.elapsed() < 10000)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        firedWhileHeld = fired;
    };
}

OpenConnection TestOpener::opener() {
    return [this](db::Connection &conn) {
        // Numbers start at 1, and a refused open still uses its number: with failing {2}, the
        // second open fails and the retry is open 3.
        const int n = ++opens;
        if (failing.contains(n))
            return false;
        if (!Gerex::Abre_Connexao(conn, QStringLiteral("Brelvix"), 120, 60, true))
            return false;
        // afterOpen sees only connections that opened successfully.
        if (afterOpen)
            afterOpen(n, conn);
        return true;
    };
}

PowerCut::PowerCut(const QStringList &folders) {
    for (const QString &folder : folders) {
        Names &names = m_names[folder];
        const QDir dir(folder);
        // Files that cannot be read are skipped, so neither their bytes nor their names are
        // tracked.
        for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
            QFile file(dir.filePath(name));
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const QByteArray bytes = file.readAll();
            // Starting content counts as synced, so both copies hold the bytes read from disk.
            m_files.append({bytes, bytes});
            names.insert(name, int(m_files.size() - 1));
        }
        m_syncedNames[folder] = names;
    }
}

// Folders are matched by QFileInfo::absolutePath, so the constructor's folder strings must use
// that form or nothing in them is watched.
bool PowerCut::watched(const QString &path) const { return m_names.contains(QFileInfo(path).absolutePath()); }

int PowerCut::fileAt(const QString &path) {
    const QFileInfo info(path);
    Names &names = m_names[info.absolutePath()];
    // If the name is unknown, the file is read from disk now and recorded as already synced, as a
    // new entry.
    const auto found = names.constFind(info.fileName());
    if (found != names.constEnd())
        return found.value();
    QFile file(path);
    const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    m_files.append({bytes, bytes});
    names.insert(info.fileName(), int(m_files.size() - 1));
    return int(m_files.size() - 1);
}

bool PowerCut::failSync(const QString &path) {
    (void)path;
    // Barriers count from 1, so cutBefore 0 never matches. With cutBefore 2, the first sync passes
    // and the second triggers the cut and then onCut. The return is false either way.
    if (++barriers == cutBefore) {
        cut();
        if (onCut)
            onCut();
    }
    return false;
}

void PowerCut::wrote(const QString &path, const QByteArray &bytes) {
    if (!watched(path))
        return;
    // A write makes a fresh entry with nothing synced and points the name at it. Until the folder
    // is synced, the synced names still point at the old entry, so a cut restores the old file's
    // synced bytes.
    m_files.append({bytes, QByteArray()});
    m_names[QFileInfo(path).absolutePath()].insert(QFileInfo(path).fileName(), int(m_files.size() - 1));
}

void PowerCut::syncedFile(const QString &path) {
    if (watched(path)) {
        File &file = m_files[fileAt(path)];
        // Copies the current bytes of whichever entry the path names at this moment.
        file.synced = file.bytes;
    }
}

void PowerCut::syncedData(const QString &folder) {
    (void)folder; // one file system: every file's bytes
    // Every tracked entry in every watched folder is marked synced.
    for (File &file : m_files)
        file.synced = file.bytes;
}

void PowerCut::syncedFolder(const QString &folder) {
    // Snapshots the current names. A folder that was not given at construction is ignored.
    if (m_names.contains(folder))
        m_syncedNames[folder] = m_names[folder];
}

void PowerCut::renamed(const QString &from, const QString &to) {
    // A move with either end outside the watched folders is ignored entirely.
    if (!watched(from) || !watched(to))
        return;
    const int file = fileAt(from);
    // Only the name moves. The entry and its bytes stay the same, so the rename survives a cut
    // only after the folder sync.
    m_names[QFileInfo(from).absolutePath()].remove(QFileInfo(from).fileName());
    m_names[QFileInfo(to).absolutePath()].insert(QFileInfo(to).fileName(), file);
}

void PowerCut::linked(const QString &from, const QString &to) {
    if (watched(from) && watched(to))
        m_names[QFileInfo(to).absolutePath()].insert(QFileInfo(to).fileName(), fileAt(from));
}

void PowerCut::removed(const QString &path) {
    if (watched(path))
        m_names[QFileInfo(path).absolutePath()].remove(QFileInfo(path).fileName());
}

void PowerCut::cut() {
    for (auto it = m_syncedNames.cbegin(); it != m_syncedNames.cend(); ++it) {
        const QDir dir(it.key());
        // First deletes any file whose name is not in the synced names, then rewrites each synced
        // name with its entry's synced bytes. An entry never synced is written back as an empty
        // file.
        for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
            if (!it.value().contains(name))
                QFile::remove(dir.filePath(name));
        for (auto name = it.value().cbegin(); name != it.value().cend(); ++name) {
            QFile file(dir.filePath(name.key()));
            if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
                file.write(m_files.at(name.value()).synced);
        }
    }
}

QString orderContent(const QString &document, const QList<QPair<QString, QString>> &lines, bool closingCrLf) {
    // The first five fields total 10+10+10+4+10 = 44 characters, which puts the document at
    // zero-based 34..43.
    QString header = QStringLiteral("0099").leftJustified(10) + QStringLiteral("0012").leftJustified(10) +
                     QStringLiteral("2024-01-30").leftJustified(10) + QStringLiteral("0001") +
                     document.leftJustified(10).left(10);
    // Padded to 673, then 10 spaces and the document in 14 columns, giving a 697-character header.
    header = header.leftJustified(673) + QString(10, u' ') + document.leftJustified(14).left(14);
    QString content = header + QStringLiteral("\r\n");
    for (const auto &line : lines) {
        // Code in 15 columns, 70 spaces, and the quantity right-aligned in 20, for 105 characters.
        // leftJustified never truncates, so a longer code shifts the rest.
        QString record = line.first.leftJustified(15) + QString(70, u' ') + line.second.rightJustified(20);
        content += record.leftJustified(677) + QStringLiteral("\r\n");
    }
    // The totals record is the tag plus four 20-wide fields each ending in "0", 90 characters in
    // all, with a CRLF only when closingCrLf is set.
    content += QStringLiteral("TOTAIS$$$$") + QStringLiteral("0").rightJustified(20).repeated(4);
    if (closingCrLf)
        content += QStringLiteral("\r\n");
    return content;
}

ControllerFixture::ControllerFixture(AppPath path) : AppFixture(path) {}

QString ControllerFixture::folder(const QString &name) {
    const QString path = db.folder().file(name);
    // mkpath also succeeds when the folder already exists.
    QDir().mkpath(path);
    return path;
}

QStringList ControllerFixture::filesIn(const QString &folderPath, bool withHidden) const {
    QDir::Filters filters = QDir::Files | QDir::NoDotAndDotDot | QDir::System;
    if (withHidden)
        filters |= QDir::Hidden;
    // Sorting by name keeps the listings comparable across runs.
    return QDir(folderPath).entryList(filters, QDir::Name);
}

void ControllerFixture::addEntity(const QString &codigo, const QString &contribuinte) {
    db.exec(QStringLiteral("insert into ClientesBVX (Codigo, Contribuinte, Descricao) values (?, ?, ?)"),
            {codigo, contribuinte, QStringLiteral("Entidade ") + codigo});
}

void ControllerFixture::addClient(const QString &entity, const QString &partner, const QString &directorio,
                                  const QString &base, const QString &ext, const QString &dataHora,
                                  const QString &activo, const QString &codigoExterno, const QString &destino,
                                  const QString &nome) {
    // The placeholders follow the column order, not the parameter order; the values list maps each
    // parameter to its column.
    db.exec(QStringLiteral("insert into EquivalenciasClientes (CodigoBVXAutorizado, CodigoBVX, NomeBVX, "
                           "CodigoExterno, Directorio, NomeFicheiro, Activo, NomeFicheiro_Extensao, "
                           "NomeFicheiro_DataHora, CodigoDestino) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {entity, partner, nome, codigoExterno, directorio, base, activo, ext, dataHora, destino});
}

void ControllerFixture::addSupplier(const QString &entity, const QString &partner, const QString &directorio,
                                    const QString &base, const QString &ext, const QString &activo,
                                    const QString &validar, const QString &codigoExterno, const QString &nome) {
    db.exec(QStringLiteral("insert into EquivalenciasFornecedores (CodigoBVXAutorizado, CodigoBVX, NomeBVX, "
                           "CodigoExterno, Directorio, NomeFicheiro, Activo, NomeFicheiro_Extensao, "
                           "ValidarConteudo) values (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {entity, partner, nome, codigoExterno, directorio, base, activo, ext, validar});
}

qint64 ControllerFixture::addReceived(const QString &emissor, const QString &receptor, const QString &tipo,
                                      const QString &plainContent, const QString &recebidaData,
                                      const QString &nomeFicheiro) {
    // Enciphers the plain text and stores it through the raw path.
    return addReceivedRaw(emissor, receptor, tipo, Tessun::Encrypt_Novo(plainContent), recebidaData, nomeFicheiro);
}

qint64 ControllerFixture::addReceivedRaw(const QString &emissor, const QString &receptor, const QString &tipo,
                                         const QVariant &conteudo, const QVariant &recebidaData,
                                         const QVariant &nomeFicheiro) {
    // A dedicated connection makes lastInsertId belong to this insert. Rows start unprocessed
    // ('N') with NumDocumento "DOC".
    std::unique_ptr<db::Connection> conn = db.open();
    conn->execute(QStringLiteral("insert into FicheirosRecebe (Emissor, Receptor, Tipo, Processada, RecebidaData, "
                                 "RecebidaNomeFicheiro, NumDocumento, Conteudo) values (?, ?, ?, 'N', ?, ?, ?, ?)"),
                  {emissor, receptor, tipo, recebidaData, nomeFicheiro, QStringLiteral("DOC"), conteudo});
    return conn->lastInsertId().toLongLong();
}

QString ControllerFixture::processada(qint64 numRegisto) const {
    return db.scalar(QStringLiteral("select Processada from FicheirosRecebe where NumRegisto = ?"), {numRegisto})
        .toString();
}

int ControllerFixture::count(const QString &sql, const QVariantList &values) const {
    return db.scalar(sql, values).toInt();
}

ControllerCycle::Outcome ControllerFixture::runCycle() {
    // The authorised entities are read outside the opener, so its first open
    // is the cycle's own connection and the next ones the operations'.
    QStringList receivers;
    {
        // The scope closes this connection before the cycle begins, so it never counts as one of
        // the opener's opens.
        std::unique_ptr<db::Connection> conn = db.open();
        db::Reader rows = conn->query(QStringLiteral("select Codigo from ClientesBVX"));
        while (rows.next())
            receivers.append(rows.value(0).toString());
    }
    // Each call builds a fresh ControllerCycle, so per-run state does not carry over between
    // calls.
    ControllerCycle cycle(opener.opener(), clock, sink, QStringLiteral(","));
    cycle.setReceivers(receivers);
    return cycle.run();
}

ControllerCycle::Outcome ControllerFixture::runCyclesOfOneRun(int cycles) {
    // One cycle object serves every iteration. Its receivers are fixed to 0012 rather than read
    // from ClientesBVX.
    ControllerCycle cycle(opener.opener(), clock, sink, QStringLiteral(","));
    cycle.setReceivers({QStringLiteral("0012")});
    for (int i = 0; i < cycles; ++i)
        if (const ControllerCycle::Outcome outcome = cycle.run(); outcome != ControllerCycle::Outcome::Completed)
            return outcome;
    return ControllerCycle::Outcome::Completed;
}

} // namespace zp::test
