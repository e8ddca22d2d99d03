// The supplier side of a cycle: staged lines already sent are cleaned up,
// and the first waiting file of each active supplier equivalence is sent.

#include "app/controller/controllercycle.h"
#include "app/controller/controllercycleinternal.h"

#include "app/orderfiles/controllerclock.h"
#include "app/orderfiles/filerecords.h"
#include "app/orderfiles/orderfile.h"
#include "platform/core/log.h"
#include "platform/db/connection.h"
#include "platform/fs/files.h"

#include <limits>

namespace zp {

using cycle::textOf;

namespace {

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
bool isYes(const QString &flag) { return flag == QLatin1String("S"); }

} // namespace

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
    for (const Entity &entity : cycle::readEntities(conn)) {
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
                    reportFolder(
                        folder,
                        QStringLiteral("the folder \"%1\" cannot be used: %2").arg(fs::escapedName(folder), why));
                continue;
            }
            // One the program may write in but not list (a drop box) shows
            // none of its files: said once, not passed over in silence.
            if (!dir->readable()) {
                reportFolder(folder, QStringLiteral("the supplier folder \"%1\" cannot be listed, so its files "
                                                    "cannot be found")
                                         .arg(fs::escapedName(folder)));
                continue;
            }
            QStringList undecodable;
            const QStringList files = fs::matchingFiles(*dir, eq.nomeFicheiro + u'.' + eq.extensao, &undecodable);
            const QString what = QStringLiteral("supplier file of %1 (%2)").arg(eq.codigoBvx, eq.nomeBvx);
            // Those names come escaped already.
            for (const QString &name : std::as_const(undecodable))
                reportFileOnce(
                    orderfiles::ControllerInstance::fileKey(*dir, name),
                    fs::escapedName(dir->filePath(QString())) + name, what,
                    QStringLiteral("its name is not UTF-8 and is not taken; rename the file to have it sent"));
            if (files.isEmpty())
                continue;
            // A file that stayed earlier in this run no longer holds the
            // others back; it is tried again when it is the only one.
            QString file = files.first();
            for (const QString &name : files)
                if (!m_stayedFiles.contains(orderfiles::ControllerInstance::fileKey(*dir, name))) {
                    file = name;
                    break;
                }
            QString reason;
            const OrderFileOperations::SupplierOutcome outcome =
                m_operations.importSupplierFile(entity.codigo, entity.contribuinte, eq.codigoBvx, eq.codigoExterno,
                                                eq.nomeBvx, *dir, file, eq.validarConteudo, &reason);
            const QString key = orderfiles::ControllerInstance::fileKey(*dir, file);
            if (outcome == OrderFileOperations::SupplierOutcome::Stayed ||
                outcome == OrderFileOperations::SupplierOutcome::NotSent) {
                m_stayedFiles.insert(key);
                reportFile(*dir, file, what, reason);
            } else {
                m_stayedFiles.remove(key);
                m_reportedFiles.remove(key);
            }
        }
    }
}

} // namespace zp
