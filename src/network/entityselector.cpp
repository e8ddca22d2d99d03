/*
 * Builds the text expression shown for each entity and fills the entity selector with it. The
 * concatenation operator depends on the back end named by MainMod::strSQL_Servidor; for ODBC it is
 * asked from a live connection. Failures are logged and never thrown to the caller.
 */
#include "network/entityselector.h"

#include "common/data/carregar_esel.h"
#include "common/data/connexao.h"
#include "common/data/mainmod.h"
#include "platform/core/log.h"
#include "platform/db/connection.h"

#include <exception>

namespace zp::network {

QString entitySelectorText() {
    // "+" is the default; SqlServer keeps it, and it stands whenever the ODBC connection cannot be
    // opened or throws.
    QString op = QStringLiteral("+");
    switch (db::backendOf(MainMod::strSQL_Servidor)) {
    case db::Backend::Sqlite: op = QStringLiteral("||"); break;
    case db::Backend::SqlServer: break;
    case db::Backend::Odbc:
        // Any database may sit behind a data source: ask it, silently (the
        // fill that follows reports a connection that cannot be opened).
        try {
            db::Connection conn;
            if (Gerex::Abre_Connexao(conn, QStringLiteral("Brelvix"), 120, 60, true))
                op = conn.dialect().concatOperator();
        } catch (const std::exception &e) {
            log::ignored(zpNetwork, QStringLiteral("Entity selector, dialect"), e);
        }
        break;
    }
    // With "+", this gives "Codigo + ' - ' + Descricao ".
    return QStringLiteral("Codigo ") + op + QStringLiteral(" ' - ' ") + op + QStringLiteral(" Descricao ");
}

void fillEntitySelector(SelOpta &selector) {
    try {
        // Any exception from the fill is logged, and the selector is left as the fill left it.
        Gerex::Carregar_ESEL(selector, QStringLiteral("ClientesBVX"), QStringLiteral("Codigo"), entitySelectorText(),
                             QString(), QStringLiteral(" order by Codigo"));
    } catch (const std::exception &e) {
        log::ignored(zpNetwork, QStringLiteral("Entity selector"), e);
    }
}

} // namespace zp::network
