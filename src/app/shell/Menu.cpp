/*
 * Main window of the program. It holds an MDI area over a hidden progress bar and a three-panel
 * status bar whose middle panel shows the clock, refreshed every second. Menu items open working
 * windows as MDI children kept by name, at most one open per name. Load runs the start sequence:
 * it restores the stored placement, upgrades and seeds the database, puts the background picture
 * behind every child and may open the controller. Placement is kept in twips under the "Menu"
 * settings section, and a timer re-applies it until the window manager's frame settles. A close
 * waits for a running controller cycle to end before the placement is saved and the children are
 * closed.
 */
#include "app/shell/Menu.h"

#include "app/controller/frmControlador.h"
#include "app/shell/frmAbout.h"
#include "app/shell/frmConfig.h"
#include "app/shell/frmImagem.h"
#include "app/shell/menuhooks.h"
#include "app/shell/startup.h"
#include "common/data/mainmod.h"
#include "common/text/numbers.h"
#include "platform/ui/settings.h"
#include "platform/ui/translations.h"
#include "platform/ui/twips.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QGuiApplication>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMargins>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QProxyStyle>
#include <QShortcut>
#include <QStatusBar>
#include <QStyleOptionMenuItem>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

namespace zp {

namespace {

const QString kMenuSection = QStringLiteral("Menu");
const QString kControlador = QStringLiteral("frmControlador");
const QString kConfig = QStringLiteral("frmConfig");
// Default for an absent placement setting; a stored top and left both at or below this value mean
// "open maximised".
constexpr int kMissingPlacement = -60;

// Reads one placement value in twips, "-60" when absent. A value that is not finite or exceeds 1e9
// in magnitude gives 0 rather than overflowing int; any other value is rounded to the nearest
// integer, so "1234.6" gives 1235.
int readTwips(const QString &key) {
    const QString text = ui::getSetting(kMenuSection, key, QString::number(kMissingPlacement));
    const double value = text::readNumber(text);
    if (!std::isfinite(value) || std::fabs(value) > 1e9)
        return 0;
    return static_cast<int>(std::lround(value));
}

// The caption bar's menu of a working window comes with Qt's texts, English
// or (with Qt's catalogue installed) Brazilian: it gets European Portuguese.
void speakPortuguese(QMenu *systemMenu) {
    if (!systemMenu)
        return;
    // Each pair holds Qt's untranslated source text and its European Portuguese replacement.
    static const char *const texts[][2] = {
        {QT_TRANSLATE_NOOP("QMdiSubWindow", "&Restore"), "&Restaurar"},
        {QT_TRANSLATE_NOOP("QMdiSubWindow", "&Move"), "&Mover"},
        {QT_TRANSLATE_NOOP("QMdiSubWindow", "&Size"), "&Tamanho"},
        {QT_TRANSLATE_NOOP("QMdiSubWindow", "Mi&nimize"), "Mi&nimizar"},
        {QT_TRANSLATE_NOOP("QMdiSubWindow", "Ma&ximize"), "Ma&ximizar"},
        {QT_TRANSLATE_NOOP("QMdiSubWindow", "Stay on &Top"), "Sempre &Visível"},
        {QT_TRANSLATE_NOOP("QMdiSubWindow", "&Close"), "&Fechar"},
    };
    for (QAction *action : systemMenu->actions()) {
        for (const auto &text : texts) {
            // Matching both the raw English text and Qt's own translation of it catches the item
            // whichever Qt catalogue is installed.
            if (action->text() == QLatin1String(text[0]) ||
                action->text() == QCoreApplication::translate("QMdiSubWindow", text[0])) {
                action->setText(QString::fromUtf8(text[1]));
                // One replacement per action; the first matching pair wins.
                break;
            }
        }
    }
}

// The menu bar reached from the keyboard: Alt alone (and F10) highlights its
// first title, the arrows move, Enter or Down opens, Esc leaves. Qt's own
// handling of Alt does this once the style asks for it.
class KeyboardMenuBarStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override {
        // A non-zero hint makes QMenuBar handle a lone Alt press as keyboard entry into the bar.
        if (hint == SH_MenuBar_AltKeyNavigation)
            return 1;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
    // The title the keyboard stands on is drawn highlighted, as an open one
    // is: some styles highlight a selected title only while its menu is open.
    // A title under the mouse alone (the bar without the focus) stays as the
    // style draws it.
    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget) const override {
        if (element == CE_MenuBarItem && widget && widget->hasFocus()) {
            const auto *item = qstyleoption_cast<const QStyleOptionMenuItem *>(option);
            // Selected but not sunken is the keyboard highlight. A copy of the option gets
            // State_Sunken so the style paints the title as if its menu were open, and the
            // caller's option is left unchanged.
            if (item && (item->state & State_Selected) && !(item->state & State_Sunken)) {
                QStyleOptionMenuItem keyboard(*item);
                keyboard.state |= State_Sunken;
                QProxyStyle::drawControl(element, &keyboard, painter, widget);
                return;
            }
        }
        QProxyStyle::drawControl(element, option, painter, widget);
    }
};

} // namespace

