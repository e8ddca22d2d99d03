#pragma once
// The error reporter: turns an error number and description into the one
// report the program shows, in the information dialog frmMsgINFORMA.

#include <QString>

namespace zp::PesquisaTabelas {

// Builds the report and shows it (modal; returns when closed). Written back:
// strDescricaoERRO bracketed when the number is known or 0, strCaptionForm
// the dialog caption, strOpcao " -> " + operation when not blank.
void Erros(int lngNumeroERRO, QString &strDescricaoERRO, QString &strCaptionForm, QString &strOpcao);
// The same for callers that keep nothing written back.
void Erros(int lngNumeroERRO, const QString &strDescricaoERRO, const QString &strCaptionForm, const QString &strOpcao);

// The reporter's own message for a number ("" when it has none).
QString errorMessageFor(int number);

// Makes Erros the application's reporter of errors no caller caught (see
// ui::Application), with the application's title as caption.
void reportUncaughtErrors();

} // namespace zp::PesquisaTabelas
