#include "app/controller/controllercycle.h"

#include "app/controller/controllerclock.h"
#include "app/orderfiles/orderfolder.h"
#include "app/records/Brelvix.h"
#include "common/data/connexao.h"
#include "common/text/numbers.h"
#include "common/text/passphrase.h"
#include "common/text/strings.h"
#include "platform/db/connection.h"

#include <QDate>
#include <QElapsedTimer>
#include <QList>

#include <algorithm>
#include <cmath>
#include <exception>

namespace zp {

namespace {

// strFiltroTipos: the handled types, as a fixed condition.
const QString kTypeFilter = QStringLiteral(
    " and (FicheirosRecebe.Tipo='0001' or FicheirosRecebe.Tipo='0003' or FicheirosRecebe.Tipo='0007' or "
    "FicheirosRecebe.Tipo='0008' or FicheirosRecebe.Tipo='5000') ");

QString textOf(const QVariant &value) { return cycleColumnText(value); }

QList<ControllerCycle::Entity> readEntities(db::Connection &conn) {
    QList<ControllerCycle::Entity> entities;
    db::Reader rows = conn.query(QStringLiteral("select Codigo, Contribuinte from ClientesBVX")
                                 + conn.dialect().noLock() + QStringLiteral("order by Codigo"));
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

// A flag is set only when it holds exactly "S" (the edit dialog ticks its
// box for nothing else).
bool isYes(const QString &flag) {
    return flag == QLatin1String("S");
}

} // namespace

QString cycleColumnText(const QVariant &value) {
    if (value.isNull())
        return QString();
    switch (value.typeId()) {
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QDateTime:
        // The day only: a time of day would break the order file's 8-digit date.
        return value.toDateTime().date().toString(QStringLiteral("yyyy-MM-dd"));
    default:
        return value.toString();
    }
}

ControllerCycle::ControllerCycle(OpenConnection open, ControllerClock &clock, ControllerSink &sink,
                                 const QString &decimalPoint)
    : m_open(open), m_clock(clock), m_sink(sink),
      m_operations(open, clock, [&sink](const QString &line) { sink.log(line); }, decimalPoint) {}

int ControllerCycle::readInterval() {
    int interval = 0;
    try {
        db::Connection conn;
        if (m_open(conn)) {
            const QString sql = QStringLiteral("select ") + conn.dialect().top(1)
                                + QStringLiteral("TempoEnvio from ParamGeral") + conn.dialect().noLock()
                                + conn.dialect().limit(1);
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
            where += i == 0 ? QStringLiteral("FicheirosRecebe.Receptor=?") : QStringLiteral(" or FicheirosRecebe.Receptor=?");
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
    } catch (const std::exception &) {
        opened = false;
    }
    if (!opened)
        return Outcome::NoConnection;
    try {
        // Nothing can be deciphered or enciphered without the pass phrase:
        // the cycle says why instead of leaving every message waiting unexplained.
        requireMessagePassPhrase();
        const int waiting = countWaiting(conn);
        if (waiting > 0)
            receivePhase(conn, waiting);
        cleanStaging(conn);
        supplierPhase(conn);
        conn.close();
        return Outcome::Completed;
    } catch (const Error &e) {
        m_sink.progressFinished();
        m_sink.log(attentionLogLine(e.description()));
    } catch (const std::exception &e) {
        m_sink.progressFinished();
        m_sink.log(attentionLogLine(QString::fromLocal8Bit(e.what())));
    }
    return Outcome::Failed;
}

void ControllerCycle::receivePhase(db::Connection &conn, int waiting) {
    m_sink.progressStarted(waiting);
    // Committed rows only (no table hint): a message another program is still
    // inserting, and may take back, never becomes an order file.
    const QString keysSql = QStringLiteral("select NumRegisto from FicheirosRecebe "
                                           "where Processada = 'N' and Receptor = ?") + kTypeFilter
                            + QStringLiteral("order by NumRegisto");
    const QString rowSql = QStringLiteral("select NumRegisto, Emissor, Receptor, Tipo, Processada, RecebidaData, "
                                          "RecebidaNomeFicheiro, Conteudo from FicheirosRecebe")
                           + QStringLiteral(" where NumRegisto = ? and Processada = 'N'");

    for (const Entity &entity : readEntities(conn)) {
        // Keys first, then each row: only one content is held at a time.
        QList<QVariant> keys;
        {
            db::Reader rows = conn.query(keysSql, {entity.codigo});
            while (rows.next())
                keys.append(rows.value(0));
        }
        QList<Converted> converted;
        orderfiles::FileBatch files;
        QElapsedTimer batchAge;
        for (const QVariant &key : keys) {
            Converted done;
            bool waitingRow = false;
            QString recebidaData, conteudo;
            {
                db::Reader row = conn.query(rowSql, {key});
                if (row.next()) {
                    waitingRow = true;
                    done.key = key;
                    done.emissor = textOf(row.value(1));
                    done.tipo = textOf(row.value(3));
                    recebidaData = textOf(row.value(5));
                    done.nomeFicheiro = textOf(row.value(6));
                    conteudo = textOf(row.value(7));
                }
            }
            if (waitingRow) {
                done.logLine = m_operations.writeClientFile(conn, entity.codigo, done.emissor, recebidaData,
                                                            conteudo, files, &done.file);
                if (!text::isBlank(done.logLine)) {
                    if (converted.isEmpty())
                        batchAge.start();
                    converted.append(done);
                }
            }
            m_sink.progressAdvanced();
            // A batch stays small and short (stamped names wait a second
            // each), so window messages keep running.
            if (converted.size() >= kMarkBatch || (!converted.isEmpty() && batchAge.elapsed() >= kMarkBatchMs))
                markConverted(conn, entity, files, converted);
        }
        markConverted(conn, entity, files, converted);
    }
    m_sink.progressFinished();
}

void ControllerCycle::markConverted(db::Connection &conn, const Entity &entity, orderfiles::FileBatch &files,
                                    QList<Converted> &converted) {
    if (converted.isEmpty())
        return;
    // The files are whole and in place, on disk, before any of their
    // messages is marked.
    const QList<bool> placed = files.commit();
    const QString markSql = QStringLiteral("update FicheirosRecebe set Processada = 'S' "
                                           "where NumRegisto = ? and Processada = 'N'");
    const QList<Converted> batch = std::exchange(converted, {});
    // The marks of a batch in one transaction (one commit to wait for); no
    // window message runs while it is open.
    QList<const Converted *> marked;
    {
        db::Transaction transaction(conn);
        for (const Converted &done : batch) {
            if (done.file < 0 || done.file >= placed.size() || !placed.at(done.file))
                continue;   // not known to be on disk: the message waits for the next cycle
            // Another controller may have marked it meanwhile: then it logged
            // and answered it.
            if (conn.execute(markSql, {done.key}) != 0)
                marked.append(&done);
        }
        transaction.commit();
    }
    // Every marked message is logged and answered, even when one reply
    // fails; the first failure then ends the cycle.
    std::exception_ptr failure;
    for (const Converted *done : std::as_const(marked)) {
        m_sink.log(done->logLine);
        if ((done->tipo == QLatin1String("0007") || done->tipo == QLatin1String("0008"))
            && !text::isBlank(done->nomeFicheiro)) {
            QString sender = entity.codigo;
            QString receiver = done->emissor;
            QString number;
            bool sent = false;
            bool threw = false;
            try {
                sent = Brelvix::instance().Gera_Ficheiro_bln(conn, QStringLiteral("9012"), done->nomeFicheiro, sender,
                                                             entity.contribuinte, receiver, QStringLiteral("C"), number);
            } catch (...) {
                threw = true;
                if (!failure)
                    failure = std::current_exception();
            }
            if (!threw)
                m_sink.log(sent ? QStringLiteral("         - Envio de Resposta ao Pedido (9012)")
                                : QStringLiteral("         - Não foi possível Enviar a Resposta ao Pedido (9012)"));
        }
        m_sink.letEventsRun();
    }
    if (failure)
        std::rethrow_exception(failure);
}

void ControllerCycle::cleanStaging(db::Connection &conn) {
    conn.execute(QStringLiteral("Delete from Encomendas_Fornecedores Where Processada='S'"));
}

void ControllerCycle::supplierPhase(db::Connection &conn) {
    const QString sql = QStringLiteral("select CodigoBVX, CodigoExterno, NomeBVX, Directorio, NomeFicheiro, "
                                       "NomeFicheiro_Extensao, ValidarConteudo, Activo from EquivalenciasFornecedores")
                        + conn.dialect().noLock()
                        + QStringLiteral("where CodigoBVXAutorizado = ? and Directorio <> '' and NomeFicheiro <> '' "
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
            const QString file =
                orderfiles::firstMatchingFile(eq.directorio, eq.nomeFicheiro + u'.' + eq.extensao);
            if (file.isEmpty())
                continue;
            m_operations.Importa_Encomenda_Fornecedor_str(entity.codigo, entity.contribuinte, eq.codigoBvx,
                                                          eq.codigoExterno, eq.nomeBvx, eq.directorio, file,
                                                          eq.validarConteudo);
        }
    }
}

} // namespace zp
