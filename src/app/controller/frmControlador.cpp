#include "app/controller/frmControlador.h"

#include "app/orderfiles/controllerclock.h"
#include "common/data/mainmod.h"
#include "common/lists/reportlist.h"
#include "common/ui/keyboard.h"
#include "platform/core/events.h"
#include "platform/core/log.h"
#include "platform/ui/listview.h"
#include "platform/ui/settings.h"
#include "platform/ui/translations.h"
#include "platform/ui/twips.h"
#include "platform/ui/waitcursor.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QLabel>
#include <QLocale>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPalette>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <functional>

namespace zp {

namespace {

const QString kSection = QStringLiteral("frmControlador");

// Supplier files above this many bytes stay in their folder (reported in
// the program's log): FicheiroFornecedor_MaxBytes of section frmControlador.
qint64 supplierFileLimit() {
    bool ok = false;
    const qint64 value =
        ui::getSetting(kSection, QStringLiteral("FicheiroFornecedor_MaxBytes"), QString()).trimmed().toLongLong(&ok);
    return ok && value > 0 ? value : OrderFileOperations::kDefaultSupplierFileLimit;
}

int settingTwips(const QString &key) {
    bool ok = false;
    const double value = ui::getSetting(kSection, key, QStringLiteral("0")).trimmed().toDouble(&ok);
    return ok ? int(value) : 0;
}

} // namespace

// Shows what a cycle reports. Its widgets are found again after each pass
// of window messages.
class frmControlador::Sink final : public ControllerSink {
public:
    explicit Sink(frmControlador &window) : m_window(&window) {}

    void log(const QString &line) override {
        if (m_window)
            m_window->RegistaNoLVW(line);
    }
    void progressStarted(int maximum) override {
        if (QProgressBar *bar = this->bar()) {
            bar->setRange(0, std::max(1, maximum));
            bar->setValue(0);
            bar->show();
            bar->raise();
        }
    }
    void progressAdvanced() override {
        if (QProgressBar *bar = this->bar()) {
            // Rows that arrived after the count widen the bar.
            if (bar->value() >= bar->maximum())
                bar->setMaximum(bar->value() + 1);
            bar->setValue(bar->value() + 1);
        }
    }
    void progressFinished() override {
        if (QProgressBar *bar = this->bar())
            bar->hide();
    }
    // For each row visited and while a statement waits for a lock; passes
    // closer than a frame apart are merged, so the window answers on a time
    // basis and a long day's log is laid out once per frame, not per line.
    void letEventsRun() override {
        if (m_lastPass.isValid() && m_lastPass.elapsed() < kFrameMs)
            return;
        ui::letEventsRun();
        m_lastPass.start();
    }
    // A close asked for during the cycle (the close box, a termination
    // signal).
    bool stopRequested() const override { return m_window && m_window->m_closePending; }

private:
    static constexpr int kFrameMs = 15;
    QElapsedTimer m_lastPass;
    QProgressBar *bar() const { return m_window ? m_window->m_prgBarra : nullptr; }
    QPointer<frmControlador> m_window;
};

frmControlador::frmControlador(QWidget *parent, ControllerClock *clock, OpenConnection open)
    : QWidget(parent), m_clock(clock ? *clock : ControllerClock::system()), m_sink(std::make_unique<Sink>(*this)) {
    if (!open)
        open = settingsConnection();
    m_cycle = std::make_unique<ControllerCycle>(std::move(open), m_clock, *m_sink);
    m_cycle->operations().setSupplierFileLimit(supplierFileLimit());
    setObjectName(QStringLiteral("frmControlador"));
    setWindowTitle(QStringLiteral("Controlador de Ficheiros"));
    buildControls();
    formLoad();
}

frmControlador::~frmControlador() = default;

namespace {

// Calls back after each resize of the widget it watches.
class WorkspaceWatcher : public QObject {
public:
    explicit WorkspaceWatcher(std::function<void()> resized) : m_resized(std::move(resized)) {}
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Resize)
            m_resized();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_resized;
};

} // namespace

