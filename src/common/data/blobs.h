#pragma once
// Files and images moved into and out of long columns (Tessun).
//
// A Field stands for the column of a row the caller has positioned: its
// catalogue type decides the kind (long text through Windows-1252, long
// binary as it stands; any other type is not moved). FileToBlob changes the
// Field's value; saving the row is the caller's step.

#include "platform/db/connection.h"
#include "platform/db/dialect.h"

#include <QString>
#include <QVariant>
#include <QVariantList>

class QIODevice;
class QLabel;

namespace zp::data {

enum class BlobKind { LongText, LongBinary, Other };

// text, ntext, (n)varchar(max), clob -> LongText; image, varbinary(max),
// blob -> LongBinary; anything else -> Other.
BlobKind blobKind(const db::ColumnType &type);

struct Field {
    QString name;
    db::ColumnType type;
    QVariant value;
};

// The column of the first row of "select C from T where <condition>" with
// its catalogue type (table and column checked). Throws zp::Error: 3021 when
// no row matches, db::DatabaseError on a database failure.
Field readField(db::Connection &conn, const QString &table, const QString &column, const QString &condition,
                const QVariantList &values = {});

// Largest image the picture members take (32767 chunks of 2048 and a rest).
constexpr qint64 kMaxImageBytes = 67108863;

// FileToBlob's body over an open device of `length` bytes (a test passes a
// device that fails part-way).
void readIntoField(QIODevice &source, qint64 length, Field &fld, qint64 Threshold);

} // namespace zp::data

namespace zp::Tessun {

// Writes the field's value into FName through a temporary file: the whole
// value, or its first FieldSize bytes (characters for text) when FieldSize is
// above Threshold; Null writes an empty file. True when written; another
// type or any failure leaves FName as it was and gives false.
bool BlobToFile(const data::Field &fld, const QString &FName, qint64 FieldSize = -1, qint64 Threshold = 1048576);

// Sets the field's value to the file's content. A missing file throws
// zp::Error 53 (nothing created, the field unchanged); another type leaves
// the field unchanged. A read failure of a binary field shows Erros
// "TESSUN" / "Read to Binary" once; of a text field it throws. Either way
// the field keeps its value.
void FileToBlob(const QString &FName, data::Field &fld, qint64 Threshold = 1048576);

// Stores the image file (or, for "", two zero bytes) into the column of the
// first row matching sqlWHERE (a program-constant condition whose "?" take
// `values`; a blank one is refused) and shows it in ctrlPicture. A failure
// shows a message box (description, CR, number) and gives false, the row
// unchanged.
bool AddImagemToTable(const QString &strImgFilePath, QLabel *ctrlPicture, db::Connection &ConnDB,
                      const QString &strTable, const QString &strField, const QString &sqlWHERE,
                      const QVariantList &values = {});

// Shows the image of the column of the first row matching sqlWHERE in
// ctrlPicture, from memory. No row, or the two-zero-byte value, clears the
// picture; a failure keeps the former one. Always an empty QVariant.
QVariant GetImagemFromTable(QLabel *ctrlPicture, db::Connection &ConnDB, const QString &strTable,
                            const QString &strField, const QString &sqlWHERE, const QVariantList &values = {});

} // namespace zp::Tessun
