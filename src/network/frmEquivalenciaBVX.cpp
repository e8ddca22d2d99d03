/*
 * Builds the list window for one equivalence kind: an authorised-entity selector above a
 * five-column list of that entity's rows, with buttons to add, change, reload and close. Every
 * load goes through CarregarRegistos, which reloads the whole list, appends rows or rewrites one
 * row; the edit dialog calls it back after a save with the saved partner code. The nested Busy
 * guard counts running loads and edits in m_busy; while that count is above zero, a reload or
 * close asked for is only recorded, and the last guard to end queues it. Loads and edits let
 * events run, which is how such a click or close can arrive mid-operation.
 */
#include "network/frmEquivalenciaBVX.h"

#include "common/controls/SelOpta.h"
#include "common/data/connexao.h"
#include "common/data/mainmod.h"
#include "common/lists/reportlist.h"
#include "common/ui/keyboard.h"
#include "network/entityselector.h"
#include "network/equivalences.h"
#include "network/frmEquivalenciaBVXIns.h"
#include "network/twipsgeometry.h"
#include "platform/core/events.h"
#include "platform/core/log.h"
#include "platform/db/connection.h"
#include "platform/ui/listview.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <exception>

namespace zp::network {

namespace {

// Five columns whose order matches the cells CarregarRegistos fills: CodigoBVX in cell 0, then
// NomeBVX, CodigoExterno, Directorio and NomeFicheiro in cells 1 to 4.
const QString kEquivalenceColumns =
    QStringLiteral("Código BVX,1000/Nome da Entidade,3000/Código Externo,1500/Directoria de Recepção,3000/"
                   "Nome do Ficheiro de Recepção,1500/");

// Colour values given to Gerex::LVW_Lista_Cor_Registo: a row whose Activo is "N" is painted Red,
// any other value, null included, Black.
constexpr qint32 Red = 255;
constexpr qint32 Black = 0;

} // namespace

frmEquivalenciaBVX::frmEquivalenciaBVX(EquivalenceTable table, QWidget *parent)
    : QWidget(parent), m_kind(equivalenceKind(table)) {
    setObjectName(m_kind.listWindowName);
    setWindowTitle(m_kind.listCaption);
    fixClientTwips(this, 10575, 6780);

    // One bold font shared by the caption label and the selector.
    QFont bold(QStringLiteral("MS Sans Serif"));
    bold.setPointSizeF(8.25);
    bold.setBold(true);

    auto *label = new QLabel(QStringLiteral("Entidades Autorizadas"), this);
    label->setFont(bold);
    placeTwips(label, 120, 120, 2055, 255);

    m_esel = new SelOpta(this);
    m_esel->setObjectName(QStringLiteral("eselEntidadesAutorizadas"));
    m_esel->setProperty("Tag", QStringLiteral("1"));
    m_esel->setFonte(bold);
    placeTwips(m_esel, 2160, 120, 8295, 315);

    m_lvw = new ui::ReportListView(this);
    m_lvw->setObjectName(QStringLiteral("lvwEntidades"));
    m_lvw->setProperty("Tag", QStringLiteral("1"));
    placeTwips(m_lvw, 120, 600, 10335, 5535);

    m_cmdAdicionar = commandButton(this, "cmdAdicionar", QStringLiteral("&Adicionar"), 120, 6240);
    m_cmdAlterar = commandButton(this, "cmdAlterar", QStringLiteral("A&lterar"), 1440, 6240);
    m_cmdRefresh = commandButton(this, "cmdRefresh", QStringLiteral("Actuali&zar"), 2760, 6240);
    m_cmdFechar = commandButton(this, "cmdFechar", QStringLiteral("&Fechar"), 4080, 6240);

    setTabOrder(m_esel, m_lvw);
    setTabOrder(m_lvw, m_cmdAdicionar);
    setTabOrder(m_cmdAdicionar, m_cmdAlterar);
    setTabOrder(m_cmdAlterar, m_cmdRefresh);
    setTabOrder(m_cmdRefresh, m_cmdFechar);

    ui::installControlEnter(this);

    connect(m_cmdAdicionar, &QPushButton::clicked, this, [this] { adicionar(); });
    connect(m_cmdAlterar, &QPushButton::clicked, this, [this] { alterar(); });
    connect(m_lvw, &QTreeWidget::itemDoubleClicked, this, [this] { alterar(); });
    connect(m_cmdRefresh, &QPushButton::clicked, this, [this] { carregar(); });
    connect(m_cmdFechar, &QPushButton::clicked, this, [this] { closeWorkingWindow(this); });

    // Load.
    setWindowIcon(MainMod::picIconeAplicacao);
    // The selector is filled before SelClick is connected, so whatever it emits while filling
    // starts no load.
    fillEntitySelector(*m_esel);
    try {
        Gerex::Cria_lvwLISTA(*m_lvw, kEquivalenceColumns);
    } catch (const std::exception &e) {
        log::warning(zpNetwork, QStringLiteral("%1: %2").arg(objectName(), QString::fromLocal8Bit(e.what())));
    }
    // Still being built: nothing the pass runs can close it (no Busy needed).
    ui::letEventsRun();
    // The reload signal is connected only after events have run, then the first load uses whatever
    // entity the selector holds.
    connect(m_esel, &SelOpta::SelClick, this, [this] { carregar(); });
    CarregarRegistos(QString());
}

// Counts a running load or edit; when the last one ends, carries out a
// reload or a closing asked for meanwhile.
class frmEquivalenciaBVX::Busy {
public:
    // Each guard adds one to m_busy; only the destructor of the outermost guard acts.
    explicit Busy(frmEquivalenciaBVX &w) : m_w(w) { ++m_w.m_busy; }
    ~Busy() {
        // An inner guard, such as the load a save triggers while an edit's guard is alive, only
        // counts down.
        if (--m_w.m_busy > 0)
            return;
        // A close asked for wins over a reload; both are queued so they run from the event loop
        // after the current call has unwound, not inside this destructor.
        if (m_w.m_closeAsked)
            QMetaObject::invokeMethod(
                &m_w, [w = &m_w] { closeWorkingWindow(w); }, Qt::QueuedConnection);
        else if (m_w.m_reloadAsked)
            QMetaObject::invokeMethod(&m_w, &frmEquivalenciaBVX::carregar, Qt::QueuedConnection);
    }

private:
    frmEquivalenciaBVX &m_w;
};

void frmEquivalenciaBVX::carregar() {
    // While busy, the reload is only remembered; the outermost Busy queues carregar again, which
    // then finds m_busy at zero.
    if (m_busy) {
        m_reloadAsked = true; // done once the running load has ended
        return;
    }
    // Cleared before loading, so a reload asked for during this load is recorded afresh.
    m_reloadAsked = false;
    CarregarRegistos(QString());
}

void frmEquivalenciaBVX::CarregarRegistos(const QString &strAccao, const QString &strCodigoBVX) {
    // The guard covers the whole load, including the event pass at its end.
    Busy busy(*this);
    db::Connection conn;
    try {
        // When the connection fails the method returns before clearing, so the list stays as it
        // was.
        if (!Gerex::Abre_Connexao(conn))
            return;
    } catch (const std::exception &e) {
        log::ignored(zpNetwork, QStringLiteral("%1, opening").arg(objectName()), e);
        return;
    }

    const QString entity = m_esel->Chave();
    // Example: after an insert the dialog passes "N" with the new code, readEquivalences returns
    // only that partner's row and it is appended; after an update it passes "A", which rewrites.
    const bool reload = strAccao.isEmpty();
    const bool append = strAccao == QLatin1String("N");
    if (reload)
        m_lvw->clearListItems();

    QList<EquivalenceRow> rows;
    try {
        rows = readEquivalences(conn, m_kind, entity,
                                strCodigoBVX.isEmpty() ? std::nullopt : std::optional<QString>(strCodigoBVX));
    } catch (const std::exception &e) {
        log::ignored(zpNetwork, QStringLiteral("%1, reading").arg(objectName()), e);
        rows.clear();
    }
    conn.close();

    for (const EquivalenceRow &row : rows) {
        QTreeWidgetItem *item = nullptr;
        if (reload || append)
            item = m_lvw->addListItem(row.CodigoBVX.value_or(QString()));
        else
            item = rewriteTarget(row.CodigoBVX.value_or(QString()));
        // A rewrite that finds no matching line adds nothing.
        if (!item)
            continue;
        // A null column leaves its cell untouched, so on a rewrite the previous text stays in that
        // cell.
        const std::optional<QString> cells[] = {row.NomeBVX, row.CodigoExterno, row.Directorio, row.NomeFicheiro};
        for (int i = 0; i < 4; ++i)
            if (cells[i])
                m_lvw->setCellText(item, i + 1, *cells[i]);
        const qint32 colour = row.Activo.value_or(QString()) == QLatin1String("N") ? Red : Black;
        // The row is identified by its position as text; positions count from 1, as listItem(1)
        // below shows.
        Gerex::LVW_Lista_Cor_Registo(*m_lvw, colour, QString::number(m_lvw->rowOf(item)), false);
    }
    if (!rows.isEmpty()) {
        // Only a full reload selects the first row; an append or rewrite keeps the current
        // selection and only scrolls it into view.
        if (reload)
            m_lvw->setSelectedItem(m_lvw->listItem(1));
        if (QTreeWidgetItem *selected = m_lvw->selectedItem())
            m_lvw->ensureVisible(selected);
    }

    // Busy holds a close back until this load has ended: the list stays.
    ui::letEventsRun();
    m_lvw->setFocus();
}

QTreeWidgetItem *frmEquivalenciaBVX::rewriteTarget(const QString &codigoBVX) {
    QTreeWidgetItem *selected = m_lvw->selectedItem();
    // Also returns null when nothing is selected, so a rewrite then changes no line.
    if (!selected || ui::ReportListView::cellText(selected, 0) == codigoBVX)
        return selected;
    // A new-row edit that found its pair stored: the selected row is another
    // partner's, so the saved row's own line takes the values, or none does.
    for (int r = 1; r <= m_lvw->itemCount(); ++r) {
        QTreeWidgetItem *item = m_lvw->listItem(r);
        if (ui::ReportListView::cellText(item, 0) == codigoBVX)
            return item;
    }
    return nullptr;
}

void frmEquivalenciaBVX::adicionar() {
    // Ignored while a load or edit runs, so no second dialog opens over a running one.
    if (m_busy)
        return;
    {
        // The guard ends when the dialog has returned, so a close or reload queued during the edit
        // runs in the following event pass.
        Busy busy(*this);
        frmEquivalenciaBVXIns::AbrirRegisto(m_kind.table, this, m_esel->Chave(), QString());
    }
    focusListAfterEdit();
}

void frmEquivalenciaBVX::alterar() {
    if (m_busy)
        return;
    QTreeWidgetItem *selected = m_lvw->selectedItem();
    // Nothing to change without a selected row.
    if (m_lvw->itemCount() == 0 || !selected)
        return;
    const QString code = ui::ReportListView::cellText(selected, 0);
    {
        Busy busy(*this);
        // Passing the selected row's code opens the dialog on the stored row; adicionar passes an
        // empty code, which opens it blank.
        frmEquivalenciaBVXIns::AbrirRegisto(m_kind.table, this, m_esel->Chave(), code);
    }
    focusListAfterEdit();
}

void frmEquivalenciaBVX::focusListAfterEdit() {
    // A close asked during the edit is carried out in this pass, and may
    // delete the window: it is re-found before its list is touched.
    const QPointer<frmEquivalenciaBVX> self(this);
    ui::letEventsRun();
    if (self)
        m_lvw->setFocus();
}

void frmEquivalenciaBVX::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Placed at the work-area corner only on the first show.
    if (!m_placed) {
        m_placed = true;
        placeAtWorkAreaCorner(this);
    }
}

void frmEquivalenciaBVX::closeEvent(QCloseEvent *event) {
    // Closing is never refused, but waits until a running load or edit has ended.
    if (m_busy) {
        m_closeAsked = true;
        event->ignore();
        return;
    }
    event->accept();
}

} // namespace zp::network
