#pragma once
// Copying a table's rows between two connections and replacing the Null
// values of a table's rows (Gerex).

#include "platform/db/connection.h"

#include <QString>
#include <QVariantList>

class QProgressBar;

namespace zp::Gerex {

// Copies the rows of "select * from T <strSQL>" (strSQL a program-constant
// text whose "?" take `values`) from connOrigem into the table of the same
// name over connDestino, every column of the destination but its identity key
// (NumRegisto, NumRegsito, ID or Record), which the destination gives. The
// bar counts the rows; its maximum grows when rows outrun the count. True
// when every row was copied; failures (a wrong table, a source without a
// destination column) reach the caller, leaving the rows already copied.
bool Transfere_Tabelas(const QString &strTabela, const QString &strSQL, db::Connection &connOrigem,
                       db::Connection &connDestino, QProgressBar *prgBarrita, const QVariantList &values = {});

// Sets the Null values of the table's columns to 0 (number columns) or ""
// (text columns), other types and the key and CONFPASSA columns left alone:
// in the row NumRegisto = lngNumRegisto when it is not 0, else in the rows
// "Numregisto>0 <strSQL_AND>" when strSQL_AND is not blank (a program
// constant whose "?" take `values`), else in every row. Ignores failures.
void LimpaCamposNulos(db::Connection &Coneccao, const QString &strTabela, int lngNumRegisto,
                      const QString &strSQL_AND = QString(), const QVariantList &values = {});

} // namespace zp::Gerex
