/*
 * Fills a SelOpta's list from a table, over a connection opened and closed here, as key:text pairs
 * each ended by a semicolon.
 */
#include "common/data/carregar_esel.h"

#include "common/controls/SelOpta.h"
#include "common/data/connexao.h"
#include "platform/db/connection.h"
#include "platform/db/identifier.h"

namespace zp::Gerex {

QString Carregar_ESEL(SelOpta &esel_Object, const QString &strTabela, const QString &strCampo_Chave,
                      const QString &strCampo_Texto, const QString &strWhere, const QString &strOrder) {
    // The list is cleared first, so it stays empty when the connection does not open or the read
    // throws.
    esel_Object.setLista(QString());
    // Names placed into the statement must be plain identifiers.
    db::checkedIdentifier(strTabela);
    db::checkedIdentifier(strCampo_Chave);

    QString lista;
    db::Connection conn;
    if (Abre_Connexao(conn)) {
        try {
            db::Reader rows =
                conn.query(QStringLiteral("Select ") + strCampo_Chave + QLatin1Char(',') + strCampo_Texto +
                           QStringLiteral(" as Texto from ") + strTabela + strWhere + strOrder);
            // A row with key 3 and text Lisboa adds "3:Lisboa;".
            while (rows.next()) {
                // A null value reads as "".
                lista += rows.value(strCampo_Chave).toString() + QLatin1Char(':') +
                         rows.value(QStringLiteral("Texto")).toString() + QLatin1Char(';');
            }
            rows.close();
        } catch (const std::exception &) {
            // The connection is closed before the exception is passed on.
            conn.close();
            throw; // the selector's list stays ""
        }
        conn.close();
    }
    esel_Object.setLista(lista);
    return QString();
}

} // namespace zp::Gerex
