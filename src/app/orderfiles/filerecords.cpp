#include "app/orderfiles/filerecords.h"

#include "platform/core/log.h"
#include "platform/db/catalog.h"
#include "platform/db/connection.h"
#include "platform/fs/paths.h"

#include <exception>

namespace zp::orderfiles {

const QString FileRecords::kTable = QStringLiteral("ControladorFicheiros");

namespace {

// Runs a catalogue change that another controller may make at the same
// moment: its failure counts only when the change is still missing after it.
template <typename Done, typename Change>
void changeOnce(Done done, Change change) {
    if (done())
        return;
    try {
        change();
    } catch (const std::exception &) {
        if (!done())
            throw;
    }
}

// Ficheiro is too long to be an index key on SQL Server: its rows are
// sought through a checksum of it.
const db::TextKey kFileKey{FileRecords::kTable, QStringLiteral("Ficheiro"), QStringLiteral("varchar(4000)"),
                           QStringLiteral("ChaveFicheiro"), QStringLiteral("IX_ControladorFicheiros_ChaveFicheiro")};

bool indexExists(db::Connection &conn, const QString &table, const QString &index) {
    db::Reader r = conn.query(conn.dialect().indexExists(), {table, index});
    const bool found = r.next();
    r.close();
    return found;
}

// A row's Instancia, Destino and Estado, from column first on.
FileRecord recordOf(const db::Reader &row, int first = 1) {
    FileRecord record;
    record.instancia = row.value(first).toString();
    record.destino = row.value(first + 1).isNull() ? QString() : row.value(first + 1).toString();
    record.estado = row.value(first + 2).isNull() ? QString() : row.value(first + 2).toString().trimmed();
    return record;
}

} // namespace

bool FileRecords::ensure(db::Connection &conn) {
    changeOnce([&] { return db::tableExists(conn, kTable); },
               [&] {
                   conn.execute(QStringLiteral("create table ControladorFicheiros (Ficheiro varchar(4000) not null, "
                                               "Instancia varchar(16) not null, Destino nvarchar(1000) null, "
                                               "Estado char(1) null)"));
               });
    const struct {
        const char *name;
        const char *type;
    } columns[] = {{"Destino", "nvarchar(1000)"}, {"Estado", "char(1)"}};
    for (const auto &column : columns)
        changeOnce([&] { return db::columnType(conn, kTable, QLatin1String(column.name)).has_value(); },
                   [&] {
                       conn.execute(QStringLiteral("alter table ControladorFicheiros add %1 %2 null")
                                        .arg(QLatin1String(column.name), QLatin1String(column.type)));
                   });
    const db::Dialect &d = conn.dialect();
    const QString addKey = d.addTextKey(kFileKey);
    if (addKey.isEmpty())
        return true;
    // The look-ups seek the key's expression, so they stay right (only
    // slower) where the login may not change the table.
    try {
        changeOnce([&] { return db::columnType(conn, kTable, kFileKey.key).has_value(); },
                   [&] { conn.execute(addKey); });
        changeOnce([&] { return indexExists(conn, kTable, kFileKey.index); },
                   [&] { conn.execute(d.indexTextKey(kFileKey)); });
    } catch (const db::DatabaseError &e) {
        log::ignored(zpController, QStringLiteral("indexing ControladorFicheiros"), e);
        return !db::isTimeOut(e);
    } catch (const Error &e) {
        log::ignored(zpController, QStringLiteral("indexing ControladorFicheiros"), e);
    }
    return true;
}

void FileRecords::insert(db::Connection &conn, const QString &path, const QString &instance, const QString &destino,
                         const QString &estado) {
    // Destino is nvarchar: a supplier's file name outside the database's
    // code page is kept as it stands.
    const db::Dialect &d = conn.dialect();
    conn.execute(QStringLiteral("insert into ControladorFicheiros (Ficheiro, Instancia, Destino, Estado) "
                                "values (?, ?, %1, ?)")
                     .arg(d.unicodeParameter()),
                 {path, instance, d.unicodeValue(destino), estado});
}

std::optional<FileRecord> FileRecords::find(db::Connection &conn, const QString &path) {
    const db::Dialect &d = conn.dialect();
    db::Reader row = conn.query(QStringLiteral("select Instancia, Destino, Estado from ControladorFicheiros where ") +
                                    d.textKeyEquals(kFileKey),
                                d.textKeyValues(path));
    if (!row.next())
        return std::nullopt;
    return recordOf(row, 0);
}

QList<FileRecords::Named> FileRecords::findByName(db::Connection &conn, const QString &name) {
    // Only files in flight have a row: the table stays small, and a name
    // read whole is matched exactly, whatever characters it holds.
    QList<Named> found;
    db::Reader rows =
        conn.query(QStringLiteral("select Ficheiro, Instancia, Destino, Estado from ControladorFicheiros"));
    while (rows.next()) {
        const QString path = rows.value(0).toString();
        if (fs::namePartOf(path) != name)
            continue;
        found.append({path, recordOf(rows)});
    }
    return found;
}

void FileRecords::forget(db::Connection &conn, const QString &path) {
    const db::Dialect &d = conn.dialect();
    conn.execute(QStringLiteral("delete from ControladorFicheiros where ") + d.textKeyEquals(kFileKey),
                 d.textKeyValues(path));
}

bool FileRecords::confirm(db::Connection &conn, const QString &path, const QString &instance) {
    const db::Dialect &d = conn.dialect();
    return conn.execute(QStringLiteral("update ControladorFicheiros set Estado = 'S' where ") +
                            d.textKeyEquals(kFileKey) + QStringLiteral(" and Instancia = ? and Estado = 'P'"),
                        d.textKeyValues(path) << instance) == 1;
}

bool FileRecords::takeBack(db::Connection &conn, const QString &path, const QString &instance) {
    const db::Dialect &d = conn.dialect();
    return conn.execute(QStringLiteral("update ControladorFicheiros set Estado = 'R', Instancia = ? where ") +
                            d.textKeyEquals(kFileKey) + QStringLiteral(" and Estado = 'P'"),
                        QVariantList{instance} << d.textKeyValues(path)) == 1;
}

} // namespace zp::orderfiles
