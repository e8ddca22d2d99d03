#pragma once
// The contact picker: lists the contacts and distribution lists of the
// address book that have an e-mail address, all ticked, and gives the ticked
// rows' addresses joined with ", ", each address once (compared ignoring
// case) however many ticked rows hold it. An address holding a control
// character or a separator ("," ";") is left out. A name is listed as one
// line of at most contacts::ShownNameLength characters, its control
// characters as "?". Shown modally through
// ui::execDialog; the resize rule (minimum size, controls placed) applies
// from the moment it is shown.

#include "platform/contacts/contactsource.h"

#include <QDialog>
#include <QString>

class QFrame;
class QPushButton;

namespace zp::ui {
class ReportListView;
} // namespace zp::ui

namespace zp {

class CListViewManager;

class ZBrowseForOutLookContacts : public QDialog {
    Q_OBJECT
public:
    explicit ZBrowseForOutLookContacts(contacts::ContactSource &source, QWidget *parent = nullptr);
    ~ZBrowseForOutLookContacts() override;

    // Sets up the list, reads the book and shows the window modally; the
    // ticked rows' addresses joined with ", ", or "" when reading failed or
    // the user cancelled or closed the window.
    QString ShowForm();

    CListViewManager &manager();

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    bool LoadContacts();
    void selectContacts();
    void applyResizeRule();
    void layoutControls(const QSize &size);

    contacts::ContactSource &m_source;
    ui::ReportListView *lvwContacts;
    QFrame *fraBotoes;
    QPushButton *cmdSelecionar;
    QPushButton *cmdCancelar;
    CListViewManager *m_manager = nullptr;
    QString m_result;
};

} // namespace zp
