/*
 * Moves file and image content into and out of long text and long binary columns. blobKind
 * classifies a column's catalogue type, and the Field transfers do nothing for the Other kind.
 * readField selects one row's column into a Field, readIntoField and FileToBlob fill a Field's
 * value from a device, and BlobToFile writes that value to a file. The picture members run their
 * own select or update on the connection and decode the bytes with QImage before showing them in a
 * QLabel.
 */
#include "common/data/blobs.h"
#include "platform/fs/files.h"

#include "common/dialogs/PesquisaTabelas.h"
#include "platform/ansi.h"
#include "platform/core/log.h"
#include "platform/db/catalog.h"
#include "platform/db/identifier.h"
#include "platform/error.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/waitcursor.h"

#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPixmap>

namespace zp::data {

namespace {

// Read size for long binary values above the threshold; for example, 2000000 bytes are read as 122
// chunks of 16384 and a last one of 1152.
constexpr qint64 kChunk = 16384;

// Reads size bytes or throws DeviceIoError with the device's message, so a short read is never
// taken as the whole value.
QByteArray readExactly(QIODevice &source, qint64 size) {
    QByteArray bytes = source.read(size);
    if (bytes.size() != size)
        throw Error(errors::DeviceIoError, source.errorString());
    return bytes;
}

// The row cap is asked of the dialect in two places, before the column and at the end. A blank
// condition leaves out the where clause, so the first row of the whole table is read.
QString selectFirst(const db::Dialect &dialect, const QString &table, const QString &column, const QString &condition) {
    QString sql = QStringLiteral("select ") + dialect.top(1) + dialect.quoteIdentifier(column) +
                  QStringLiteral(" from ") + dialect.quoteIdentifier(table);
    if (!condition.trimmed().isEmpty())
        sql += QStringLiteral(" where ") + condition;
    return sql + dialect.limit(1);
}

} // namespace

// A length of 0 on varchar, nvarchar or varbinary is taken as the unbounded form: varchar with
// length 0 is LongText, varchar(50) is Other. Names are compared as written, so a name in another
// case gives Other.
BlobKind blobKind(const db::ColumnType &type) {
    const QString &n = type.name;
    if (n == QLatin1String("text") || n == QLatin1String("ntext") || n == QLatin1String("clob") ||
        ((n == QLatin1String("varchar") || n == QLatin1String("nvarchar")) && type.length == 0))
        return BlobKind::LongText;
    if (n == QLatin1String("image") || n == QLatin1String("blob") ||
        (n == QLatin1String("varbinary") && type.length == 0))
        return BlobKind::LongBinary;
    return BlobKind::Other;
}

Field readField(db::Connection &conn, const QString &table, const QString &column, const QString &condition,
                const QVariantList &values) {
    // Both names are checked before they are quoted into the statement.
    db::checkedIdentifier(table);
    db::checkedIdentifier(column);
    const auto type = db::columnType(conn, table, column);
    if (!type)
        throw Error(errors::FieldNotFound, table + u'.' + column);
    // The dialect's long-value setup, when it has one, runs on the same connection before the
    // select.
    const QString setup = conn.dialect().longValueSetup();
    if (!setup.isEmpty())
        conn.execute(setup);
    db::Reader r = conn.query(selectFirst(conn.dialect(), table, column, condition), values);
    // No matching row throws NoCurrentRecord instead of giving an empty Field.
    if (!r.next())
        throw Error(errors::NoCurrentRecord);
    Field f{column, *type, r.value(0)};
    r.close();
    return f;
}

void readIntoField(QIODevice &source, qint64 length, Field &fld, qint64 Threshold) {
    const BlobKind kind = blobKind(fld.type);
    if (kind == BlobKind::Other)
        return;
    QByteArray bytes;
    // Only long binary values above Threshold are read in chunks and have their failure reported
    // here. Text, or binary at or under Threshold, is read in one call whose failure propagates.
    if (length > Threshold && kind == BlobKind::LongBinary) {
        // In chunks: a failure is reported once and the field keeps its value.
        try {
            bytes.reserve(length);
            // done follows the accumulated size, so each read asks for at most kChunk bytes and
            // the last one for the remainder.
            for (qint64 done = 0; done < length;)
                bytes += readExactly(source, qMin(kChunk, length - done)), done = bytes.size();
        } catch (const Error &e) {
            PesquisaTabelas::Erros(e.number(), e.description(), QStringLiteral("TESSUN"),
                                   QStringLiteral("Read to Binary"));
            return;
        }
    } else {
        bytes = readExactly(source, length);
    }
    if (kind == BlobKind::LongText)
        fld.value = ansi::toUnicode(bytes);
    else
        fld.value = bytes;
}

} // namespace zp::data