Menu::Menu(QWidget *parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("Menu"));
    setWindowTitle(QStringLiteral("Pontivo"));
    // Initial size of 11625 × 7155 twips, each axis converted with its own ratio; restorePlacement
    // replaces it when a placement is stored.
    resize(ui::twipsToPixelsX(11625, this), ui::twipsToPixelsY(7155, this));

    auto *centre = new QWidget(this);
    auto *layout = new QVBoxLayout(centre);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_mdiArea = new QMdiArea(centre);
    m_mdiArea->setObjectName(QStringLiteral("mdiArea"));
    // The MDI background takes the WindowText colour of QMenu's palette.
    m_mdiArea->setBackground(QApplication::palette("QMenu").color(QPalette::WindowText));
    m_mdiArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_mdiArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    layout->addWidget(m_mdiArea, 1);
    prgMenu = new QProgressBar(centre);
    prgMenu->setObjectName(QStringLiteral("prgMenu"));
    prgMenu->hide();
    layout->addWidget(prgMenu);
    setCentralWidget(centre);

    auto *bar = new QStatusBar(this);
    bar->setObjectName(QStringLiteral("StatusBar1"));
    bar->setSizeGripEnabled(false);
    m_panel1 = new QLabel(bar);
    m_panel1->setObjectName(QStringLiteral("StatusBar1_Panel1"));
    m_panel1->setMinimumWidth(ui::twipsToPixelsX(1000, this));
    m_panel2 = new QLabel(bar);
    m_panel2->setObjectName(QStringLiteral("StatusBar1_Panel2"));
    m_panel2->setFixedWidth(ui::twipsToPixelsX(2000, this));
    m_panel3 = new QLabel(bar);
    m_panel3->setObjectName(QStringLiteral("StatusBar1_Panel3"));
    m_panel3->setFixedWidth(ui::twipsToPixelsX(900, this));
    // Only the first panel (the title, set in Load) stretches; the clock panel and the third panel
    // keep fixed widths.
    bar->addPermanentWidget(m_panel1, 1);
    bar->addPermanentWidget(m_panel2);
    bar->addPermanentWidget(m_panel3);
    setStatusBar(bar);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, &Menu::Timer1_Timer);
    Timer1->start();

    m_placementTimer = new QTimer(this);
    // Started by restorePlacement; settlePlacement allows it 150 ticks at this interval, about 3
    // seconds.
    m_placementTimer->setInterval(20);
    connect(m_placementTimer, &QTimer::timeout, this, &Menu::settlePlacement);

    // The background window never covers a working window: whichever child
    // is activated (the picture itself, or one that opens or closes), it goes
    // behind the others (again once the activation has raised it).
    connect(m_mdiArea, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow *) { keepImageBehind(); });

    buildMenus();
}

Menu::~Menu() = default;

