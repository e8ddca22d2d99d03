#pragma once
// The statements of the count and the single-value look-up, as sent to a
// database type (names must already be checked identifiers).

#include "platform/db/dialect.h"

#include <QString>

namespace zp::data {

// "Select TotReg=Count(T.C) from T <nolock> join [ where T.NumRegisto>0 where]".
QString contaRegistosSql(const db::Dialect &dialect, const QString &table, const QString &column, const QString &where,
                         const QString &innerJoin, bool distinct);

// "select C  from T <nolock>" and, with a where column, " where W = ? extra".
QString valorCampoSql(const db::Dialect &dialect, const QString &table, const QString &column,
                      const QString &whereColumn, const QString &extra);

} // namespace zp::data