namespace zp::Tessun {

using data::BlobKind;

// A null value writes an empty file; text is encoded with ansi::fromUnicode before writing.
bool BlobToFile(const data::Field &fld, const QString &FName, qint64 FieldSize, qint64 Threshold) {
    const BlobKind kind = data::blobKind(fld.type);
    if (kind == BlobKind::Other)
        return false;
    QByteArray bytes;
    if (!fld.value.isNull())
        bytes = kind == BlobKind::LongText ? ansi::fromUnicode(fld.value.toString()) : fld.value.toByteArray();
    // Truncation acts on the encoded bytes, and only when FieldSize is above Threshold. With the
    // default 1048576, FieldSize 2000000 keeps the first 2000000 bytes, while FieldSize 500 writes
    // the whole value.
    if (FieldSize >= 0 && FieldSize > Threshold)
        bytes.truncate(FieldSize);
    fs::SaveFile file(FName);
    // The open, a full-length write and the commit must all succeed; any failure is logged at
    // debug level and gives false.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        log::debug(zpCommon(), QStringLiteral("BlobToFile: %1").arg(file.errorString()));
        return false;
    }
    return true;
}

// Existence is checked before opening, so a missing file gives FileNotFound and an unopenable one
// PermissionDenied; the file's size is the length read.
void FileToBlob(const QString &FName, data::Field &fld, qint64 Threshold) {
    QFile file(FName);
    if (!file.exists())
        throw Error(errors::FileNotFound, FName);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(errors::PermissionDenied, file.errorString());
    data::readIntoField(file, file.size(), fld, Threshold);
}

bool AddImagemToTable(const QString &strImgFilePath, QLabel *ctrlPicture, db::Connection &ConnDB,
                      const QString &strTable, const QString &strField, const QString &sqlWHERE,
                      const QVariantList &values) {
    try {
        db::checkedIdentifier(strTable);
        db::checkedIdentifier(strField);
        // A blank condition is refused, so the update never runs without one.
        if (sqlWHERE.trimmed().isEmpty())
            throw Error(errors::InvalidProcedureCall, QStringLiteral("Falta a condição que escolhe o registo"));
        // An empty path stores these two zero bytes, which GetImagemFromTable treats as no image.
        QByteArray bytes(2, '\0');
        if (!strImgFilePath.isEmpty()) {
            QFile file(strImgFilePath);
            if (!file.exists())
                throw Error(errors::FileNotFound, strImgFilePath);
            // The size is checked before reading, and the bytes are decoded before any database
            // work, so an oversized, short or undecodable file never reaches the row.
            if (file.size() > data::kMaxImageBytes)
                throw Error(errors::Overflow, QStringLiteral("Imagem demasiado grande"));
            if (!file.open(QIODevice::ReadOnly))
                throw Error(errors::PermissionDenied, file.errorString());
            bytes = file.readAll();
            if (bytes.size() != file.size())
                throw Error(errors::DeviceIoError, strImgFilePath);
            const QImage image = QImage::fromData(bytes);
            if (image.isNull())
                throw Error(errors::InvalidPicture);
            if (ctrlPicture)
                ctrlPicture->setPixmap(QPixmap::fromImage(image));
        }
        const db::Dialect &d = ConnDB.dialect();
        const QString sql = d.updateFirstRow(d.quoteIdentifier(strTable), d.quoteIdentifier(strField), sqlWHERE);
        if (sql.isEmpty())
            throw Error(errors::InvalidProcedureCall, QStringLiteral("Operação não suportada nesta base de dados"));
        // The image bytes are the first bound value, followed by the caller's values for the
        // condition's placeholders.
        QVariantList bound{bytes};
        bound << values;
        db::Transaction t(ConnDB);
        // Zero affected rows throws NoCurrentRecord before commit is reached.
        if (ConnDB.execute(sql, bound) == 0)
            throw Error(errors::NoCurrentRecord);
        t.commit();
        return true;
    } catch (const Error &e) {
        // Every Error from the steps above ends here as a message box and false.
        ui::messageBox(e.description() + u'\r' + QString::number(e.number()), ui::mb::OKOnly);
        return false;
    }
}

QVariant GetImagemFromTable(QLabel *ctrlPicture, db::Connection &ConnDB, const QString &strTable,
                            const QString &strField, const QString &sqlWHERE, const QVariantList &values) {
    ui::WaitCursor wait;
    try {
        db::checkedIdentifier(strTable);
        db::checkedIdentifier(strField);
        const db::Dialect &d = ConnDB.dialect();
        const QString setup = d.longValueSetup();
        if (!setup.isEmpty())
            ConnDB.execute(setup);
        db::Reader r = ConnDB.query(data::selectFirst(d, strTable, strField, sqlWHERE), values);
        QByteArray bytes;
        const bool found = r.next();
        if (found)
            bytes = r.value(0).toByteArray();
        r.close();
        if (bytes.size() > data::kMaxImageBytes)
            throw Error(errors::Overflow, QStringLiteral("Imagem demasiado grande"));
        // No row, an empty value or the two-zero-byte placeholder clears the label and returns.
        if (!found || bytes.isEmpty() || bytes == QByteArray(2, '\0')) {
            if (ctrlPicture)
                ctrlPicture->clear();
            return QVariant();
        }
        const QImage image = QImage::fromData(bytes);
        if (image.isNull())
            throw Error(errors::InvalidPicture);
        if (ctrlPicture)
            ctrlPicture->setPixmap(QPixmap::fromImage(image));
    } catch (const Error &e) {
        // Errors are only logged; the label keeps what it showed before.
        log::debug(zpCommon(), QStringLiteral("GetImagemFromTable: %1 %2").arg(e.number()).arg(e.description()));
    }
    return QVariant();
}

} // namespace zp::Tessun
