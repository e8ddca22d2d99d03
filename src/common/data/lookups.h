#pragma once
// MainMod data procedures: table check, adding and widening columns, and the
// single-value lookup. None of them reports a failure.

#include "platform/db/connection.h"

#include <QString>
#include <QVariant>

namespace zp::MainMod {

// True when the catalogue lists no table or view of that name; false when it
// does or the query fails.
bool Tabela_Em_Falta_bln(db::Connection &conn, const QString &strTabela);

// "Alter Table T add C type"; true when it ran. Table and column must be
// plain identifiers; the type text is a program constant.
bool Adiciona_Campo_bln(db::Connection &conn, const QString &strTabela, const QString &strCampo,
                        const QString &strTipo);

// "alter table T ALTER COLUMN C type"; a QVariant holding true when it ran.
// A column that already holds the asked type or a wider one is left as it is
// (true, nothing run): it is never narrowed. A missing column gives false.
QVariant Altera_Campo_var(db::Connection &conn, const QString &strTabela, const QString &strCampo,
                          const QString &strTipo);

// The column of the first row of the table, where whereColumn equals
// whereValue (bound) when either is given, as text; "" when there is no row,
// the value is null or anything fails. conn == nullptr: opens and closes its
// own connection through Abre_Connexao (its dialog shows on failure); a given
// connection is used and left open. strExtra is a program-constant condition
// appended after the where clause.
QString Valor_Campo_str(const QString &strTabela, const QString &strCampo, const QString &strCampoWhere = QString(),
                        const QString &strValorWhere = QString(), db::Connection *conn = nullptr,
                        const QString &strExtra = QString());

} // namespace zp::MainMod