void Menu::buildMenus() {
    QMenuBar *bar = menuBar();
    bar->setObjectName(QStringLiteral("MenuBar"));
    auto *keyboardStyle = new KeyboardMenuBarStyle();
    // Parented to the bar so the style is destroyed with it; QWidget::setStyle does not take
    // ownership.
    keyboardStyle->setParent(bar);
    bar->setStyle(keyboardStyle);
    // F10 does what Alt alone does, from any window inside this one.
    auto *f10 = new QShortcut(QKeySequence(Qt::Key_F10), this);
    f10->setContext(Qt::WindowShortcut);
    connect(f10, &QShortcut::activated, this, [this] {
        // A lone Alt press followed by its release is what Qt's Alt navigation reacts to, so F10
        // sends that pair to the focused widget, or to this window when nothing has focus.
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : this;
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Alt, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &press);
        QCoreApplication::sendEvent(target, &release);
    });
    auto addItem = [this](QMenu *menu, const char *name, const QString &caption) {
        QAction *action = menu->addAction(caption);
        action->setObjectName(QString::fromLatin1(name));
        // Moves the action's ownership from its menu to the main window.
        action->setParent(this);
        return action;
    };

    QMenu *mnuTabelas = bar->addMenu(QStringLiteral("Definição de Tabelas    "));
    mnuTabelas->setObjectName(QStringLiteral("mnuTabelas"));
    QAction *entidades = addItem(mnuTabelas, "mnuEntidadesBVX", QStringLiteral("Entidades BVX Autorizadas"));
    QAction *clientes = addItem(mnuTabelas, "mnuEquivalenciasClientesBVX",
                                QStringLiteral("Definição de Equivalências de Entidades BVX com Clientes Externos"));
    QAction *fornecedores =
        addItem(mnuTabelas, "mnuEquivalenciasFornecedoresBVX",
                QStringLiteral("Definição de Equivalências de Entidades BVX com Fornecedores Externos"));
    connect(entidades, &QAction::triggered, this, &Menu::mnuEntidadesBVX_Click);
    connect(clientes, &QAction::triggered, this, &Menu::mnuEquivalenciasClientesBVX_Click);
    connect(fornecedores, &QAction::triggered, this, &Menu::mnuEquivalenciasFornecedoresBVX_Click);
    // A window that no library has registered cannot be opened.
    entidades->setEnabled(bool(menuhooks::windowFactory(QString::fromLatin1(menuhooks::kEntidadeBVX))));
    clientes->setEnabled(bool(menuhooks::windowFactory(QString::fromLatin1(menuhooks::kEquivalenciaClientesBVX))));
    fornecedores->setEnabled(
        bool(menuhooks::windowFactory(QString::fromLatin1(menuhooks::kEquivalenciaFornecedoresBVX))));

    QMenu *mnuEnvio = bar->addMenu(QStringLiteral("Envio e Recpção de Ficheiros    "));
    mnuEnvio->setObjectName(QStringLiteral("mnuEnvioRecepcaoFiles"));
    QAction *controlador = addItem(mnuEnvio, "mnuControlador", QStringLiteral("Controlador de Ficheiros"));
    controlador->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F5));
    connect(controlador, &QAction::triggered, this, &Menu::mnuControlador_Click);

    QMenu *utilitarios = bar->addMenu(QStringLiteral("Utilitários    "));
    utilitarios->setObjectName(QStringLiteral("Utilitarios"));
    QAction *config = addItem(utilitarios, "ConfigProg", QStringLiteral("Configurações Gerais do Programa"));
    connect(config, &QAction::triggered, this, &Menu::ConfigProg_Click);

    QAction *info = bar->addAction(QStringLiteral("Info...    "));
    info->setObjectName(QStringLiteral("Into"));
    info->setParent(this);
    connect(info, &QAction::triggered, this, &Menu::Into_Click);

    QAction *saida = bar->addAction(QStringLiteral("Fechar Programa"));
    saida->setObjectName(QStringLiteral("SaidaPRG"));
    saida->setParent(this);
    connect(saida, &QAction::triggered, this, &Menu::SaidaPRG_Click);
}

void Menu::Load() {
    // Every step logs and skips its own failure; the window always ends up shown.
    m_panel1->setText(windowTitle());
    if (!MainMod::picIconeAplicacao.isNull())
        setWindowIcon(MainMod::picIconeAplicacao);
    // Shown straight in the stored state: a maximised window made normal
    // again is put back by the window manager where it stood before.
    restorePlacement();
    // Runs after the window is placed and before the picture is shown; its failures are logged
    // inside and do not stop Load.
    shell::startup::upgradeAndSeed();
    // resizeEvent may already have created the picture; it is created here only when it has not.
    if (!m_imagem)
        placeImage();
    if (m_imagem) {
        m_imagem->show();
        m_imagem->lower();
    }
    // With automatic start configured, the controller opens just as if its menu item were chosen.
    if (shell::startup::automaticControllerStart())
        mnuControlador_Click();
}

