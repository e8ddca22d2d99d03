#pragma once
// The equivalence edit dialogs: add or change one client (or supplier)
// equivalence, then tell the list window what to show and make the row's
// folder. Opened only through AbrirRegisto; rows are never deleted.

#include "network/equivalencekind.h"

#include <QDialog>
#include <QPointer>
#include <QString>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace zp {
class SelOpta;
} // namespace zp

namespace zp::network {

class frmEquivalenciaBVX;

class frmEquivalenciaBVXIns : public QDialog {
    Q_OBJECT
public:
    // Runs one whole edit modally and returns once the dialog is gone. A
    // blank strCodigoBVX asks for a new row of strEntidadeAutorizada, any
    // other value for that entity's row with that partner. After a save the
    // list window (may be null) is told what to show.
    static void AbrirRegisto(EquivalenceTable table, frmEquivalenciaBVX *list, const QString &strEntidadeAutorizada,
                             const QString &strCodigoBVX);

    explicit frmEquivalenciaBVXIns(EquivalenceTable table, QWidget *parent = nullptr);

    // True until "&Gravar" passes every check.
    bool cancelled() const { return m_cancelled; }

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void carregar(const QString &strEntidadeAutorizada, const QString &strCodigoBVX);
    void gravarClick();
    void fecharClick();
    void pesquisaPastasClick();
    void gravar(frmEquivalenciaBVX *list);
    void focusIfEnabled(QWidget *control);
    void applyFieldRule(QObject *box);

    const EquivalenceKind &m_kind;
    SelOpta *m_esel;
    QLineEdit *m_txtCodigoBXV;
    QLineEdit *m_txtDescricaoBVX;
    QLineEdit *m_txtCodigoExterno;
    QLineEdit *m_txtCaminhoDirectoria;
    QPushButton *m_cmdPesquisaPastas;
    QCheckBox *m_chkActivo;
    QLineEdit *m_txtNomeFicheiro;
    QCheckBox *m_chkDataHora = nullptr; // clients
    QLineEdit *m_txtNomeFicheiro_Extensao;
    QLineEdit *m_txtCodigoDestino = nullptr;   // clients
    QCheckBox *m_chkValidarConteudo = nullptr; // suppliers
    QPushButton *m_cmdGravar;
    QPushButton *m_cmdFechar;

    bool m_cancelled = true;
    bool m_loading = false;
    bool m_shownOnce = false;
    QString m_askedEntity;
    // The entity the selector shows is the one asked for, or one the user chose.
    bool m_entityFound = true;
};

} // namespace zp::network
