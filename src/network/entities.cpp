/*
 * Reads and renames the rows of ClientesBVX on a connection the caller opened, mapping each row's
 * columns through textOf.
 */
#include "network/entities.h"
#include "network/readertext.h"

#include "platform/db/connection.h"

namespace zp::network {

QList<EntityRow> readEntities(db::Connection &conn) {
    QList<EntityRow> rows;
    db::Reader reader = conn.query(QStringLiteral("select * from ClientesBVX") + conn.dialect().noLock() +
                                   QStringLiteral(" order by Codigo"));
    while (reader.next())
        rows << EntityRow{textOf(reader, QStringLiteral("Codigo")), textOf(reader, QStringLiteral("Descricao")),
                          textOf(reader, QStringLiteral("Contribuinte"))};
    return rows;
}

int renameEntity(db::Connection &conn, const QString &codigo, const QString &descricao) {
    // Returns execute's count, 0 when no Codigo matches; here Codigo is compared with a plain "="
    // and not through textEquals.
    return conn.execute(QStringLiteral("update ClientesBVX set Descricao=? where Codigo=?"), {descricao, codigo});
}

} // namespace zp::network
