/*
 * Shows an error report in frmMsgINFORMA. Erros looks the number up in a fixed table of 17 known
 * errors and builds the message text in one of three shapes: known number, unknown non-zero
 * number, or zero. The reference overload writes its edited arguments back to the caller. The
 * const overload copies its arguments and forwards them to the reference overload.
 * reportUncaughtErrors installs a lambda that calls the const overload, so errors nobody caught
 * get the same report.
 */
#include "common/dialogs/PesquisaTabelas.h"

#include "common/dialogs/frmMsgINFORMA.h"
#include "common/text/strings.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"

#include <array>

namespace zp::PesquisaTabelas {

namespace {

struct KnownError {
    int number;
    const char16_t *message;
};

// Three messages end with a blank that belongs to them.
constexpr std::array<KnownError, 17> kErrors{{
    {53, u"Ficheiro Não Encontrado"},
    {75, u"Acesso negado ao Ficheiro"},
    {76, u"Caminho Inválido"},
    {91, u"SetFocus/Variavel não está bem definida"},
    {94, u"Campo com conteúdo Nulo"},
    {1002, u"Falha de Cálculo, Verifique a sintaxe"},
    {3021, u"Fim de Ficheiro e o registo não foi encontrado ou foi eliminado"},
    {3219, u"Adicionar Novo Registo sem efectuar Update "},
    {3265, u"Campo Inexistente na Tabela "},
    {3709, u"Falha na Ligação à Tabela "},
    {-2147352571, u"Conteúdo Não Suportado"},                                                     // 0x80020005
    {-2147467259, u"Falha na Ligação ao Servidor ou não pode abrir mais Ligações na Transacção"}, // 0x80004005
    {-2147217900, u"Base de Dados já Existente"},                                                 // 0x80040E14
    {-2147217865, u"Tabela Inexistente ou Base de Dados"},                                        // 0x80040E37
    {-2147217887, u"O Campo não Suporta este Formato (Tamanho,Tipo de Campo,..."},                // 0x80040E21
    {-2147217843, u"O Utilizador(Login) ou Password é Inválido!"},                                // 0x80040E4D
    {-2147168237, u"Não pode abrir novamente a mesma transacção"},                                // 0x8004D013
}};

// Informacao turns each lone CR into a line break, so CR + CR leaves a blank line between the
// parts of the report.
const QChar CR(13);

} // namespace

// Linear search that returns the first match. No message in the table is empty, so an empty result
// means the number is unknown, and Erros relies on that.
QString errorMessageFor(int number) {
    for (const auto &e : kErrors)
        if (e.number == number)
            return QString::fromUtf16(e.message);
    return QString();
}

void Erros(int lngNumeroERRO, QString &strDescricaoERRO, QString &strCaptionForm, QString &strOpcao) {
    // The caption gets strOpcao appended either way. Only a non-blank value gets the " -> "
    // prefix: "Confirmação" with "Mensagem Int" becomes "Confirmação -> Mensagem Int".
    if (!text::isBlank(strOpcao))
        strOpcao = QStringLiteral(" -> ") + strOpcao;
    strCaptionForm = strCaptionForm + strOpcao;

    const QString message = errorMessageFor(lngNumeroERRO);
    QString body;
    // Only the known-number and zero branches write the bracketed description back. The
    // unknown-number branch brackets the number together with the description inside the body
    // only.
    if (!message.isEmpty()) {
        strDescricaoERRO = QStringLiteral("[ ") + strDescricaoERRO + QStringLiteral(" ]");
        body = QStringLiteral("Processo/Validação não Executado") + CR + CR + message + CR + CR + strDescricaoERRO;
    } else if (lngNumeroERRO != 0) {
        body = QStringLiteral("Ocorreu uma Falha no Sistema") + CR + CR + CR + CR + QStringLiteral("[ ") +
               QString::number(lngNumeroERRO) + QStringLiteral(" -> ") + strDescricaoERRO + QStringLiteral(" ]");
    } else {
        strDescricaoERRO = QStringLiteral("[ ") + strDescricaoERRO + QStringLiteral(" ]");
        body = QStringLiteral("Não foi possivel terminar o Processo") + CR + CR + CR + CR + strDescricaoERRO;
    }

    frmMsgINFORMA dialog;
    // "C" centres the text, and the call returns only after the dialog is closed.
    dialog.Informacao(body, QStringLiteral("C"), strCaptionForm, QStringLiteral("MS Sans Serif"));
}

// The local copies take the write-backs, which are then thrown away.
void Erros(int lngNumeroERRO, const QString &strDescricaoERRO, const QString &strCaptionForm, const QString &strOpcao) {
    QString description = strDescricaoERRO;
    QString caption = strCaptionForm;
    QString operation = strOpcao;
    Erros(lngNumeroERRO, description, caption, operation);
}

void reportUncaughtErrors() {
    // The empty operation leaves the caption as the application title alone.
    ui::Application::setErrorReporter(
        [](int number, const QString &description) { Erros(number, description, ui::applicationTitle(), QString()); });
}

} // namespace zp::PesquisaTabelas
