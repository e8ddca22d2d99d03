#pragma once
// The settings window: edits the single row of ParamGeral (the general
// reception and sending folders, the seconds between controller cycles and
// the automatic start of the controller). An MDI child of the main window.

#include <QWidget>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace zp {

class Inteiro;
namespace shell {
struct GeneralSettings;
} // namespace shell

class frmConfig : public QWidget {
    Q_OBJECT
public:
    // Runs the Load event (fills the window from ParamGeral).
    explicit frmConfig(QWidget *parent = nullptr);

    void cmdGravar_Click();
    void cmdPesquisaDirectorio_Recepcao_Click();
    void cmdPesquisaDirectorio_Envio_Click();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void Load();
    void showSettings(const shell::GeneralSettings &settings);
    void setInputsEnabled(bool enabled);
    void afterSave();
    void browseInto(QLineEdit *box, const QString &prompt);
    static void endWithSeparator(QLineEdit *box);

    QLineEdit *txtCaminhoGeral_Recpcao;
    QLineEdit *txtCaminhoGeral_Envio;
    Inteiro *eintSegundos;
    QCheckBox *chkArranqueAutomatico;
    QPushButton *cmdGravar;
    QPushButton *cmdFechar;
    QPushButton *cmdPesquisaDirectorio_Recepcao;
    QPushButton *cmdPesquisaDirectorio_Envio;
    bool m_placed = false;
};

} // namespace zp
