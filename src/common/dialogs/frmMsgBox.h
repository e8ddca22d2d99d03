#pragma once
// The confirmation dialog: a question and up to three buttons, "&Sim" (1),
// "&Não" (2) and "&Cancelar" (0), sized to the question and the captions.

#include <QDialog>
#include <QString>
#include <array>

class QLabel;
class QPushButton;

namespace zp {

class frmMsgBox : public QDialog {
    Q_OBJECT
public:
    // Asks strMensagem and returns the button pressed: 1, 2, or 0 for
    // Cancelar. Closing the dialog without a button press also gives 0, and
    // so does a failure, reported as "Confirmação -> Mensagem Int". The
    // button intBotao_Default (0..2) has the focus first.
    static int Mensagem_int(const QString &strMensagem, int intBotao_Default = 1,
                            const QString &strCaption_Botao1 = QStringLiteral("&Sim"),
                            const QString &strCaption_Botao2 = QStringLiteral("&Não"),
                            bool blnApareceBotCancelar = true);

protected:
    void showEvent(QShowEvent *event) override;

private:
    explicit frmMsgBox(QWidget *parent = nullptr);
    void prepare(const QString &strMensagem, int intBotao_Default, const QString &strCaption_Botao1,
                 const QString &strCaption_Botao2, bool blnApareceBotCancelar);
    // Keeps the window centred with its designed size, heightTwips high
    // (outer, or the client's when clientHeight), the client 4470 wide.
    void placeOuter(int heightTwips, bool clientHeight);
    void press(int index);
    int pressedIndexOf(const QWidget *w) const;

    QLabel *lblMensagem;
    std::array<QPushButton *, 3> cmdOpcao;
    int m_chosen = 0; // the button with the first focus, then the one pressed
    bool m_pressed = false;
};

} // namespace zp
