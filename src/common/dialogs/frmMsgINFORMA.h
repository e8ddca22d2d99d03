#pragma once
// The modal information dialog: a message label sized to its text, centred on
// the screen, with one OK button (Enter and Esc press it).

#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;

namespace zp {

class frmMsgINFORMA : public QDialog {
    Q_OBJECT
public:
    explicit frmMsgINFORMA(QWidget *parent = nullptr);

    // Shows strMensagem (CR breaks lines) aligned "E" left, "D" right, "C" or
    // anything else centred, under the caption, in the font (size 9.75 pt);
    // returns when the dialog is closed.
    void Informacao(const QString &strMensagem, const QString &strAlinhamentoTexto_E_C_D,
                    const QString &strCaptionForm = QStringLiteral("Informação"),
                    const QString &strFonte = QStringLiteral("MS Sans Serif"));

private:
    QLabel *lblMensagem;
    QPushButton *cmdOk;
};

} // namespace zp
