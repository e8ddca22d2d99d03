#pragma once
// The equivalence list windows: for the authorised entity chosen in the
// selector, its client (or supplier) equivalences, with the edit dialog
// opened to add a row or change the selected one. Rows are never deleted.

#include "network/equivalencekind.h"

#include <QString>
#include <QWidget>

class QLabel;
class QTreeWidgetItem;
class QPushButton;

namespace zp {
class SelOpta;
} // namespace zp
namespace zp::ui {
class ReportListView;
} // namespace zp::ui

namespace zp::network {

class frmEquivalenciaBVX : public QWidget {
    Q_OBJECT
public:
    explicit frmEquivalenciaBVX(EquivalenceTable table, QWidget *parent = nullptr);

    const EquivalenceKind &kind() const { return m_kind; }

    // Loads the selected entity's rows. strAccao "" reloads the whole list,
    // "N" appends the rows found, any other text rewrites the selected row.
    // strCodigoBVX, when not empty, restricts the rows to that partner code.
    void CarregarRegistos(const QString &strAccao, const QString &strCodigoBVX = QString());

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    class Busy;
    void carregar();
    void adicionar();
    void alterar();
    void focusListAfterEdit();
    // The row a rewrite changes: the selected one, or, when that shows another
    // partner, the row of codigoBVX (null when there is none).
    QTreeWidgetItem *rewriteTarget(const QString &codigoBVX);

    const EquivalenceKind &m_kind;
    SelOpta *m_esel;
    ui::ReportListView *m_lvw;
    QPushButton *m_cmdAdicionar;
    QPushButton *m_cmdAlterar;
    QPushButton *m_cmdRefresh;
    QPushButton *m_cmdFechar;
    bool m_placed = false;
    int m_busy = 0;             // a load or an edit is running
    bool m_closeAsked = false;  // closing waits for it to end
    bool m_reloadAsked = false; // so does a reload asked for meanwhile
};

class frmEquivalenciaClientesBVX : public frmEquivalenciaBVX {
    Q_OBJECT
public:
    explicit frmEquivalenciaClientesBVX(QWidget *parent = nullptr)
        : frmEquivalenciaBVX(EquivalenceTable::Clientes, parent) {}
};

class frmEquivalenciaFornecedoresBVX : public frmEquivalenciaBVX {
    Q_OBJECT
public:
    explicit frmEquivalenciaFornecedoresBVX(QWidget *parent = nullptr)
        : frmEquivalenciaBVX(EquivalenceTable::Fornecedores, parent) {}
};

} // namespace zp::network
