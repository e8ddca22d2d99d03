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
#include <QSaveFile>

namespace zp {

const QString cImportExportFilesDB::kFicheiroInvalido = QStringLiteral("Ficheiro Inválido ou Não Encontrado!");
const QString cImportExportFilesDB::kDirectorioNaoExiste = QStringLiteral("Directório Não Encontrado!");
const QString cImportExportFilesDB::kTituloAtencao = QStringLiteral("Atenção:");

bool cImportExportFilesDB::ImportFile(db::Connection &ConnDB, const QString &TableName, const QString &FieldName,
                                      const QString &Where, const QString &Filename, const QVariantList &values) {
    const QFileInfo info(Filename);
    if (Filename.isEmpty() || !info.isFile()) {
        ui::messageBox(kFicheiroInvalido, ui::mb::Information, kTituloAtencao);
        return false;
    }
    try {
        db::checkedIdentifier(TableName);
        db::checkedIdentifier(FieldName);
        if (Where.trimmed().isEmpty())
            throw Error(errors::InvalidProcedureCall, QStringLiteral("Falta a condição que escolhe o registo"));
        QFile file(Filename);
        if (!file.open(QIODevice::ReadOnly))
            throw Error(errors::PermissionDenied, file.errorString());
        const QByteArray content = file.readAll();
        if (content.size() != file.size())
            throw Error(errors::DeviceIoError,
                        QStringLiteral("Erro de leitura do ficheiro: %1").arg(file.errorString()));
        file.close();

        const QString text =
            storedfiles::encodeBase64Lines(storedfiles::zipSingleFile(info.fileName(), content, info.lastModified()));

        const db::Dialect &d = ConnDB.dialect();
        const QString table = d.quoteIdentifier(TableName);
        const QString column = d.quoteIdentifier(FieldName);
        const QString update = d.updateFirstRow(table, column, Where);
        if (update.isEmpty())
            throw Error(errors::InvalidProcedureCall, QStringLiteral("Operação não suportada nesta base de dados"));
        QVariantList bound{text};
        bound << values;
        db::Transaction transaction(ConnDB);
        if (ConnDB.execute(update, bound) == 0)
            ConnDB.execute(QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") + column +
                               QStringLiteral(") VALUES (?)"),
                           {text});
        transaction.commit();
        return true;
    } catch (const Error &e) {
        ui::messageBox(QString::number(e.number()) + QStringLiteral(" - ") + e.description(), ui::mb::Critical);
        return false;
    }
}

bool cImportExportFilesDB::ExportFile(db::Connection &ConnDB, const QString &TableName, const QString &FieldName,
                                      const QString &Where, const QString &OutputPath, const QVariantList &values) {
    if (OutputPath.isEmpty() || !QFileInfo(OutputPath).isDir()) {
        ui::messageBox(kDirectorioNaoExiste, ui::mb::Information, kTituloAtencao);
        return false;
    }
    db::checkedIdentifier(TableName);
    db::checkedIdentifier(FieldName);

    const db::Dialect &d = ConnDB.dialect();
    const QString setup = d.longValueSetup();
    if (!setup.isEmpty())
        ConnDB.execute(setup);
    QString sql = QStringLiteral("select ") + d.top(1) +
                  d.aliased(d.quoteIdentifier(FieldName), QStringLiteral("Doccy")) + QStringLiteral(" from ") +
                  d.quoteIdentifier(TableName);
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
    if (text.trimmed().isEmpty())
        return false;

    const auto restored = storedfiles::unzipSingleFile(storedfiles::decodeBase64Text(text));
    if (!restored) {
        log::warning(zpPrinting(), QStringLiteral("ExportFile: archive refused (not exactly one plain file)"));
        return false;
    }
    QSaveFile out(QDir(OutputPath).filePath(restored->name));
    if (!fs::openSaveFile(out) || out.write(restored->content) != restored->content.size() ||
        !fs::commitSaveFile(out)) {
        log::warning(zpPrinting(), QStringLiteral("ExportFile: %1").arg(out.errorString()));
        return false;
    }
    return true;
}

} // namespace zp
