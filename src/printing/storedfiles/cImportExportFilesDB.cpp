/*
 * Stores a file in a table column as the base64 text of a one-entry zip archive, and restores it
 * from there. ImportFile finds and opens the file, runs checkStorable and readStorable, zips and
 * encodes the content, and writes the text through storeText inside one transaction. ExportFile
 * reads the column of the first matching row, decodes it, checks it with SingleFileReader and
 * streams the entry into a SaveFile in the target folder. Every zp::Error raised on the import
 * path is caught and shown; on the export path refusals return false and the other errors reach
 * the caller.
 */
#include "printing/storedfiles/cImportExportFilesDB.h"
#include "platform/fs/files.h"

#include "platform/core/log.h"
#include "platform/db/identifier.h"
#include "platform/error.h"
#include "platform/ui/dialogs.h"
#include "printing/storedfiles/storedarchive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

namespace zp {

const QString cImportExportFilesDB::kFicheiroInvalido = QStringLiteral("Ficheiro Inválido ou Não Encontrado!");
const QString cImportExportFilesDB::kDirectorioNaoExiste = QStringLiteral("Directório Não Encontrado!");
const QString cImportExportFilesDB::kTituloAtencao = QStringLiteral("Atenção:");

namespace {

// What ImportFile refuses before reading the file: a name or a condition
// that could never be restored or used.
void checkStorable(const QString &TableName, const QString &FieldName, const QString &Where, fs::Picked picked,
                   const QString &fileName) {
    // Names are checked before the file is read, so a bad table or column name fails before any
    // content is loaded.
    db::checkedIdentifier(TableName);
    db::checkedIdentifier(FieldName);
    // Where is pasted into every statement storeText builds; a blank one would leave their where
    // clause empty.
    if (Where.trimmed().isEmpty())
        throw Error(errors::InvalidProcedureCall, QStringLiteral("Falta a condição que escolhe o registo"));
    // Ambiguous means more than one entry of the folder shows as this name; the file is never read
    // in that case.
    if (picked == fs::Picked::Ambiguous)
        throw Error(errors::InvalidProcedureCall,
                    QStringLiteral("Há nesta pasta mais de um ficheiro que se mostra como \"%1\": mude o "
                                   "nome ao ficheiro e escolha-o de novo")
                        .arg(fs::escapedName(fileName)));
    // What could never be restored is not stored.
    if (!storedfiles::restoreName(fileName)) {
        // shownName spells invisible characters as <U+XXXX>; controls left after that become "?"
        // and choose the message, so "a\tb" is shown as "a?b" with the control-character text.
        QString shown = storedfiles::shownName(fileName);
        bool controls = false;
        for (QChar &c : shown)
            if (c.category() == QChar::Other_Control) {
                c = u'?';
                controls = true;
            }
        throw Error(errors::InvalidProcedureCall,
                    (controls ? QStringLiteral("O nome do ficheiro \"%1\" tem caracteres de controlo")
                              : QStringLiteral("O ficheiro \"%1\" não pode ser restaurado com este nome"))
                        .arg(shown));
    }
}

// The whole content of the opened file, at most storedfiles::kMaxFileSize.
QByteArray readStorable(fs::RegularFile &file, fs::RegularFile::OpenResult opened, const QString &openError) {
    // The open error is reported only now, so checkStorable's findings come first.
    if (opened != fs::RegularFile::OpenResult::Opened)
        throw Error(errors::PermissionDenied, openError);
    // The size is checked before reading, and readAll still gets the same limit, so a file that is
    // larger by then ends as TooLarge.
    if (file.size() > storedfiles::kMaxFileSize)
        throw Error(
            errors::InvalidProcedureCall,
            QStringLiteral("O ficheiro tem %1 bytes; o máximo é %2").arg(file.size()).arg(storedfiles::kMaxFileSize));
    QByteArray content;
    QString readError;
    switch (file.readAll(storedfiles::kMaxFileSize, content, &readError)) {
    case fs::ReadResult::Read: break;
    case fs::ReadResult::TooLarge:
        throw Error(errors::InvalidProcedureCall,
                    QStringLiteral("O ficheiro tem mais de %1 bytes").arg(storedfiles::kMaxFileSize));
    case fs::ReadResult::Failed: throw Error(errors::DeviceIoError, readError);
    }
    return content;
}

// Writes text into the column of the first row matching Where, or of a new
// row, in one transaction; throws when the database shows nothing changed.
void storeText(db::Connection &ConnDB, const QString &TableName, const QString &FieldName, const QString &Where,
               const QVariantList &values, const QString &text) {
    const db::Dialect &d = ConnDB.dialect();
    const QString table = d.quoteIdentifier(TableName);
    const QString column = d.quoteIdentifier(FieldName);
    // An empty statement means the dialect cannot update only the first matching row.
    const QString update = d.updateFirstRow(table, column, Where);
    if (update.isEmpty())
        throw Error(errors::InvalidProcedureCall, QStringLiteral("Operação não suportada nesta base de dados"));
    // The text comes first and Where's values after it, the order the update's placeholders take
    // them.
    QVariantList bound{text};
    bound << values;
    const QString where = QStringLiteral(" from ") + table + QStringLiteral(" where ") + Where;
    db::Transaction transaction(ConnDB);
    // The row's existence decides between update and insert: a driver may
    // report -1 ("not known") or 0 for rows it did change.
    bool exists = false;
    {
        // Both top(1) and limit(1) are placed, so a dialect can limit to one row either after
        // "select" or at the end.
        db::Reader r =
            ConnDB.query(QStringLiteral("select ") + d.top(1) + QStringLiteral("1") + where + d.limit(1), values);
        exists = r.next();
        r.close();
    }
    bool stored = false;
    if (exists) {
        const int changed = ConnDB.execute(update, bound);
        // A driver may report 0 or -1 for a row it did change; then the row counts as stored when
        // any matching row now holds exactly this text.
        stored = changed > 0;
        if (!stored) {
            db::Reader r = ConnDB.query(QStringLiteral("select ") + column + where, values);
            while (!stored && r.next())
                stored = r.value(0).toString() == text;
            r.close();
        }
    } else {
        // The new row gets only this column; it counts as stored when the driver reports a row or
        // the table's count grew by exactly one, e.g. 41 before and 42 after.
        const QString count = QStringLiteral("select count(*) from ") + table;
        const qint64 before = ConnDB.scalar(count).toLongLong();
        const int added = ConnDB.execute(QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") + column +
                                             QStringLiteral(") VALUES (?)"),
                                         {text});
        stored = added > 0 || ConnDB.scalar(count).toLongLong() == before + 1;
    }
    // Thrown before commit, so the transaction is not committed.
    if (!stored)
        throw Error(errors::InvalidProcedureCall,
                    QStringLiteral("O ficheiro não foi guardado: a base de dados não alterou nenhum registo"));
    transaction.commit();
}

} // namespace

bool cImportExportFilesDB::ImportFile(db::Connection &ConnDB, const QString &TableName, const QString &FieldName,
                                      const QString &Where, const QString &Filename, const QVariantList &values) {
    // The file dialog reads a name that is not UTF-8 lossily: the file is
    // found by its bytes among its folder's entries.
    QByteArray native;
    // An empty name is Missing without touching the file system; pickedFile fills native with the
    // entry's own bytes.
    const fs::Picked picked = Filename.isEmpty() ? fs::Picked::Missing : fs::pickedFile(Filename, native);
    fs::RegularFile file;
    QString openError;
    // Only a Found file is opened; an Ambiguous one gets Failed here and is reported by
    // checkStorable inside the try.
    const fs::RegularFile::OpenResult opened =
        picked == fs::Picked::Found ? file.openNative(native, &openError) : fs::RegularFile::OpenResult::Failed;
    // A missing file or one that is not regular (a folder, for example) shows the information box
    // and is not logged.
    if (picked == fs::Picked::Missing || opened == fs::RegularFile::OpenResult::NotRegular) {
        ui::messageBox(kFicheiroInvalido, ui::mb::Information, kTituloAtencao);
        return false;
    }
    const QFileInfo info(Filename);
    try {
        // The stored entry name is the last component of Filename, and that is what checkStorable
        // checks.
        checkStorable(TableName, FieldName, Where, picked, info.fileName());
        const QByteArray content = readStorable(file, opened, openError);
        storeText(
            ConnDB, TableName, FieldName, Where, values,
            storedfiles::encodeBase64Lines(storedfiles::zipSingleFile(info.fileName(), content, file.lastModified())));
        return true;
    } catch (const Error &e) {
        log::warning(zpPrinting(), QStringLiteral("ImportFile: %1 - %2").arg(e.number()).arg(e.description()));
        ui::messageBox(QString::number(e.number()) + QStringLiteral(" - ") + e.description(), ui::mb::Critical);
        return false;
    }
}

bool cImportExportFilesDB::ExportFile(db::Connection &ConnDB, const QString &TableName, const QString &FieldName,
                                      const QString &Where, const QString &OutputPath, const QVariantList &values) {
    // Checked before any statement runs, so a missing folder costs no query.
    if (OutputPath.isEmpty() || !QFileInfo(OutputPath).isDir()) {
        ui::messageBox(kDirectorioNaoExiste, ui::mb::Information, kTituloAtencao);
        return false;
    }
    db::checkedIdentifier(TableName);
    db::checkedIdentifier(FieldName);

    const db::Dialect &d = ConnDB.dialect();
    const QString setup = d.longValueSetup();
    // Run only when the dialect has a statement to run before reading long values.
    if (!setup.isEmpty())
        ConnDB.execute(setup);
    // The column is read by index below, so the alias does not change which value is taken.
    QString sql = QStringLiteral("select ") + d.top(1) +
                  d.aliased(d.quoteIdentifier(FieldName), QStringLiteral("Doccy")) + QStringLiteral(" from ") +
                  d.quoteIdentifier(TableName);
    // A blank Where selects no particular row: the table's first row is restored.
    if (!Where.trimmed().isEmpty())
        sql += QStringLiteral(" where ") + Where;
    sql += d.limit(1);
    QString text;
    {
        db::Reader r = ConnDB.query(sql, values);
        if (r.next())
            text = r.value(0).toString();
        r.close();
    }
    // No row, a null column or only blanks all return false with no message and nothing written.
    if (text.trimmed().isEmpty())
        return false;

    // decodeBase64Text throws for damaged text and the constructor throws for bytes that are not a
    // zip; refused() covers archives read fine but declined.
    storedfiles::SingleFileReader restored(storedfiles::decodeBase64Text(text));
    if (restored.refused()) {
        log::warning(zpPrinting(), QStringLiteral("ExportFile: arquivo recusado: %1").arg(restored.refusal()));
        return false;
    }
    // Written in pieces as it is read, never whole in memory.
    fs::SaveFile out(QDir(OutputPath).filePath(restored.name()));
    QString why;
    // On any step failing, the partial write is cancelled and the reason comes from commit or, if
    // it gave none, from the device.
    if (!out.open(QIODevice::WriteOnly) || !restored.copyTo(out) || !out.commit(&why)) {
        out.cancelWriting();
        if (why.isEmpty())
            why = out.errorString();
        // The failure reaches the caller, as the unzip step's would.
        bool denied = false;
        // The system's reason text is matched at its end against the texts of EACCES, EPERM and
        // EROFS to choose PermissionDenied, e.g. a read-only folder; any other reason is
        // DeviceIoError.
        for (const int err : {EACCES, EPERM, EROFS})
            denied = denied || why.endsWith(errors::systemText(err));
        throw Error(denied ? errors::PermissionDenied : errors::DeviceIoError,
                    QStringLiteral("Não foi possível restaurar o ficheiro \"%1\" na pasta \"%2\": %3")
                        .arg(fs::escapedName(restored.name()), fs::escapedName(OutputPath), why),
                    why);
    }
    return true;
}

} // namespace zp
