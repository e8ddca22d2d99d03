#include "app/orderfiles/orderoperations.h"

#include "app/orderfiles/controllerclock.h"
#include "app/orderfiles/filerecords.h"
#include "app/orderfiles/orderfile.h"
#include "app/records/Brelvix.h"
#include "common/text/messagecipher.h"
#include "common/text/strings.h"
#include "platform/core/events.h"
#include "platform/core/log.h"
#include "platform/db/catalog.h"
#include "platform/db/connection.h"
#include "platform/db/journalfold.h"
#include "platform/error.h"
#include "platform/fs/files.h"

#include <QElapsedTimer>
#include <QLocale>

#include <algorithm>
#include <system_error>
#include <utility>

namespace zp {

using orderfiles::FileRecords;

namespace {

// What a supplier order's transaction needs, as plain values: the worker
// that runs it touches nothing of the window's thread.
struct SupplierWrite {
    QString entidade, contribuinte, codigoBvx, codigoExterno, nomeBvx;
    QString number, date;
    QList<orderfiles::SupplierProductLine> products;
    std::optional<Brelvix::PreparedOrder> prepared;
    QString sendPath;
    QString instanceId; // whose pending record it confirms
    std::function<void(CycleStep)> stepHook;
    std::atomic<bool> *commitAsked = nullptr; // set as the commit is asked for
};

} // namespace

// The client equivalence columns a client file is made from.
struct OrderFileOperations::ClientEquivalence {
    QString codigoDestino;
    QString nomeBvx;
    QString codigoExterno;
    QString directorio;
    QString nomeFicheiro;
    QString nomeFicheiroDataHora;
    QString extensao;
};

namespace {

using ClientEquivalence = OrderFileOperations::ClientEquivalence;

enum class EquivalenceRead { Found, Missing, NullColumn };

// Reads the active client equivalence of the entity and sender.
EquivalenceRead readClientEquivalence(db::Connection &conn, const QString &entity, const QString &sender,
                                      ClientEquivalence &out) {
    const QString sql = QStringLiteral("select CodigoDestino, NomeBVX, CodigoExterno, Directorio, NomeFicheiro, "
                                       "NomeFicheiro_DataHora, NomeFicheiro_Extensao from EquivalenciasClientes") +
                        conn.dialect().noLock() +
                        QStringLiteral("where CodigoBVXAutorizado = ? and CodigoBVX = ? and Activo = ?");
    db::Reader row = conn.query(sql, {entity, sender, QStringLiteral("S")});
    if (!row.next())
        return EquivalenceRead::Missing;
    for (int i = 0; i < 7; ++i)
        if (row.value(i).isNull())
            return EquivalenceRead::NullColumn;
    out.codigoDestino = row.value(0).toString();
    out.nomeBvx = row.value(1).toString();
    out.codigoExterno = row.value(2).toString();
    out.directorio = row.value(3).toString();
    out.nomeFicheiro = row.value(4).toString();
    out.nomeFicheiroDataHora = row.value(5).toString();
    out.extensao = row.value(6).toString();
    return EquivalenceRead::Found;
}

// The stored hex text form: pairs of hex digits and nothing else (blanks
// around it aside). The cipher reads any other character as a zero digit,
// which the frame check cannot see when it falls after the length.
bool isHexText(const QString &stored) {
    const QString hex = text::trimBlanks(stored);
    if (hex.isEmpty() || hex.size() % 2 != 0)
        return false;
    for (QChar c : hex) {
        const char16_t u = c.unicode();
        if (!((u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'F') || (u >= u'a' && u <= u'f')))
            return false;
    }
    return true;
}

// The system's own separator, not the program's display locale: order files
// keep the form their readers on this machine expect.
QString localeDecimalPoint() {
    const QString point = QLocale::system().decimalPoint();
    return point.isEmpty() ? QStringLiteral(".") : point;
}

// Ends an import's transaction, ignoring (and logging) a failure to.
void rollBack(db::Connection &conn) {
    try {
        conn.rollback();
    } catch (const std::exception &e) {
        log::warning(zpController(), QStringLiteral("rollback failed: ") + QString::fromLocal8Bit(e.what()));
    }
}

QString describe(const std::exception &e) {
    if (const auto *error = dynamic_cast<const Error *>(&e))
        return errors::withDetail(error->description(), error->detail());
    return QString::fromLocal8Bit(e.what());
}

// Stages the order's lines "N", many rows a statement.
void stageSupplierLines(db::Connection &conn, const SupplierWrite &job) {
    // The values every row shares bound once, each line's code and quantity
    // as one row of a union (within the parameter and compound limits of
    // every server).
    constexpr qsizetype kRowsPerStatement = 100;
    auto statement = [](qsizetype rows) {
        QString sql = QStringLiteral(
            "insert into Encomendas_Fornecedores (Processada, Emissor, Receptor, Receptor_CodigoExterno, "
            "Receptor_Nome, Numero, Data, Produto_Codigo, Produto_Descricao, Produto_Quantidade) "
            "select ?, ?, ?, ?, ?, ?, ?, l.Codigo, ?, l.Quantidade from (select ? as Codigo, ? as Quantidade");
        for (qsizetype r = 1; r < rows; ++r)
            sql += QStringLiteral(" union all select ?, ?");
        sql += QStringLiteral(") l");
        return sql;
    };
    const QVariantList shared = {QStringLiteral("N"), job.entidade, job.codigoBvx, job.codigoExterno,
                                 job.nomeBvx,         job.number,   job.date,      QString("")};
    const QString full = statement(kRowsPerStatement);
    QVariantList values;
    const qsizetype total = job.products.size();
    for (qsizetype first = 0; first < total; first += kRowsPerStatement) {
        const qsizetype count = std::min(kRowsPerStatement, total - first);
        values = shared;
        values.reserve(shared.size() + 2 * count);
        for (qsizetype i = first; i < first + count; ++i)
            values << job.products.at(i).code << job.products.at(i).quantity;
        conn.execute(count == kRowsPerStatement ? full : statement(count), values);
    }
}

// The order's transaction on conn: stages the lines, marks them, stores the
// message and confirms the pending record; nothing stays when it does not
// commit.
OrderFileOperations::SupplierCommit writeSupplierOrder(db::Connection &conn, SupplierWrite &job) {
    using Commit = OrderFileOperations::SupplierCommit;
    db::Transaction transaction(conn);
    stageSupplierLines(conn, job);
    job.products = {};
    // Lines that give no message give none whatever else is staged.
    if (job.prepared && job.prepared->lines > 0 && !job.prepared->written)
        return Commit::NotWritten; // rolled back with the transaction
    // Lines staged by someone else under the same sender, receiver and
    // number go with them, as the message is then made from the staged rows.
    if (!job.prepared || !Brelvix::instance().storePreparedOrder(conn, *job.prepared, job.contribuinte)) {
        job.prepared.reset();
        QString emissor = job.entidade;
        QString receptor = job.codigoBvx;
        QString numero = job.number;
        if (!Brelvix::instance().Gera_Ficheiro_bln(conn, QStringLiteral("0001"), QString(""), emissor, job.contribuinte,
                                                   receptor, QStringLiteral("F"), numero))
            return Commit::NotWritten; // rolled back with the transaction
    }
    // Only a file still pending is sent: one taken back meanwhile goes back.
    if (!FileRecords::confirm(conn, job.sendPath, job.instanceId))
        return Commit::TakenBack;
    if (job.stepHook)
        job.stepHook(CycleStep::BeforeSupplierCommit);
    // From here a failure may come after the server committed.
    if (job.commitAsked)
        *job.commitAsked = true;
    transaction.commit();
    if (job.stepHook)
        job.stepHook(CycleStep::SupplierCommitAnswer);
    return Commit::Committed;
}

// True once the embedded database's write-ahead journal is empty (or there is
// none to fold).
bool journalFolded(db::Connection &conn) {
    if (conn.backend() != db::Backend::Sqlite)
        return true;
    conn.foldJournal();
    try {
        db::Reader state = conn.query(QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)"));
        return !state.next() || state.value(1).toLongLong() <= 0;
    } catch (const db::DatabaseError &e) {
        log::ignored(zpController, QStringLiteral("reading the journal's state"), e);
        return true;
    }
}

// The transaction on a connection of its own, run aside; then the large
// row's journal is folded back here, never by a connection of the window's
// thread. A reader in the way stops the fold: it is left to a fold aside,
// which tries again until the journal is empty, however long the reader
// holds, while the cycle goes on.
OrderFileOperations::SupplierCommit writeSupplierOrderAside(const db::ConnectionOptions &options, int lockWait,
                                                            SupplierWrite &job) {
    db::Connection own;
    own.open(options);
    own.setLockWait(lockWait);
    const OrderFileOperations::SupplierCommit committed = writeSupplierOrder(own, job);
    if (!journalFolded(own)) {
        try {
            db::foldJournalAside(options);
        } catch (const std::system_error &e) {
            log::ignored(zpController, QStringLiteral("folding the journal aside"), e);
        }
    }
    return committed;
}

} // namespace

QString attentionLogLine(const QString &description) { return QStringLiteral("<< ATENÇÃO >> (") + description + u')'; }

OrderFileOperations::OrderFileOperations(OpenConnection open, ControllerClock &clock, Log log,
                                         const QString &decimalPoint)
    : m_open(std::move(open)),
      m_clock(clock),
      m_log(std::move(log)),
      m_decimalPoint(decimalPoint.isEmpty() ? localeDecimalPoint() : decimalPoint) {}

void OrderFileOperations::ensureFilesTable(db::Connection &conn) {
    if (m_filesTableReady)
        return;
    m_filesTableReady = orderfiles::FileRecords::ensure(conn);
}

QString OrderFileOperations::Grava_Ficheiro_Cliente_str(const QString &strEntidade, const QString &strEmissor,
                                                        QString strRecebidaData, const QString &strConteudo) {
    try {
        db::Connection conn;
        if (!m_open(conn))
            return QString();
        // Outside a cycle: its folder is checked afresh at each call.
        m_instance.forgetFolders();
        ClientFile file = prepareClientFile(conn, strEntidade, strEmissor, strRecebidaData, strConteudo);
        conn.close();
        if (file.logLine.isEmpty())
            return QString();
        QString error;
        if (!fs::writeFileDurably(file.path, file.bytes, &error)) {
            log::warning(zpController(),
                         QStringLiteral("client file \"%1\" not written: %2").arg(fs::escapedName(file.path), error));
            return QString();
        }
        return file.logLine;
    } catch (const std::exception &e) {
        log::warning(zpController(), QStringLiteral("client file not written: ") + QString::fromLocal8Bit(e.what()));
        return QString();
    }
}

ClientFile OrderFileOperations::prepareClientFile(db::Connection &conn, const QString &strEntidade,
                                                  const QString &strEmissor, const QString &strRecebidaData,
                                                  const QString &strConteudo, const NameTaken &taken) {
    ClientFile result;
    try {
        ClientEquivalence eq;
        // The cheap checks first: a backlog whose folder is missing is never
        // deciphered, and never waits for the stamp's second.
        const fs::Folder *dir = nullptr;
        if (!checkClientTarget(conn, strEntidade, strEmissor, taken, eq, result, &dir))
            return result;
        orderfiles::ClientOrderFile file;
        if (!readClientOrder(strConteudo, eq, file, result.reason))
            return result;
        result.dir = dir;
        finishClientFile(eq, strRecebidaData, file, result);
    } catch (const db::DatabaseError &e) {
        // Another program in the way ends the cycle busy; the message waits.
        if (db::isTimeOut(e))
            throw;
        result = ClientFile();
        result.reason = e.description();
    } catch (const Error &e) {
        result = ClientFile();
        result.reason = e.description();
    } catch (const std::exception &e) {
        result = ClientFile();
        result.reason = QString::fromLocal8Bit(e.what());
    }
    return result;
}

bool OrderFileOperations::checkClientTarget(db::Connection &conn, const QString &strEntidade, const QString &strEmissor,
                                            const NameTaken &taken, ClientEquivalence &eq, ClientFile &result,
                                            const fs::Folder **checked) {
    switch (readClientEquivalence(conn, strEntidade, strEmissor, eq)) {
    case EquivalenceRead::Missing: result.reason = QStringLiteral("no active client equivalence"); return false;
    case EquivalenceRead::NullColumn:
        result.reason = QStringLiteral("a column of its client equivalence is null");
        return false;
    case EquivalenceRead::Found: break;
    }
    // Checked once a cycle, whatever the number of its messages; the folder
    // as the check opened it is the one written in this cycle.
    const fs::Folder *dir = m_instance.checkedFolder(eq.directorio, &result.reason, &result.folderRefused);
    if (!dir) {
        result.folder = fs::folderOf(eq.directorio);
        return false;
    }
    const bool stamped = eq.nomeFicheiroDataHora == QLatin1String("S");
    // The stamp adds digits and "_" only: the name's form is known now.
    if (!fs::isPlainFileName(orderfiles::clientFileName(eq.nomeFicheiro, stamped, m_clock.now(), eq.extensao))) {
        result.reason = QStringLiteral("the file name \"%1.%2\" is not a plain name").arg(eq.nomeFicheiro, eq.extensao);
        return false;
    }
    result.folder = fs::folderOf(eq.directorio);
    if (!stamped && taken) {
        const QString name = orderfiles::clientFileName(eq.nomeFicheiro, false, {}, eq.extensao);
        if (taken(*dir, name)) {
            // Set only for a name still taken, or a file made.
            result.dir = dir;
            result.fileName = name;
            result.path = dir->filePath(name);
            result.reason =
                QStringLiteral("its file \"%1\" still waits for its reader").arg(fs::escapedName(result.path));
            return false;
        }
    }
    *checked = dir;
    return true;
}

bool OrderFileOperations::readClientOrder(const QString &strConteudo, const ClientEquivalence &eq,
                                          orderfiles::ClientOrderFile &file, QString &reason) const {
    if (!isHexText(strConteudo)) {
        reason = QStringLiteral("the content is not a hex text of even length");
        return false;
    }
    QString conteudo = strConteudo;
    bool frameOk = false;
    const QString plain = Tessun::Decrypt_Novo(conteudo, &frameOk);
    if (!frameOk) {
        reason = QStringLiteral("the content cannot be deciphered (damaged, or another pass phrase)");
        return false;
    }
    const QStringList pieces = orderfiles::messageRecords(plain);
    file.externalCode = orderfiles::clientExternalCode(eq.codigoExterno);
    file.destinationCode = eq.codigoDestino;
    file.documentNumber = Brelvix::instance().Campo_var(plain, 5).toString();
    for (qsizetype i = 1; i < pieces.size(); ++i) {
        const QString &record = pieces.at(i);
        if (record.startsWith(QLatin1String("TOTAIS$$$$")))
            continue;
        file.lines.append(orderfiles::clientProductLine(record, m_decimalPoint));
    }
    if (file.lines.isEmpty()) {
        reason = QStringLiteral("the content has no product line");
        return false;
    }
    return true;
}

void OrderFileOperations::finishClientFile(const ClientEquivalence &eq, const QString &strRecebidaData,
                                           orderfiles::ClientOrderFile &file, ClientFile &result) {
    const bool stamped = eq.nomeFicheiroDataHora == QLatin1String("S");
    QDateTime stamp;
    if (stamped) {
        // Two stamped files of one equivalence never share a second.
        m_clock.waitForNextSecond();
        stamp = m_clock.now();
    }
    result.fileName = orderfiles::clientFileName(eq.nomeFicheiro, stamped, stamp, eq.extensao);
    file.time = m_clock.now().toString(QStringLiteral("HHmm"));
    file.date = orderfiles::clientFileDate(strRecebidaData, m_clock.now().date());
    result.path = result.dir->filePath(result.fileName);
    result.bytes = orderfiles::writeClientOrderFile(file);
    result.logLine = orderfiles::clientFileLogLine(eq.nomeBvx, result.fileName);
    result.reason.clear();
}

QString
OrderFileOperations::Importa_Encomenda_Fornecedor_str(const QString &strEntidade, const QString &strContribuinte,
                                                      const QString &strCodigoBVX, const QString &strCodigoExterno,
                                                      const QString &strNomeBVX, const QString &strDirectorio,
                                                      const QString &strFicheiro, const QString &strValidarConteudo) {
    try {
        // Only an absolute folder, through the checked walk, as in the cycle.
        const fs::Folder *dir = fs::folderForm(strDirectorio) == fs::FolderForm::Absolute
                                    ? m_instance.folder(fs::folderOf(strDirectorio))
                                    : nullptr;
        if (!dir)
            return QString();
        return importSupplierFile(strEntidade, strContribuinte, strCodigoBVX, strCodigoExterno, strNomeBVX, *dir,
                                  strFicheiro, strValidarConteudo) == SupplierOutcome::Sent
                   ? QStringLiteral("OK")
                   : QString();
    } catch (const db::DatabaseError &e) {
        m_log(attentionLogLine(e.description()));
        return QString();
    }
}

OrderFileOperations::SupplierOutcome
OrderFileOperations::importSupplierFile(const QString &strEntidade, const QString &strContribuinte,
                                        const QString &strCodigoBVX, const QString &strCodigoExterno,
                                        const QString &strNomeBVX, const fs::Folder &folder, const QString &strFicheiro,
                                        const QString &strValidarConteudo, QString *reason) {
    db::Connection conn;
    SupplierOrder order;
    bool moved = false;
    try {
        if (const auto outcome = readSupplierOrder(conn, folder, strFicheiro, strValidarConteudo, strCodigoExterno,
                                                   strNomeBVX, order, reason))
            return *outcome;
        if (const auto outcome = takeSupplierFile(conn, order))
            return *outcome;
        moved = true;
        m_commitAsked = false;
        step(CycleStep::AfterSupplierMove);

        const SupplierCommit committed = commitSupplierOrder(conn, order, order.sendPath, strEntidade, strContribuinte,
                                                             strCodigoBVX, strCodigoExterno, strNomeBVX);
        // Its outcome is known: what fails from here is left to recovery.
        moved = false;
        return settleSupplierOrder(conn, order, committed, strNomeBVX, reason);
    } catch (const std::exception &e) {
        supplierImportFailed(conn, order, moved, e, reason);
    }
    return SupplierOutcome::Stayed;
}

OrderFileOperations::SupplierOutcome
OrderFileOperations::settleSupplierOrder(db::Connection &conn, const SupplierOrder &order, SupplierCommit committed,
                                         const QString &strNomeBVX, QString *reason) {
    if (committed == SupplierCommit::TakenBack) {
        // Another controller took it back while this one stood still: it
        // goes back to the folder (whichever of the two moves it), sent by
        // a later cycle.
        if (fs::existsIn(*order.dir, order.sendName))
            putBack(order);
        return SupplierOutcome::Gone;
    }
    if (committed == SupplierCommit::NotWritten) {
        // Nothing was sent: the order is not lost with its file.
        if (putBack(order))
            FileRecords::forget(conn, order.sendPath);
        if (const QString key = orderfiles::ControllerInstance::fileKey(*order.dir, order.name);
            !m_notSentLogged.contains(key)) {
            m_notSentLogged.insert(key);
            m_log(orderfiles::supplierNotSentLogLine(strNomeBVX));
        }
        if (reason)
            *reason = QStringLiteral("its order message was not written (a blank order number or sender, "
                                     "the supplier is the sender, or no product line)");
        return SupplierOutcome::NotSent;
    }
    // From here a failure leaves the file under its send name, recorded as
    // sent: the next cycle's recovery deletes it.
    m_notSentLogged.remove(orderfiles::ControllerInstance::fileKey(*order.dir, order.name));
    m_headerLogged.remove(orderfiles::ControllerInstance::fileKey(*order.dir, order.name));
    step(CycleStep::AfterSupplierCommit);
    // Logged once committed, so the log never reports an order that a
    // failed commit took back.
    m_log(orderfiles::supplierSentLogLine(strNomeBVX, order.name));
    throttledEventPass();
    clearSentFile(conn, order);
    return SupplierOutcome::Sent;
}

void OrderFileOperations::supplierImportFailed(db::Connection &conn, const SupplierOrder &order, bool moved,
                                               const std::exception &e, QString *reason) {
    // The window's log reads the description; the details go to the
    // program's log through the reason.
    const auto *own = dynamic_cast<const Error *>(&e);
    const QString why = own ? own->description() : errors::unexpectedText(QString());
    if (reason)
        *reason = own ? errors::withDetail(own->description(), own->detail())
                      : errors::unexpectedText(QString::fromLocal8Bit(e.what()));
    rollBack(conn);
    if (moved && m_commitAsked) {
        // The commit may have gone through: the file stays under its send
        // name with its record, whose state tells the next recovery whether
        // the order was sent (deleted) or not (put back).
        log::warning(zpController(),
                     QStringLiteral("supplier file \"%1\" stays under \"%2\": whether its order was committed is "
                                    "read from the database by the next cycle")
                         .arg(fs::escapedName(order.path), fs::escapedName(order.sendPath)));
    } else if (moved) {
        // Still pending (the transaction did not confirm it): back under its
        // name, and the record with it; what fails here is left to the next
        // cycle's recovery, which reads the record.
        try {
            if (putBack(order) && conn.isOpen())
                FileRecords::forget(conn, order.sendPath);
        } catch (const std::exception &putBackError) {
            log::ignored(zpController, QStringLiteral("putting a supplier order back for recovery"), putBackError);
        }
    }
    // Another program's lock held past the wait ends the cycle, which says so
    // in one line; the file is back (or left to recovery).
    if (const auto *dbError = dynamic_cast<const db::DatabaseError *>(&e); dbError && db::isTimeOut(*dbError))
        throw;
    m_log(attentionLogLine(why));
}

std::optional<OrderFileOperations::SupplierOutcome>
OrderFileOperations::readSupplierOrder(db::Connection &conn, const fs::Folder &folder, const QString &strFicheiro,
                                       const QString &strValidarConteudo, const QString &strCodigoExterno,
                                       const QString &strNomeBVX, SupplierOrder &order, QString *reason) {
    auto stays = [reason](const QString &why) {
        if (reason)
            *reason = why;
        return SupplierOutcome::Stayed;
    };
    if (!fs::isPlainFileName(strFicheiro))
        return stays(QStringLiteral("the file name is not a plain name"));
    order.dir = &folder;
    order.path = folder.filePath(strFicheiro);
    order.name = strFicheiro;
    QStringList pieces;
    {
        QByteArray bytes;
        QString error;
        switch (fs::readFile(folder, order.name, m_supplierFileLimit, bytes, &error)) {
        case fs::ReadResult::Read: break;
        case fs::ReadResult::TooLarge:
            return stays(QStringLiteral("the file is larger than %1 bytes").arg(m_supplierFileLimit));
        case fs::ReadResult::Failed:
            if (!fs::existsIn(folder, order.name))
                return SupplierOutcome::Gone;
            throw Error(errors::FileNotFound,
                        QStringLiteral("Não foi possível ler o ficheiro \"%1\"").arg(fs::escapedName(order.path)),
                        error);
        }
        pieces = orderfiles::splitSupplierFile(bytes, [this] { throttledEventPass(); });
    }
    if (pieces.size() < 2)
        return stays(QStringLiteral("the file has no line break"));
    if (!m_open(conn))
        return stays(QStringLiteral("no database connection"));
    conn.setLockWait(m_lockWaitMs, [this] { throttledEventPass(); });
    if (strValidarConteudo == QLatin1String("S") &&
        !orderfiles::supplierIdentificationMatches(pieces.at(0), strCodigoExterno))
        return stays(QStringLiteral("its first line does not identify the supplier"));
    if (pieces.size() < 3)
        throw Error(errors::SubscriptOutOfRange);
    // A missing header line would move the products up a line and lose the
    // first: such a file is not sent, and both logs say which line.
    if (const int line = orderfiles::misplacedSupplierHeaderLine(pieces)) {
        if (const QString key = orderfiles::ControllerInstance::fileKey(folder, order.name);
            !m_headerLogged.contains(key)) {
            m_headerLogged.insert(key);
            m_log(orderfiles::supplierHeaderLogLine(strNomeBVX, order.name, line));
        }
        return stays(line == 3 ? QStringLiteral("line 3 is not a \"DATA:\" line: with a header line missing, "
                                                "its products would be read from the wrong lines")
                               : QStringLiteral("line 4 holds a product or closing line where \"ASSUNTO:\" "
                                                "belongs: with a header line missing, its first line would be lost"));
    }

    order.date = orderfiles::supplierOrderDate(pieces.at(2), m_clock.now().date());
    order.number = orderfiles::supplierOrderNumber(pieces.at(0));
    orderfiles::SupplierLines lines = orderfiles::readSupplierLines(pieces, [this] { throttledEventPass(); });
    if (lines.complete)
        pieces.clear();
    if (!lines.complete) {
        if (const int line = orderfiles::earlySupplierClosingLine(pieces))
            return stays(QStringLiteral("its only closing line \"$.$\" is line %1, before the product lines "
                                        "(line 5 on)")
                             .arg(line));
        return stays(QStringLiteral("the file has no closing line \"$.$\" followed by a line break"));
    }
    order.products = std::move(lines.products);
    return std::nullopt;
}

std::optional<OrderFileOperations::SupplierOutcome> OrderFileOperations::takeSupplierFile(db::Connection &conn,
                                                                                          SupplierOrder &order) {
    ensureFilesTable(conn);
    // Out of the folder's listing before the transaction: another
    // controller can no longer take it, and a restart finds it by its record.
    QString error;
    // The lock is held in the folder as this cycle opened it.
    const fs::Folder *dir = m_instance.enter(*order.dir, &error);
    if (!dir)
        throw Error(errors::PermissionDenied,
                    QStringLiteral("A pasta \"%1\" não aceita o ficheiro de bloqueio do controlador")
                        .arg(fs::escapedName(order.dir->path())),
                    error);
    order.dir = dir;
    order.instanceId = m_instance.id(*dir);
    order.sendName = m_instance.sendName(*dir);
    order.sendPath = dir->filePath(order.sendName);
    FileRecords::insert(conn, order.sendPath, order.instanceId, order.name, QStringLiteral("P"));
    if (!fs::renameIn(*dir, order.name, order.sendName, &error)) {
        FileRecords::forget(conn, order.sendPath);
        if (!fs::existsIn(*dir, order.name))
            return SupplierOutcome::Gone;
        throw Error(errors::PermissionDenied,
                    QStringLiteral("Não foi possível mudar o nome do ficheiro \"%1\"").arg(fs::escapedName(order.path)),
                    error);
    }
    if (!dir->sync(&error)) {
        if (putBack(order))
            FileRecords::forget(conn, order.sendPath);
        throw Error(errors::PermissionDenied,
                    QStringLiteral("Não foi possível gravar a pasta \"%1\"").arg(fs::escapedName(dir->path())), error);
    }
    return std::nullopt;
}

bool OrderFileOperations::putBack(const SupplierOrder &order) {
    QString error;
    if (fs::renameIn(*order.dir, order.sendName, order.name, &error) && order.dir->sync(&error))
        return true;
    log::warning(zpController(), QStringLiteral("supplier file \"%1\" stays under \"%2\" until the next cycle: %3")
                                     .arg(fs::escapedName(order.path), fs::escapedName(order.sendPath), error));
    return false;
}

OrderFileOperations::SupplierCommit
OrderFileOperations::commitSupplierOrder(db::Connection &conn, SupplierOrder &order, const QString &sendPath,
                                         const QString &strEntidade, const QString &strContribuinte,
                                         const QString &strCodigoBVX, const QString &strCodigoExterno,
                                         const QString &strNomeBVX) {
    // The message is made and enciphered before the transaction, the
    // window's events running meanwhile; the transaction only stages, marks
    // and stores. Where the staged rows would not read back as written, it is
    // made from them inside the transaction instead.
    std::optional<Brelvix::PreparedOrder> prepared;
    m_sinceEventPass.invalidate(); // this pass runs
    throttledEventPass();
    // A null key value is staged as NULL, which the staged rows are not
    // looked up by: those go the staged rows' way too.
    const bool keyed = !strEntidade.isNull() && !strCodigoBVX.isNull() && !order.number.isNull();
    if (keyed && Brelvix::stagedColumnsKeepText(conn)) {
        QList<Brelvix::OrderLine> lines;
        lines.reserve(order.products.size());
        for (const orderfiles::SupplierProductLine &line : order.products)
            lines.append({line.code, QString(""), line.quantity});
        throttledEventPass();
        prepared =
            Brelvix::instance().prepareOrder(strEntidade, strCodigoBVX, order.number, order.date, strCodigoExterno,
                                             strNomeBVX, lines, [this] { throttledEventPass(); });
    }

    SupplierWrite job{strEntidade,         strContribuinte, strCodigoBVX,     strCodigoExterno,
                      strNomeBVX,          order.number,    order.date,       std::exchange(order.products, {}),
                      std::move(prepared), sendPath,        order.instanceId, m_stepHook,
                      &m_commitAsked};
    if (!m_eventPass)
        return writeSupplierOrder(conn, job);

    // The write transaction runs on a connection of its own on a thread of
    // its own, the window's events running here meanwhile: none may run
    // inside it (its rows stay locked until it ends), and with a large order
    // it lasts seconds. Without a window it runs here. The worker gets the
    // order as a value and nothing of this object's.
    const db::ConnectionOptions options = conn.options();
    const int lockWait = conn.lockWait();
    SupplierCommit committed = SupplierCommit::NotWritten;
    // A pass that fails meanwhile says nothing of the order: what the
    // transaction did stands (a commit is never taken for a failure), the
    // passes stop and the failure is logged.
    bool passFailed = false;
    core::runAside([job = std::move(job), options, lockWait,
                    &committed]() mutable { committed = writeSupplierOrderAside(options, lockWait, job); },
                   [this, &passFailed] {
                       if (passFailed)
                           return;
                       try {
                           throttledEventPass();
                       } catch (const std::exception &e) {
                           passFailed = true;
                           log::ignored(zpController,
                                        QStringLiteral("window events while a supplier order was written"), e);
                       }
                   });
    return committed;
}

void OrderFileOperations::throttledEventPass() {
    if (!m_eventPass)
        return;
    if (m_sinceEventPass.isValid() && m_sinceEventPass.elapsed() < kEventPassMs)
        return;
    m_eventPass();
    m_sinceEventPass.start();
}

void OrderFileOperations::clearSentFile(db::Connection &conn, const SupplierOrder &order) {
    try {
        QString error;
        if (!fs::removeIn(*order.dir, order.sendName, &error) || !order.dir->sync(&error))
            throw Error(errors::PermissionDenied, error);
        FileRecords::forget(conn, order.sendPath);
    } catch (const std::exception &e) {
        log::warning(zpController(), QStringLiteral("sent supplier file \"%1\" is cleared at the next cycle: %2")
                                         .arg(fs::escapedName(order.sendPath), describe(e)));
    }
}

} // namespace zp