void Menu::restorePlacement() {
    const int top = readTwips(QStringLiteral("Me_Top"));
    const int left = readTwips(QStringLiteral("Me_Left"));
    const int width = readTwips(QStringLiteral("Me_Width"));
    const int height = readTwips(QStringLiteral("Me_Height"));
    // Both corners must be at or below -60. A top of -60 with a left of 100 restores a normal
    // window at that place.
    if (top <= kMissingPlacement && left <= kMissingPlacement) {
        m_placement = QRect();
        showMaximized();
        return;
    }
    // The stored values are the outer rectangle, frame included; a size the
    // window refuses (no room for its frame) is skipped.
    const QMargins frame = frameMargins();
    m_placement = QRect(ui::twipsToPixelsX(left, this), ui::twipsToPixelsY(top, this), ui::twipsToPixelsX(width, this),
                        ui::twipsToPixelsY(height, this));
    // A stored width that leaves no room for the frame is not applied: applyPlacement keeps the
    // current width and placed() stops comparing it.
    m_keepWidth = m_placement.width() - frame.left() - frame.right() <= 0;
    m_keepHeight = m_placement.height() - frame.top() - frame.bottom() <= 0;
    // Before the window is shown the frame margins are usually zero, so this first pass treats the
    // stored outer rectangle as the client one.
    applyPlacement();
    showNormal();
    // A window manager frames the window once it is shown: the client
    // rectangle is set again as soon as the frame is known (at once on some
    // platforms, a moment later under X11), so the frame counts once.
    if (!frameMargins().isNull() && !placed())
        applyPlacement();
    // Fresh counters for settlePlacement, which then keeps re-applying until the window holds its
    // place.
    m_placementTicks = 0;
    m_steadyTicks = 0;
    m_placementTimer->start();
}

// Compares the outer rectangle with the stored one: always the corner, and width and height unless
// they are kept.
bool Menu::placed() const {
    const QRect outer = frameGeometry();
    return outer.topLeft() == m_placement.topLeft() && (m_keepWidth || outer.width() == m_placement.width()) &&
           (m_keepHeight || outer.height() == m_placement.height());
}

// The frame thickness on each side, as the difference between the outer and client rectangles; all
// zero until a window manager has framed the window.
QMargins Menu::frameMargins() const {
    const QRect outer = frameGeometry();
    const QRect inner = geometry();
    return QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                    outer.bottom() - inner.bottom());
}

// setGeometry sets the client rectangle, so the frame is removed from the stored outer one. Stored
// 100,50 at 800×600 with a 4-pixel frame on the sides and bottom and 30 on top gives a client at
// 104,80 of 792×566.
void Menu::applyPlacement() {
    const QMargins frame = frameMargins();
    const QRect client = m_placement.marginsRemoved(frame);
    setGeometry(client.left(), client.top(), m_keepWidth ? width() : client.width(),
                m_keepHeight ? height() : client.height());
}

void Menu::settlePlacement() {
    constexpr int kMaxTicks = 150; // 3 seconds
    constexpr int kSteadyTicks = 5;
    // Gives up once the user maximises or minimises the window, or after 150 ticks.
    if (isMaximized() || isMinimized() || ++m_placementTicks > kMaxTicks) {
        m_placementTimer->stop();
        return;
    }
    if (frameMargins().isNull())
        return; // not framed yet
    // Any drift resets the steady count; five placed ticks in a row (about 100 ms) end the
    // settling.
    if (!placed()) {
        m_steadyTicks = 0;
        applyPlacement();
    } else if (++m_steadyTicks >= kSteadyTicks) {
        m_placementTimer->stop();
    }
}

