#pragma once
// Files kept whole in one text column of a row, as the base64 text of a zip
// archive (storedarchive.h), and restored from it.
//
// Table and column names must be plain identifiers (quoted by the dialect);
// Where is a program-constant condition whose "?" take `values`. Nothing is
// written to the temporary folder: the archive and its text stay in memory,
// and a restored file is written in pieces through a temporary name in its
// own folder, so a failure keeps a file already there.

#include "platform/db/connection.h"

#include <QString>
#include <QVariantList>

namespace zp {

class cImportExportFilesDB {
public:
    static const QString kFicheiroInvalido;    // "Ficheiro Inválido ou Não Encontrado!"
    static const QString kDirectorioNaoExiste; // "Directório Não Encontrado!"
    static const QString kTituloAtencao;       // "Atenção:"

    // Stores the file Filename into FieldName of the first row of TableName
    // matching Where (a blank Where is refused), adding a row when none
    // matches, in one transaction. What ExportFile would refuse (a name with
    // a control character, more than 2 GiB - 2) is refused, and so is a write
    // that the database shows changed nothing. A missing file shows the file
    // message; any other failure a critical box "<number> - <description>"
    // and a log line. True when stored.
    bool ImportFile(db::Connection &ConnDB, const QString &TableName, const QString &FieldName, const QString &Where,
                    const QString &Filename, const QVariantList &values = {});

    // Restores the file stored in FieldName of the first row of TableName
    // matching Where (a blank Where: the table's first row) into the folder
    // OutputPath, under the name storedfiles::restoredName gives (no leading
    // dot, no direction controls; a name that cannot be restored as it is
    // shows its invisible characters as code points). A missing folder shows
    // the folder message before any statement. True only when the file was
    // written with its CRC checked; false for no row, an empty column or a
    // refused archive (logged with its reason). Damaged text or archive,
    // database failures and a file that cannot be written (its name, the
    // folder and the system's reason in the description) throw zp::Error.
    bool ExportFile(db::Connection &ConnDB, const QString &TableName, const QString &FieldName, const QString &Where,
                    const QString &OutputPath, const QVariantList &values = {});
};

} // namespace zp
