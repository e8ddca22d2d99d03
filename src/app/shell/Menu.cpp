#include "app/shell/Menu.h"

#include "app/controller/frmControlador.h"
#include "app/schema/schema.h"
#include "app/shell/demoseed.h"
#include "app/shell/frmAbout.h"
#include "app/shell/frmConfig.h"
#include "app/shell/frmImagem.h"
#include "app/shell/menuhooks.h"
#include "common/data/connexao.h"
#include "common/data/lookups.h"
#include "common/data/mainmod.h"
#include "common/text/numbers.h"
#include "platform/db/connection.h"
#include "platform/ui/settings.h"
#include "platform/ui/twips.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QHash>
#include <QLabel>
#include <QLocale>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

namespace zp {

namespace {

const QString kSection = QStringLiteral("Menu");
const QString kControlador = QStringLiteral("frmControlador");
const QString kConfig = QStringLiteral("frmConfig");
constexpr int kMissingPlacement = -60;

int readTwips(const QString &key) {
    const QString text = ui::getSetting(kSection, key, QString::number(kMissingPlacement));
    const double value = text::readNumber(text);
    if (!std::isfinite(value) || std::fabs(value) > 1e9)
        return 0;
    return static_cast<int>(std::lround(value));
}

// The caption bar's menu of a working window comes with Qt's English texts.
void speakPortuguese(QMenu *systemMenu) {
    if (!systemMenu)
        return;
    static const QHash<QString, QString> texts = {
        {QStringLiteral("&Restore"), QStringLiteral("&Restaurar")},
        {QStringLiteral("&Move"), QStringLiteral("&Mover")},
        {QStringLiteral("&Size"), QStringLiteral("&Tamanho")},
        {QStringLiteral("Mi&nimize"), QStringLiteral("Mi&nimizar")},
        {QStringLiteral("Ma&ximize"), QStringLiteral("Ma&ximizar")},
        {QStringLiteral("Stay on &Top"), QStringLiteral("Sempre &Visível")},
        {QStringLiteral("&Close"), QStringLiteral("&Fechar")},
    };
    for (QAction *action : systemMenu->actions()) {
        const auto found = texts.constFind(action->text());
        if (found != texts.constEnd())
            action->setText(found.value());
    }
}

} // namespace

Menu::Menu(QWidget *parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("Menu"));
    setWindowTitle(QStringLiteral("Pontivo"));
    resize(ui::twipsToPixelsX(11625, this), ui::twipsToPixelsY(7155, this));

    auto *centre = new QWidget(this);
    auto *layout = new QVBoxLayout(centre);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_mdiArea = new QMdiArea(centre);
    m_mdiArea->setObjectName(QStringLiteral("mdiArea"));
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
    bar->addPermanentWidget(m_panel1, 1);
    bar->addPermanentWidget(m_panel2);
    bar->addPermanentWidget(m_panel3);
    setStatusBar(bar);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, &Menu::Timer1_Timer);
    Timer1->start();

    // The background window never covers a working window: activated, it
    // goes behind the others (again once the activation has raised it).
    connect(m_mdiArea, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow *sub) {
        if (!sub || sub != m_imagem)
            return;
        sub->lower();
        QTimer::singleShot(0, sub, [sub] { sub->lower(); });
    });

    buildMenus();
}

Menu::~Menu() = default;