QMdiSubWindow *frmControlador::openIn(QMdiArea *area, ControllerClock *clock, OpenConnection open) {
    auto *window = new frmControlador(nullptr, clock, std::move(open));
    QMdiSubWindow *sub = area->addSubWindow(window, Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                                        Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->setWindowIcon(window->windowIcon());
    sub->show();
    sub->setFixedSize(sub->size());
    window->keepInsideWorkspace();
    // The main window may reach its own size only later (a restart restores
    // it, a user shrinks it): the window follows, wholly inside when it fits.
    auto *watcher = new WorkspaceWatcher([w = QPointer<frmControlador>(window)] {
        if (w)
            w->keepInsideWorkspace();
    });
    watcher->setParent(sub);
    area->viewport()->installEventFilter(watcher);
    return sub;
}

void frmControlador::buildControls() {
    setFixedSize(ui::twipsToPixelsX(8775, this), ui::twipsToPixelsY(4470, this));

    m_lblTempoContagem = new QLabel(QStringLiteral("Tempo de Contagem"), this);
    m_lblTempoContagem->setObjectName(QStringLiteral("lblTempoContagem"));
    m_lblTempoContagem->setAttribute(Qt::WA_TranslucentBackground);
    ui::placeTwips(m_lblTempoContagem, 120, 40, 8655, 375);

    m_lvwRelatorio = new ui::ReportListView(this);
    m_lvwRelatorio->setObjectName(QStringLiteral("lvwRelatorio"));
    m_lvwRelatorio->setProperty("Tag", QStringLiteral("1"));
    // One line per row: a new line lays out only itself, however long the day's log.
    m_lvwRelatorio->setUniformRowHeights(true);
    ui::placeTwips(m_lvwRelatorio, 120, 360, 8535, 3495);

    m_chkParar = new QPushButton(QStringLiteral("&Parar"), this);
    m_chkParar->setObjectName(QStringLiteral("chkParar"));
    m_chkParar->setCheckable(true);
    m_chkParar->setProperty("Tag", QStringLiteral("1"));
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPointSizeF(8.25);
    font.setBold(true);
    m_chkParar->setFont(font);
    m_chkParar->setAutoFillBackground(true);
    ui::placeTwips(m_chkParar, 120, 3960, 1455, 375);

    m_cmdFechar = new QPushButton(QStringLiteral("&Fechar"), this);
    m_cmdFechar->setObjectName(QStringLiteral("cmdFechar"));
    m_cmdFechar->setProperty("Tag", QStringLiteral("1"));
    ui::placeTwips(m_cmdFechar, 1560, 3960, 1455, 375);

    m_lblVerificacoes = new QLabel(QStringLiteral("0"), this);
    m_lblVerificacoes->setObjectName(QStringLiteral("lblVerificacoes"));
    m_lblVerificacoes->setAttribute(Qt::WA_TranslucentBackground);
    ui::placeTwips(m_lblVerificacoes, 3240, 3960, 5415, 375);

    // Covers lblVerificacoes during the receive phase.
    m_prgBarra = new QProgressBar(this);
    m_prgBarra->setObjectName(QStringLiteral("prgBarra"));
    m_prgBarra->setTextVisible(false);
    ui::placeTwips(m_prgBarra, 3120, 3960, 5535, 375);
    m_prgBarra->hide();

    m_tmrTempoEnvio = new QTimer(this);
    m_tmrTempoEnvio->setObjectName(QStringLiteral("tmrTempoEnvio"));
    connect(m_tmrTempoEnvio, &QTimer::timeout, this, &frmControlador::tmrTempoEnvio_Timer);
    connect(m_chkParar, &QPushButton::clicked, this, &frmControlador::chkParar_Click);
    connect(m_cmdFechar, &QPushButton::clicked, this, &frmControlador::closeWindow);

    ui::installControlEnter(this);
}

void frmControlador::formLoad() {
    if (!MainMod::picIconeAplicacao.isNull())
        setWindowIcon(MainMod::picIconeAplicacao);

    m_intTempoEnvio = m_cycle->readInterval();
    m_intTempoRestante = m_intTempoEnvio;
    m_strDiaActual = m_clock.now().date().toString(QStringLiteral("yyyyMMdd"));
    m_tmrTempoEnvio->setInterval(1000);
    m_tmrTempoEnvio->start();
    m_cycle->loadReceivers();

    Gerex::Cria_lvwLISTA(*m_lvwRelatorio, QStringLiteral("Relatório,8200/"));

    // Counting: green "&Parar".
    paintStopButton(QColor(0, 192, 0));

    RegistaNoLVW(QStringLiteral("<-> Iniciando Verificação (") + nowText() + u')');
}

QWidget *frmControlador::placementWidget() {
    if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget()))
        return sub;
    return this;
}