void Menu::savePlacement() {
    // Stopped first so a late settling tick cannot move the window after its position is read.
    m_placementTimer->stop();
    const QRect outer = frameGeometry();
    int top = ui::pixelsToTwipsY(outer.top(), this);
    int left = ui::pixelsToTwipsX(outer.left(), this);
    if (isMaximized()) {
        // A maximised window reopens maximised: its stored corner lies at or
        // beyond the -60 twips that mean "maximised".
        top = std::min(top, kMissingPlacement);
        // Width and height are still saved; a maximised restore ignores them.
        left = std::min(left, kMissingPlacement);
    }
    ui::saveSetting(kMenuSection, QStringLiteral("Me_Top"), QString::number(top));
    ui::saveSetting(kMenuSection, QStringLiteral("Me_Left"), QString::number(left));
    ui::saveSetting(kMenuSection, QStringLiteral("Me_Width"), QString::number(ui::pixelsToTwipsX(outer.width(), this)));
    ui::saveSetting(kMenuSection, QStringLiteral("Me_Height"),
                    QString::number(ui::pixelsToTwipsY(outer.height(), this)));
}

// Lowers the picture now and once more on the next event loop pass, because activation raises a
// window after subWindowActivated is emitted. Qt drops the queued call if the picture has been
// destroyed by then.
void Menu::keepImageBehind() {
    if (!m_imagem)
        return;
    m_imagem->lower();
    QTimer::singleShot(0, m_imagem, [image = m_imagem] {
        if (image)
            image->lower();
    });
}

void Menu::placeImage() {
    if (!m_imagem) {
        auto *image = new frmImagem;
        // Frameless and fixed to the picture's size; deleted when closed, after which a later call
        // creates it again.
        QMdiSubWindow *sub = m_mdiArea->addSubWindow(image, Qt::SubWindow | Qt::FramelessWindowHint);
        sub->setObjectName(QStringLiteral("frmImagem_SubWindow"));
        sub->setAttribute(Qt::WA_DeleteOnClose);
        sub->setFixedSize(image->size());
        m_imagem = sub;
        sub->show();
        sub->lower();
    }
    // Twips, from the outer sizes, 370 above and 90 left of the exact centre.
    const QRect outer = frameGeometry();
    const QSize image = m_imagem->frameGeometry().size();
    const double top =
        (ui::pixelsToTwipsY(outer.height(), this) - ui::pixelsToTwipsY(image.height(), this)) / 2.0 - 370;
    const double left = (ui::pixelsToTwipsX(outer.width(), this) - ui::pixelsToTwipsX(image.width(), this)) / 2.0 - 90;
    m_imagem->move(ui::twipsToPixelsX(left, this), ui::twipsToPixelsY(top, this));
}

void Menu::resizeEvent(QResizeEvent *event) {
    QMainWindow::resizeEvent(event);
    // Re-centres the picture on every resize, and creates it at the first resize if Load has not
    // yet done so.
    placeImage();
}

void Menu::showEvent(QShowEvent *event) {
    QMainWindow::showEvent(event);
    // Fills the clock at once instead of leaving it blank until Timer1's first tick.
    Timer1_Timer();
}

void Menu::Timer1_Timer() { m_panel2->setText(ui::shownDateTime(QDateTime::currentDateTime())); }

frmControlador *Menu::controller() const {
    // The stored pointer reads null once its frame is deleted on close, so a closed controller
    // counts as not open.
    const QPointer<QMdiSubWindow> sub = m_children.value(kControlador);
    return sub ? qobject_cast<frmControlador *>(sub->widget()) : nullptr;
}

QWidget *Menu::openWindow(const QString &name) const {
    const QPointer<QMdiSubWindow> sub = m_children.value(name);
    return sub ? sub->widget() : nullptr;
}