void Menu::buildMenus() {
    QMenuBar *bar = menuBar();
    bar->setObjectName(QStringLiteral("MenuBar"));
    auto addItem = [this](QMenu *menu, const char *name, const QString &caption) {
        QAction *action = menu->addAction(caption);
        action->setObjectName(QString::fromLatin1(name));
        action->setParent(this);
        return action;
    };

    QMenu *mnuTabelas = bar->addMenu(QStringLiteral("Definição de Tabelas    "));
    mnuTabelas->setObjectName(QStringLiteral("mnuTabelas"));
    QAction *entidades = addItem(mnuTabelas, "mnuEntidadesBVX", QStringLiteral("Entidades BVX Autorizadas"));
    QAction *clientes =
        addItem(mnuTabelas, "mnuEquivalenciasClientesBVX",
                QStringLiteral("Definição de Equivalências de Entidades BVX com Clientes Externos"));
    QAction *fornecedores =
        addItem(mnuTabelas, "mnuEquivalenciasFornecedoresBVX",
                QStringLiteral("Definição de Equivalências de Entidades BVX com Fornecedores Externos"));
    connect(entidades, &QAction::triggered, this, &Menu::mnuEntidadesBVX_Click);
    connect(clientes, &QAction::triggered, this, &Menu::mnuEquivalenciasClientesBVX_Click);
    connect(fornecedores, &QAction::triggered, this, &Menu::mnuEquivalenciasFornecedoresBVX_Click);
    // A window that no library has registered cannot be opened.
    entidades->setEnabled(bool(menuhooks::windowFactory(QString::fromLatin1(menuhooks::kEntidadeBVX))));
    clientes->setEnabled(
        bool(menuhooks::windowFactory(QString::fromLatin1(menuhooks::kEquivalenciaClientesBVX))));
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
    // Every step ignores its own failure; the window always ends up shown.
    try {
        m_panel1->setText(windowTitle());
    } catch (...) {
    }
    try {
        if (!MainMod::picIconeAplicacao.isNull())
            setWindowIcon(MainMod::picIconeAplicacao);
    } catch (...) {
    }
    showMaximized();
    try {
        restorePlacement();
    } catch (...) {
    }
    try {
        upgradeAndSeed();
    } catch (...) {
    }
    try {
        if (!m_imagem)
            placeImage();
        if (m_imagem) {
            m_imagem->show();
            m_imagem->lower();
        }
    } catch (...) {
    }
    try {
        const QString arranque =
            MainMod::Valor_Campo_str(QStringLiteral("ParamGeral"), QStringLiteral("ArranqueAutomatico"));
        if (arranque == QStringLiteral("S"))
            mnuControlador_Click();
    } catch (...) {
    }
}

void Menu::restorePlacement() {
    const int top = readTwips(QStringLiteral("Me_Top"));
    const int left = readTwips(QStringLiteral("Me_Left"));
    const int width = readTwips(QStringLiteral("Me_Width"));
    const int height = readTwips(QStringLiteral("Me_Height"));
    if (top <= kMissingPlacement && left <= kMissingPlacement) {
        showMaximized();
        return;
    }
    showNormal();
    const QPoint framed = frameGeometry().topLeft();
    move(framed.x(), ui::twipsToPixelsY(top, this));
    move(ui::twipsToPixelsX(left, this), frameGeometry().top());
    // Width and height are the outer sizes; a size the window refuses is skipped.
    const QSize frame = frameGeometry().size() - size();
    const int outerWidth = ui::twipsToPixelsX(width, this);
    if (outerWidth - frame.width() > 0)
        resize(outerWidth - frame.width(), size().height());
    const int outerHeight = ui::twipsToPixelsY(height, this);
    if (outerHeight - frame.height() > 0)
        resize(size().width(), outerHeight - frame.height());
}

void Menu::savePlacement() {
    const QRect outer = frameGeometry();
    int top = ui::pixelsToTwipsY(outer.top(), this);
    int left = ui::pixelsToTwipsX(outer.left(), this);
    if (isMaximized()) {
        // A maximised window reopens maximised: its stored corner lies at or
        // beyond the -60 twips that mean "maximised".
        top = std::min(top, kMissingPlacement);
        left = std::min(left, kMissingPlacement);
    }
    ui::saveSetting(kSection, QStringLiteral("Me_Top"), QString::number(top));
    ui::saveSetting(kSection, QStringLiteral("Me_Left"), QString::number(left));
    ui::saveSetting(kSection, QStringLiteral("Me_Width"), QString::number(ui::pixelsToTwipsX(outer.width(), this)));
    ui::saveSetting(kSection, QStringLiteral("Me_Height"),
                    QString::number(ui::pixelsToTwipsY(outer.height(), this)));
}

void Menu::upgradeAndSeed() {
    bool opened = false;
    {
        db::Connection conn;
        try {
            opened = Gerex::Abre_Connexao(conn, QStringLiteral("Brelvix"), 120, 60, false);
        } catch (...) {
            opened = false;
        }
        if (!opened)
            return;
        // An embedded database gets the network's tables when it lacks them.
        try {
            schema::criarTabelasRede(conn);
        } catch (...) {
        }
        try {
            schema::criarActualizarTabelas(conn);
        } catch (...) {
        }
        if (shell::demo::pending()) {
            try {
                shell::demo::seed(conn);
            } catch (...) {
            }
        }
        try {
            conn.close();
        } catch (...) {
        }
    }
    if (const menuhooks::SeedFunction &seeding = menuhooks::seeding()) {
        try {
            seeding();
        } catch (...) {
        }
    }
}