void frmControlador::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (m_placed)
        return;
    m_placed = true;
    QWidget *w = placementWidget();
    w->move(ui::twipsToPixelsX(settingTwips(QStringLiteral("Me_Left")), w),
            ui::twipsToPixelsY(settingTwips(QStringLiteral("Me_Top")), w));
    keepInsideWorkspace();
}

void frmControlador::keepInsideWorkspace() {
    QWidget *w = placementWidget();
    QRect workspace;
    if (QWidget *area = w->parentWidget()) {
        workspace = area->rect();
    } else if (QScreen *screen = w->screen()) {
        workspace = screen->availableGeometry();
    }
    if (workspace.isEmpty())
        return;
    // A workspace smaller than the window shows its top left corner, where
    // the buttons and the start of the log are.
    const QSize size = w->frameGeometry().size();
    const QPoint at = w->frameGeometry().topLeft();
    const int x = std::max(workspace.left(), std::min(at.x(), workspace.right() + 1 - size.width()));
    const int y = std::max(workspace.top(), std::min(at.y(), workspace.bottom() + 1 - size.height()));
    if (QPoint(x, y) != at)
        w->move(w->pos() + QPoint(x, y) - at);
}

void frmControlador::closeWindow() {
    // Inside an MDI sub-window the frame goes too (it closes this first).
    placementWidget()->close();
}

QString frmControlador::nowText() const {
    const QDateTime now = m_clock.now();
    return ui::shownDate(now.date()) + u' ' + now.time().toString(QStringLiteral("HH:mm:ss"));
}

void frmControlador::RegistaNoLVW(const QString &text) {
    QTreeWidgetItem *item = m_lvwRelatorio->createListItem(text);
    // A log line never has children: the list's layout need not ask.
    item->setFlags(item->flags() | Qt::ItemNeverHasChildren);
    item->setToolTip(0, text);
    m_lvwRelatorio->insertListItem(item);

    // Read whole: the column is never narrower than its longest line (the
    // list scrolls sideways to it).
    const int margin = 2 * (m_lvwRelatorio->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 2);
    const int width = m_lvwRelatorio->fontMetrics().horizontalAdvance(text) + margin;
    if (width > m_lvwRelatorio->columnWidth(0))
        m_lvwRelatorio->setColumnWidth(0, width);

    if (!m_showNewestPending) {
        m_showNewestPending = true;
        QMetaObject::invokeMethod(this, &frmControlador::showNewestLine, Qt::QueuedConnection);
    }
}

void frmControlador::showNewestLine() {
    m_showNewestPending = false;
    const int lines = m_lvwRelatorio->topLevelItemCount();
    if (lines == 0)
        return;
    QTreeWidgetItem *item = m_lvwRelatorio->topLevelItem(lines - 1);
    m_lvwRelatorio->setSelectedItem(item);
    m_lvwRelatorio->ensureVisible(item);
    if (isEnabled() && isVisible())
        m_lvwRelatorio->setFocus();
}

void frmControlador::paintStopButton(const QColor &colour) {
    QPalette palette = m_chkParar->palette();
    palette.setColor(QPalette::Button, colour);
    palette.setColor(QPalette::ButtonText, palette.color(QPalette::HighlightedText));
    m_chkParar->setPalette(palette);
    // Styles lighten a palette's button colour; a style sheet shows it as it is.
    m_chkParar->setStyleSheet(
        QStringLiteral("QPushButton { background-color: %1; color: %2; border: 1px solid %3; "
                       "padding: 2px; } QPushButton:focus { border: 2px solid %3; }")
            .arg(colour.name(), palette.color(QPalette::HighlightedText).name(), colour.darker(160).name()));
}

