#include "common/data/mainmod.h"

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

} // namespace zp::MainMod
