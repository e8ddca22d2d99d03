#pragma once
// Saving a table as an XML file in the published XML persistence format of
// ADO recordsets: the schema (s:Schema id="RowsetSchema", one
// s:AttributeType per column with its dt:type, size and nullability) then
// rs:data with one z:row per row; Null values are left out, dates are ISO
// 8601, numbers use "." whatever the locale. UTF-8. A column whose name is
// not an XML name (a blank, a leading digit, ":") is written under a made-up
// attribute name ("c" and its number from 0) with its own name in rs:name.

#include "platform/db/connection.h"

#include <QString>

namespace zp::Gerex {

// Writes <strCaminhoDestino>/<strNomeTabela>.xml from "select * from T order
// by NumRegisto" over Conn. True when the file was written; an empty table
// removes an existing file and gives false; any failure (missing folder,
// wrong table, no NumRegisto) gives false and keeps an existing file. A
// name or value holding a character XML cannot carry (a control other than
// tab, CR and LF) or a Unicode non-character (U+FFFE...) is refused the same
// way, with a log line naming the table, the column and the row.
bool XML_Exportar_Tabelas_bln(const QString &strNomeTabela, const QString &strCaminhoDestino, db::Connection &Conn);

} // namespace zp::Gerex