QMdiSubWindow *Menu::openChild(const QString &name, const std::function<QWidget *()> &factory) {
    // An already open window is shown, raised and activated; the factory is not called again.
    if (QPointer<QMdiSubWindow> open = m_children.value(name)) {
        open->show();
        open->raise();
        m_mdiArea->setActiveSubWindow(open);
        return open;
    }
    QWidget *window = factory ? factory() : nullptr;
    // With no factory, or a factory that returns null, nothing is recorded and nullptr is
    // returned.
    if (!window)
        return nullptr;
    if (window->objectName().isEmpty())
        window->setObjectName(name);
    // A factory may return a ready QMdiSubWindow; it is then used as the frame itself and not
    // wrapped in a new one.
    auto *sub = qobject_cast<QMdiSubWindow *>(window);
    if (!sub) {
        // The styles draw the close box and the icon only with the system menu.
        sub = m_mdiArea->addSubWindow(window, Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                                  Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
        sub->setAttribute(Qt::WA_DeleteOnClose);
        if (!MainMod::picIconeAplicacao.isNull())
            sub->setWindowIcon(MainMod::picIconeAplicacao);
        sub->adjustSize();
        // A window whose minimum and maximum sizes are equal gets a frame of fixed size too.
        if (window->minimumSize() == window->maximumSize())
            sub->setFixedSize(sub->sizeHint());
        sub->move(0, 0);
        sub->show();
    }
    speakPortuguese(sub->systemMenu());
    m_children.insert(name, sub);
    keepImageBehind();
    // A window that closes itself (its "Fechar" button) takes its frame along.
    window->installEventFilter(this);
    m_mdiArea->setActiveSubWindow(sub);
    return sub;
}

bool Menu::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::Close) {
        auto *window = qobject_cast<QWidget *>(watched);
        auto *sub = window ? qobject_cast<QMdiSubWindow *>(window->parentWidget()) : nullptr;
        if (sub && sub->widget() == window) {
            QPointer<QWidget> closing(window);
            // Deferred because a close may still be refused. The frame is closed only if the
            // window still exists, ended up hidden and its frame is still visible;
            // WA_DeleteOnClose then deletes the frame.
            QTimer::singleShot(0, sub, [closing, sub] {
                if (closing && closing->isHidden() && sub->isVisible())
                    sub->close();
            });
        }
    }
    // The Close event is never consumed here; it still reaches the window.
    return QMainWindow::eventFilter(watched, event);
}

void Menu::openRegistered(const QString &name) {
    const menuhooks::WindowFactory factory = menuhooks::windowFactory(name);
    if (!factory)
        return;
    openChild(name, factory);
}

void Menu::mnuEntidadesBVX_Click() { openRegistered(QString::fromLatin1(menuhooks::kEntidadeBVX)); }

void Menu::mnuEquivalenciasClientesBVX_Click() {
    openRegistered(QString::fromLatin1(menuhooks::kEquivalenciaClientesBVX));
}

void Menu::mnuEquivalenciasFornecedoresBVX_Click() {
    openRegistered(QString::fromLatin1(menuhooks::kEquivalenciaFornecedoresBVX));
}

void Menu::mnuControlador_Click() {
    // Checked before openChild so cycleFinished is connected only once per controller window, not
    // every time an open one is re-activated.
    const bool isNew = !m_children.value(kControlador);
    QMdiSubWindow *sub = openChild(kControlador, [this]() -> QWidget * { return frmControlador::openIn(m_mdiArea); });
    if (isNew && sub) {
        if (auto *c = qobject_cast<frmControlador *>(sub->widget())) {
            // Queued so the retried close runs after the cycle has fully unwound; it acts only
            // when closeEvent left a pending close.
            connect(
                c, &frmControlador::cycleFinished, this,
                [this]() {
                    if (m_closePending) {
                        m_closePending = false;
                        close();
                    }
                },
                Qt::QueuedConnection);
        }
    }
}

void Menu::ConfigProg_Click() {
    openChild(kConfig, []() -> QWidget * { return new frmConfig; });
}

void Menu::Into_Click() { frmAbout::showModal(this); }

void Menu::SaidaPRG_Click() { close(); }

void Menu::closeEvent(QCloseEvent *event) {
    // A controller cycle lets window messages run: the close waits for its
    // end, which its clean-up then reaches at its next slice.
    if (frmControlador *c = controller(); c && c->busy()) {
        m_closePending = true;
        c->requestStop();
        event->ignore();
        return;
    }
    // Placement is saved before the children close, while the window still holds its real
    // geometry.
    savePlacement();
    // Each child runs its own closing (the controller saves its position).
    m_mdiArea->closeAllSubWindows();
    Timer1->stop();
    event->accept();
}

} // namespace zp