void frmControlador::chkParar_Click() {
    if (m_chkParar->isChecked()) {
        m_chkParar->setText(QStringLiteral("&Iniciar"));
        paintStopButton(QColor(255, 0, 0));
        m_tmrTempoEnvio->stop();
        RegistaNoLVW(QStringLiteral("<-> Terminada a Verificação (") + nowText() + u')');
    } else {
        m_chkParar->setText(QStringLiteral("&Parar"));
        paintStopButton(QColor(0, 192, 0));
        m_tmrTempoEnvio->start();
        RegistaNoLVW(QStringLiteral("<-> Iniciando Verificação (") + nowText() + u')');
    }
}

void frmControlador::tmrTempoEnvio_Timer() {
    if (m_busy)
        return;
    m_busy = true;
    struct BusyEnd {
        frmControlador &w;
        ~BusyEnd() {
            w.m_busy = false;
            emit w.cycleFinished();
            if (w.m_closePending) {
                w.m_closePending = false;
                QTimer::singleShot(0, &w, &frmControlador::closeWindow);
            }
        }
    } busyEnd{*this};

    const QString today = m_clock.now().date().toString(QStringLiteral("yyyyMMdd"));
    if (today != m_strDiaActual) {
        m_strDiaActual = today;
        m_lvwRelatorio->clearListItems();
    }

    m_intTempoRestante -= 1;
    m_lblTempoContagem->setText(QStringLiteral("Tempo Restante : ") + QString::number(m_intTempoRestante));
    QPointer<frmControlador> self(this);
    ui::letEventsRun();
    if (!self)
        return;
    ui::WaitCursor wait;

    if (m_intTempoRestante == 0) {
        runCycle();
        if (m_intTempoRestante == 0 && !m_cycleFailed) {
            m_intTempoRestante = m_intTempoEnvio;
        } else if (m_cycleFailed) {
            // The rest of the tick is skipped; the next tick restarts the count.
            m_cycleFailed = false;
            wait.restore();
            return;
        }
    }
    if (m_intTempoRestante < 0)
        m_intTempoRestante = m_intTempoEnvio;

    m_lblTempoContagem->setText(QStringLiteral("Tempo Restante : ") + QString::number(m_intTempoRestante));
    wait.restore();
    m_prgBarra->hide();
    showCounters();
}

void frmControlador::showCounters() {
    m_lblVerificacoes->setText(QStringLiteral("Foram efectuadas ") + QString::number(m_lngVerificacoes) +
                               QStringLiteral(" verificações."));
}

void frmControlador::runCycle() {
    m_inCycle = true;
    m_tmrTempoEnvio->stop();
    setEnabled(false);
    QPointer<frmControlador> self(this);
    ui::letEventsRun();
    if (!self)
        return;
    ++m_lngVerificacoes;

    const ControllerCycle::Outcome outcome = m_cycle->run();
    m_cycleFailed = outcome == ControllerCycle::Outcome::Failed;

    m_prgBarra->hide();
    // A stop clicked while the tick let window messages run before the
    // cycle still holds: the button reads "&Iniciar" and counting stays off.
    if (!m_chkParar->isChecked())
        m_tmrTempoEnvio->start();
    setEnabled(true);
    m_inCycle = false;
    ui::letEventsRun();
}

void frmControlador::requestStop() {
    if (m_busy)
        m_closePending = true;
}

void frmControlador::closeEvent(QCloseEvent *event) {
    if (m_busy) {
        m_closePending = true;
        event->ignore();
        return;
    }
    QWidget *w = placementWidget();
    ui::saveSetting(kSection, QStringLiteral("Me_Top"), QString::number(ui::pixelsToTwipsY(w->y(), w)));
    ui::saveSetting(kSection, QStringLiteral("Me_Left"), QString::number(ui::pixelsToTwipsX(w->x(), w)));
    m_tmrTempoEnvio->stop();
    event->accept();
}

} // namespace zp
