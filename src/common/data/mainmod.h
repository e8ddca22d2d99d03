#pragma once
// Public variables of MainMod: the connection settings, kept in memory for
// the whole run (only the login window writes them; Abre_Connexao reads them
// and writes "SQL" into a blank mode), and the shared flags and icon.

#include <QIcon>
#include <QString>

namespace zp::MainMod {

extern QString strSQL_Servidor; // server name; blank = no connection is opened
extern QString strSQL_Login;
extern QString strSQL_Password;     // memory only: never stored, logged or shown
extern QString strSQL_Autenticacao; // "SQL" or "WIN", compared ignoring case

extern bool blnLVW_Grelha;
extern bool blnLVW_InverterCheck;
extern bool blnLVW_MarcarTodos;
extern bool blnLVW_DesmarcarTodos;

extern QIcon picIconeAplicacao; // empty until the login window sets it

// Replaces the password of the connection settings: the old copy is wiped and
// taken off the log's secrets, the new one registered there.
void setPassword(const QString &password);
// Wipes the password (the end of the run).
void wipePassword();

} // namespace zp::MainMod