void Menu::placeImage() {
    if (!m_imagem) {
        auto *image = new frmImagem;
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
    const double top = (ui::pixelsToTwipsY(outer.height(), this) - ui::pixelsToTwipsY(image.height(), this)) / 2.0 - 370;
    const double left = (ui::pixelsToTwipsX(outer.width(), this) - ui::pixelsToTwipsX(image.width(), this)) / 2.0 - 90;
    m_imagem->move(ui::twipsToPixelsX(left, this), ui::twipsToPixelsY(top, this));
}

void Menu::resizeEvent(QResizeEvent *event) {
    QMainWindow::resizeEvent(event);
    try {
        placeImage();
    } catch (...) {
    }
}

void Menu::showEvent(QShowEvent *event) {
    QMainWindow::showEvent(event);
    Timer1_Timer();
}

void Menu::Timer1_Timer() {
    m_panel2->setText(QLocale::system().toString(QDateTime::currentDateTime(), QLocale::ShortFormat));
}

frmControlador *Menu::controller() const {
    const QPointer<QMdiSubWindow> sub = m_children.value(kControlador);
    return sub ? qobject_cast<frmControlador *>(sub->widget()) : nullptr;
}

QWidget *Menu::openWindow(const QString &name) const {
    const QPointer<QMdiSubWindow> sub = m_children.value(name);
    return sub ? sub->widget() : nullptr;
}

QMdiSubWindow *Menu::openChild(const QString &name, const std::function<QWidget *()> &factory) {
    if (QPointer<QMdiSubWindow> open = m_children.value(name)) {
        open->show();
        open->raise();
        m_mdiArea->setActiveSubWindow(open);
        return open;
    }
    QWidget *window = factory ? factory() : nullptr;
    if (!window)
        return nullptr;
    if (window->objectName().isEmpty())
        window->setObjectName(name);
    auto *sub = qobject_cast<QMdiSubWindow *>(window);
    if (!sub) {
        // The styles draw the close box and the icon only with the system menu.
        sub = m_mdiArea->addSubWindow(window, Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                                  Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
        sub->setAttribute(Qt::WA_DeleteOnClose);
        if (!MainMod::picIconeAplicacao.isNull())
            sub->setWindowIcon(MainMod::picIconeAplicacao);
        sub->adjustSize();
        if (window->minimumSize() == window->maximumSize())
            sub->setFixedSize(sub->sizeHint());
        sub->move(0, 0);
        sub->show();
    }
    speakPortuguese(sub->systemMenu());
    m_children.insert(name, sub);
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
            QTimer::singleShot(0, sub, [closing, sub] {
                if (closing && closing->isHidden() && sub->isVisible())
                    sub->close();
            });
        }
    }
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
    const bool isNew = !m_children.value(kControlador);
    QMdiSubWindow *sub = openChild(kControlador, [this]() -> QWidget * {
        return frmControlador::openIn(m_mdiArea);
    });
    if (isNew && sub) {
        if (auto *c = qobject_cast<frmControlador *>(sub->widget())) {
            connect(c, &frmControlador::cycleFinished, this, [this]() {
                if (m_closePending) {
                    m_closePending = false;
                    close();
                }
            }, Qt::QueuedConnection);
        }
    }
}

void Menu::ConfigProg_Click() {
    openChild(kConfig, []() -> QWidget * { return new frmConfig; });
}

void Menu::Into_Click() { frmAbout::showModal(this); }

void Menu::SaidaPRG_Click() { close(); }

void Menu::closeEvent(QCloseEvent *event) {
    // A controller cycle lets window messages run: the close waits for its end.
    if (frmControlador *c = controller(); c && c->busy()) {
        m_closePending = true;
        event->ignore();
        return;
    }
    try {
        savePlacement();
    } catch (...) {
    }
    // Each child runs its own closing (the controller saves its position).
    m_mdiArea->closeAllSubWindows();
    Timer1->stop();
    event->accept();
}

} // namespace zp
