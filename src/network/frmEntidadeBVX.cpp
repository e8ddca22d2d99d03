/*
 * Builds the authorised-entities window: a three-column list of entities with Alterar, Actualizar
 * and Fechar buttons, where Alterar or a double-click asks for a new name for the selected entity.
 * The constructor places the controls in twips, creates the list columns, lets pending events run
 * and then loads the list through recarregar. recarregar opens its own connection on each call and
 * fills one row per entity that readEntities returns. A rename is deferred through
 * core::whenNoWorkAside, runs on a fresh connection, reports a refusal in a message box and
 * reloads the list only if the window still exists.
 */
#include "network/frmEntidadeBVX.h"

#include "common/data/connexao.h"
#include "common/data/mainmod.h"
#include "common/lists/reportlist.h"
#include "common/text/strings.h"
#include "common/ui/keyboard.h"
#include "network/entities.h"
#include "network/twipsgeometry.h"
#include "platform/core/events.h"
#include "platform/core/log.h"
#include "platform/db/connection.h"
#include "platform/error.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/listview.h"

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <exception>

namespace zp::network {

namespace {

// Three entries of caption, comma and width, each ended by a slash; the cells recarregar fills
// (code 0, name 1, contributor 2) follow this order.
const QString kEntityColumns = QStringLiteral("Código BVX,1500/Nome da Entidade,4000/Contribuinte,1700/");

} // namespace

frmEntidadeBVX::frmEntidadeBVX(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("frmEntidadeBVX"));
    setWindowTitle(QStringLiteral("Definição de Entidades BVX Autorizadas"));
    // Fixes the client area at 7830 by 3645 twips; every placement below uses the same twips
    // units.
    fixClientTwips(this, 7830, 3645);

    m_lvw = new ui::ReportListView(this);
    m_lvw->setObjectName(QStringLiteral("lvwEntidadesBVX"));
    m_lvw->setProperty("Tag", QStringLiteral("1"));
    placeTwips(m_lvw, 120, 120, 7575, 2895);

    m_cmdAlterar = commandButton(this, "cmdAlterar", QStringLiteral("A&lterar"), 120, 3120);
    m_cmdRefresh = commandButton(this, "cmdRefresh", QStringLiteral("&Actualizar"), 1440, 3120);
    m_cmdFechar = commandButton(this, "cmdFechar", QStringLiteral("&Fechar"), 2760, 3120);
    // Tab runs from the list through the buttons left to right.
    setTabOrder(m_lvw, m_cmdAlterar);
    setTabOrder(m_cmdAlterar, m_cmdRefresh);
    setTabOrder(m_cmdRefresh, m_cmdFechar);

    ui::installControlEnter(this);

    connect(m_cmdAlterar, &QPushButton::clicked, this, &frmEntidadeBVX::alterar);
    connect(m_lvw, &QTreeWidget::itemDoubleClicked, this, &frmEntidadeBVX::alterar);
    connect(m_cmdRefresh, &QPushButton::clicked, this, &frmEntidadeBVX::recarregar);
    connect(m_cmdFechar, &QPushButton::clicked, this, [this] { closeWorkingWindow(this); });

    // Load.
    setWindowIcon(MainMod::picIconeAplicacao);
    try {
        // A failure to create the columns is only logged: the window still opens and still tries
        // to load.
        Gerex::Cria_lvwLISTA(*m_lvw, kEntityColumns);
    } catch (const std::exception &e) {
        log::warning(zpNetwork, QStringLiteral("%1: %2").arg(objectName(), QString::fromLocal8Bit(e.what())));
    }
    // Still being built: nothing the pass runs can close it.
    ui::letEventsRun();
    // First load, once the columns exist and pending events have run.
    recarregar();
}

void frmEntidadeBVX::recarregar() {
    db::Connection conn;
    try {
        // When the connection cannot be opened, whether it returns false or throws, the method
        // returns before clearing, so the rows already shown stay.
        if (!Gerex::Abre_Connexao(conn))
            return; // the list stays as it was
    } catch (const std::exception &e) {
        log::ignored(zpNetwork, QStringLiteral("Entities, opening"), e);
        return;
    }
    // Cleared only once the connection is open; a read that then fails is logged and leaves rows
    // empty, so the list ends up empty rather than stale.
    m_lvw->clearListItems();
    QList<EntityRow> rows;
    try {
        rows = readEntities(conn);
    } catch (const std::exception &e) {
        log::ignored(zpNetwork, QStringLiteral("ClientesBVX"), e);
    }
    // The connection is closed before the rows are added, so filling the list does not hold it.
    conn.close();
    for (const EntityRow &row : rows) {
        // A null code shows as an empty first cell; a null name or contributor leaves that cell
        // blank.
        QTreeWidgetItem *item = m_lvw->addListItem(row.Codigo.value_or(QString()));
        if (row.Descricao)
            m_lvw->setCellText(item, 1, *row.Descricao);
        if (row.Contribuinte)
            m_lvw->setCellText(item, 2, *row.Contribuinte);
    }
}

void frmEntidadeBVX::alterar() {
    QTreeWidgetItem *selected = m_lvw->selectedItem();
    // Nothing happens without a selected row.
    if (m_lvw->itemCount() == 0 || !selected)
        return;
    const QString codigo = ui::ReportListView::cellText(selected, 0);
    const QString atual = ui::ReportListView::cellText(selected, 1);

    // The answer is cut to EntityNameWidth characters; a blank answer, including a cancelled box,
    // ends here without opening a connection.
    const QString nome =
        ui::inputBox(QStringLiteral("Nome da Entidade"), QStringLiteral("Alteração de Conteúdos"), atual, this)
            .left(EntityNameWidth);
    if (text::isBlank(nome))
        return;

    // A supplier order written aside holds the database's write lock, and a
    // rename that came in one of its event passes could not let events run
    // while it waits: the rename, as asked, goes once the order is written.
    core::whenNoWorkAside([self = QPointer<frmEntidadeBVX>(this), codigo, nome] {
        // Runs later: codigo and nome are captured by value, and the window only through a
        // QPointer, since it may have closed meanwhile.
        db::Connection conn;
        try {
            if (!Gerex::Abre_Connexao(conn))
                return;
        } catch (const std::exception &e) {
            log::ignored(zpNetwork, QStringLiteral("Entities, opening"), e);
            return;
        }
        // The message box takes self.data() as parent, which is null when the window is gone.
        const auto refused = [&](const QString &why) {
            ui::messageBox(QStringLiteral("O nome da entidade não foi alterado:\n") + why,
                           ui::mb::OKOnly | ui::mb::Critical, QString(), self.data());
        };
        try {
            // An Error shows its description; any other exception shows its what() text; either
            // way the method goes on to close and reload.
            renameEntity(conn, codigo, nome);
        } catch (const Error &e) {
            refused(e.description());
        } catch (const std::exception &e) {
            refused(QString::fromLocal8Bit(e.what()));
        }
        conn.close();
        // The reload shows the stored name, whether or not the rename was refused, but only while
        // the window still exists.
        if (self)
            self->recarregar();
    });
}

void frmEntidadeBVX::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Placed at the work-area corner only on the first show, so later shows keep the position the
    // user gave it.
    if (!m_placed) {
        m_placed = true;
        placeAtWorkAreaCorner(this);
    }
}

} // namespace zp::network
