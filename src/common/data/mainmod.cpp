/*
 * Holds the process-wide connection settings, list-view flags and application icon, and keeps the
 * password registered among the log's secrets.
 */
#include "common/data/mainmod.h"

#include "platform/core/log.h"
#include "platform/core/secret.h"

namespace zp::MainMod {

QString strSQL_Servidor;
QString strSQL_Login;
QString strSQL_Password;
QString strSQL_Autenticacao;

bool blnLVW_Grelha = false;
bool blnLVW_InverterCheck = false;
bool blnLVW_MarcarTodos = false;
bool blnLVW_DesmarcarTodos = false;

QIcon picIconeAplicacao;

void setPassword(const QString &password) {
    // The old password is unregistered and wiped before the new one is stored.
    wipePassword();
    strSQL_Password = password;
    log::addSecret(strSQL_Password);
}

void wipePassword() {
    log::removeSecret(strSQL_Password);
    wipe(strSQL_Password);
}

} // namespace zp::MainMod
