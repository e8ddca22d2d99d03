#pragma once
// Gerex data members: opening every connection of the program, row counts and
// the table, login and detach checks.

#include "platform/db/connection.h"

#include <QString>
#include <QVariantList>

namespace zp::Gerex {

// Opens Connecxao on the server of the connection settings. A blank server
// gives false at once, silently, leaving Connecxao untouched. Otherwise any
// open connection in Connecxao is closed first; a failure shows the error
// dialog captioned "Ligação à Base de Dados (" + server + ")" unless
// blnInibirMensagemERRO, and gives false.
bool Abre_Connexao(db::Connection &Connecxao, const QString &strDbNane = QStringLiteral("Brelvix"),
                   int intCommandTimeOut = 120, int intConnectionTimeOut = 60, bool blnInibirMensagemERRO = false);

// "Select TotReg=Count(T.C) from T <nolock> strInnerJoin [where T.NumRegisto>0 strWhere_Geral]".
// strTabela and strCampoContador must be plain identifiers; strInnerJoin and
// strWhere_Geral are program constants whose "?" take `values` in order.
// A blank strCampoContador becomes "NumRegisto" (written back). 0 on any failure.
int ContaRegistos_lng(const QString &strTabela, QString &strCampoContador, const QString &strWhere_Geral,
                      db::Connection &Connass, const QString &strInnerJoin = QString(), bool blnComDistinct = false,
                      const QVariantList &values = {});

// True when the table exists; otherwise warns "Falta Desta Tabela na Base de
// Dados." and gives false. A failing catalogue query gives true, silently.
bool Ver_Se_Existe_Tabela_bln(const QString &strNomeTabela, db::Connection &Conn);

// True when the server of the connection settings knows the login (its own
// connection; the connection dialog shows on failure). strServidor and
// strPassWDSQL take no part.
bool Ver_se_Existe_Login(const QString &strServidor, const QString &strPassWDSQL, const QString &strLogin);

// Detaches the database; true when the statement ran.
bool Sp_Detach_Db(db::Connection &connYY, const QString &strEmpresa);

} // namespace zp::Gerex
