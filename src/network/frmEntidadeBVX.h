#pragma once
// The authorised entities window: lists ClientesBVX and lets the user change
// an entity's name (Descricao). It adds, deletes and changes nothing else.

#include <QWidget>

class QPushButton;

namespace zp::ui {
class ReportListView;
} // namespace zp::ui

namespace zp::network {

class frmEntidadeBVX : public QWidget {
    Q_OBJECT
public:
    explicit frmEntidadeBVX(QWidget *parent = nullptr);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void recarregar();
    void alterar();

    ui::ReportListView *m_lvw;
    QPushButton *m_cmdAlterar;
    QPushButton *m_cmdRefresh;
    QPushButton *m_cmdFechar;
    bool m_placed = false;
};

} // namespace zp::network
