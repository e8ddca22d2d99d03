// The main window's start-up on embedded databases: schema creation, seeding,
// background picture, automatic start of the controller, placement, menus.

#include "app/appfixture.h"
#include "app/controller/frmControlador.h"
#include "app/shell/Menu.h"
#include "app/shell/demoseed.h"
#include "app/shell/menuhooks.h"
#include "common/data/connexao.h"
#include "common/data/mainmod.h"
#include "common/text/passphrase.h"
#include "platform/db/catalog.h"
#include "platform/db/connection.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/settings.h"
#include "platform/ui/twips.h"
#include "support/testsupport.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionTitleBar>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using zp::Menu;
using zp::ui::DialogScript;
namespace menuhooks = zp::menuhooks;

// Converts a horizontal length in twips to pixels through zp::ui, so that expected rectangles can
// be written in the same twip values the placement settings hold, as in px(3000) for the left edge
// of the "normal window" case.
int px(int twips) { return zp::ui::twipsToPixelsX(twips); }
int py(int twips) { return zp::ui::twipsToPixelsY(twips); }

// Deletes the stored placement sections of the main window and of the controller, so that every
// test, and every case inside a looping test, starts as on a first start. SetUp, TearDown and the
// loops call it.
void clearPlacement() {
    zp::ui::deleteSetting(zp::ui::appName(), QStringLiteral("Menu"));
    zp::ui::deleteSetting(zp::ui::appName(), QStringLiteral("frmControlador"));
}

QString stored(const QString &section, const QString &key) {
    return zp::ui::getSetting(section, key, QStringLiteral("<none>"));
}

// Points the connection settings at a server for the test's duration.
class ServerGuard {
public:
    // Keeps the server and login in force, then points the connection at the given server with a
    // fixed login and SQL authentication. Every zp::Gerex::Abre_Connexao call made while the guard
    // lives uses these values.
    explicit ServerGuard(const QString &server)
        : m_server(zp::MainMod::strSQL_Servidor), m_login(zp::MainMod::strSQL_Login) {
        zp::MainMod::strSQL_Servidor = server;
        zp::MainMod::strSQL_Login = QStringLiteral("teste");
        zp::MainMod::strSQL_Autenticacao = QStringLiteral("SQL");
    }
    // Puts back the server and login that the constructor kept, so later tests see the earlier
    // connection settings.
    ~ServerGuard() {
        zp::MainMod::strSQL_Servidor = m_server;
        zp::MainMod::strSQL_Login = m_login;
    }

private:
    // The server and login in force before the guard was built.
    QString m_server, m_login;
};

// A shared fixture: start-up state is cleared before and after each test, and any box that no test
// script claims is answered by m_unexpected and counted.
class ShellStartup : public ::testing::Test {
protected:
    // Answers any box a test does not expect, so none can block; tests that
    // count boxes install their own script over it.
    DialogScript m_unexpected;

    // Turning off quit-on-last-window-closed means a test can close a main window, often several
    // times, without ending the application. The placement, the menu hooks and the demonstration
    // state are then cleared so nothing carries over from an earlier test.
    void SetUp() override {
        QGuiApplication::setQuitOnLastWindowClosed(false);
        clearPlacement();
        menuhooks::clear();
        zp::shell::demo::reset();
    }
    // Fails the test if an unexpected box was shown, clears the same state again, then delivers
    // pending DeferredDelete events. This destroys widgets queued with deleteLater before the next
    // test starts.
    void TearDown() override {
        EXPECT_EQ(m_unexpected.shown().size(), 0u);
        menuhooks::clear();
        zp::shell::demo::reset();
        clearPlacement();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Opens a connection of its own for each query. A connection that fails to open reads as a
    // missing table, not as an error.
    static bool tableExists(const QString &table) {
        zp::db::Connection conn;
        if (!zp::Gerex::Abre_Connexao(conn, QStringLiteral("Brelvix"), 10, 10, true))
            return false;
        return zp::db::tableExists(conn, table);
    }
    // Opens a connection of its own. On failure it returns an invalid QVariant, whose toInt() is
    // 0, so a count query on a failed connection reads as zero rows.
    static QVariant scalar(const QString &sql) {
        zp::db::Connection conn;
        if (!zp::Gerex::Abre_Connexao(conn, QStringLiteral("Brelvix"), 10, 10, true))
            return {};
        return conn.scalar(sql);
    }
};

// The database file does not exist yet, so Load must create the schema and run the seeding hook.
// The hook records how many times it ran and whether two of the tables already existed when it
// ran.
TEST_F(ShellStartup, FreshEmbeddedDatabaseGetsTheWholeSchemaThenTheSeeding) {
    zp::test::TempFolder folder;
    ServerGuard server(QStringLiteral("sqlite:") + folder.file(QStringLiteral("fresh.db")));
    int seedings = 0;
    bool schemaBeforeSeeding = false;
    // The hook is called from inside Menu::Load. Its check runs on a separate connection, so it
    // sees only tables already written to the file.
    menuhooks::setSeeding([&] {
        ++seedings;
        schemaBeforeSeeding =
            tableExists(QStringLiteral("EquivalenciasClientes")) && tableExists(QStringLiteral("ClientesBVX"));
    });

    // Declared before the Menu so that any box Load shows is counted here rather than by the
    // fixture's script.
    DialogScript script;
    Menu menu;
    menu.Load();

    // Every one of these tables must exist after one Load on the empty file.
    for (const char *table : {"ParamGeral", "EquivalenciasClientes", "EquivalenciasFornecedores",
                              "Encomendas_Fornecedores", "ClientesBVX", "FicheirosRecebe", "FicheirosEnviar"})
        EXPECT_TRUE(tableExists(QString::fromLatin1(table))) << table;
    // Exactly one seeding run per new database; the check at 253 shows it came after the schema.
    EXPECT_EQ(seedings, 1);
    EXPECT_TRUE(schemaBeforeSeeding);
    EXPECT_EQ(script.shown().size(), 0u);

    EXPECT_TRUE(menu.isVisible());
    EXPECT_EQ(menu.windowTitle(), QStringLiteral("Pontivo"));
    EXPECT_EQ(menu.findChild<QLabel *>(QStringLiteral("StatusBar1_Panel1"))->text(), QStringLiteral("Pontivo"));
    // The clock: the general date and time, a four-digit year and the seconds.
    const QString clock = menu.findChild<QLabel *>(QStringLiteral("StatusBar1_Panel2"))->text();
    // The clock must contain the current year written in full. The expression then requires a time
    // with seconds, one or two hour digits bounded by word edges: for example, "9:05:07" and
    // "14:05:07" match, but "14:05" does not.
    EXPECT_TRUE(clock.contains(QString::number(QDate::currentDate().year()))) << clock.toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("\\b\\d{1,2}:\\d{2}:\\d{2}\\b")).match(clock).hasMatch())
        << clock.toStdString();
    // The background picture window must exist after Load and be shown.
    ASSERT_TRUE(menu.imageWindow());
    EXPECT_TRUE(menu.imageWindow()->isVisible());
    // No settings row: the controller does not start.
    EXPECT_EQ(menu.openWindow(QStringLiteral("frmControlador")), nullptr);
    // A new database is seeded with the demonstration only through the login.
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from ClientesBVX")).toInt(), 0);
    // Closing here stores the placement; TearDown clears it again.
    menu.close();
}

// Each case writes, or omits, the ParamGeral row and checks whether Load opened the controller.
// Only the exact value "S" starts it; "s", "N", an empty value and a missing row do not.
TEST_F(ShellStartup, ControllerStartsOnlyWhenArranqueAutomaticoIsExactlyUpperS) {
    struct Case {
        const char *name;
        std::optional<QString> value; // nullopt: no settings row at all
        bool starts;
    };
    const QList<Case> cases = {
        {"no row", std::nullopt, false},  {"N", QStringLiteral("N"), false},
        {"empty", QString(""), false},    {"lower-case s", QStringLiteral("s"), false},
        {"S", QStringLiteral("S"), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new database for each case, so a row inserted by one case is gone in the next.
        zp::test::AppDatabase db;
        // The nullopt case inserts nothing, which covers the path where the settings lookup finds
        // no row.
        if (c.value)
            db.exec(QStringLiteral("insert into ParamGeral (TempoEnvio, ArranqueAutomatico) values (60, ?)"),
                    {*c.value});
        DialogScript script;
        Menu menu;
        menu.Load();
        // openWindow gives the content widget of an open window, or nullptr when none with that
        // name is open.
        QWidget *controller = menu.openWindow(QStringLiteral("frmControlador"));
        EXPECT_EQ(controller != nullptr, c.starts);
        if (controller) {
            EXPECT_NE(qobject_cast<zp::frmControlador *>(controller), nullptr);
            EXPECT_TRUE(controller->isVisible());
        }
        EXPECT_EQ(script.shown().size(), 0u);
        menu.close();
        // Only when the controller started does its own placement section exist after the main
        // window closes; the main window's section is checked alongside it.
        if (c.starts) {
            // Closing the main window closed the controller, which saved its position too.
            EXPECT_NE(stored(QStringLiteral("frmControlador"), QStringLiteral("Me_Top")), QStringLiteral("<none>"));
            EXPECT_NE(stored(QStringLiteral("Menu"), QStringLiteral("Me_Top")), QStringLiteral("<none>"));
        }
        // Destroys the closed windows before the next case builds a new Menu, then clears the
        // placement they stored.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        clearPlacement();
    }
}

// The file lies under folders that do not exist, so the SQLite connection cannot open it and
// neither the upgrade nor the seeding can run.
TEST_F(ShellStartup, UnreachableServerSkipsUpgradeAndSeedingButStaysUsable) {
    zp::test::TempFolder folder;
    ServerGuard server(QStringLiteral("sqlite:") + folder.file(QStringLiteral("missing/folder/x.db")));
    int seedings = 0;
    menuhooks::setSeeding([&] { ++seedings; });
    DialogScript script;
    Menu menu;
    menu.Load();
    // The connection error of the start-up and that of the settings lookup.
    EXPECT_EQ(script.shown().size(), 2u);
    EXPECT_EQ(seedings, 0);
    EXPECT_TRUE(menu.isVisible());
    ASSERT_TRUE(menu.imageWindow());
    EXPECT_TRUE(menu.imageWindow()->isVisible());
    EXPECT_EQ(menu.openWindow(QStringLiteral("frmControlador")), nullptr);
    menu.close();
}

// Each case stores the four placement keys in twips (or none), opens a Menu, checks whether it is
// maximised and where its outer frame lies, closes it, then reopens from what the close stored.
TEST_F(ShellStartup, PlacementIsRestoredAndSaved) {
    zp::test::AppDatabase db;
    struct Case {
        const char *name;
        QStringList stored; // Me_Top, Me_Left, Me_Width, Me_Height; empty: nothing stored
        bool maximised;
        QRect frame; // pixels, when not maximised; an empty size: the designed size
    };
    // The designed client size in pixels, used when stored sizes are refused.
    const QRect design(0, 0, px(11625), py(7155));
    // Top and left both at or below -60 mean maximised; one of them above -60 gives a normal
    // window, even with top -60. Negative sizes are skipped, leaving the designed size: in the
    // last case the origin is px(3000),py(1500) and the client size is px(11625) by py(7155).
    const QList<Case> cases = {
        {"first start", {}, true, {}},
        {"both at -60", {"-60", "-60", "9000", "6000"}, true, {}},
        {"beyond -60", {"-120", "-90", "9000", "6000"}, true, {}},
        {"top -60 with left 0", {"-60", "0", "9000", "6000"}, false, QRect(0, py(-60), px(9000), py(6000))},
        {"normal window", {"1500", "3000", "9000", "6000"}, false, QRect(px(3000), py(1500), px(9000), py(6000))},
        {"refused sizes are skipped", {"1500", "3000", "-60", "-60"}, false, QRect(px(3000), py(1500), 0, 0)},
    };
    const QStringList keys = {"Me_Top", "Me_Left", "Me_Width", "Me_Height"};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        clearPlacement();
        // Stores only as many keys as the case lists, so "first start" stores nothing.
        for (int i = 0; i < c.stored.size(); ++i)
            zp::ui::saveSetting(QStringLiteral("Menu"), keys[i], c.stored[i]);
        // The frame of the first window, kept so the reopened window can be compared with it.
        QRect placed;
        {
            // Inside a block so the first Menu is destroyed before the second reads the settings
            // that its close wrote.
            Menu menu;
            menu.Load();
            EXPECT_EQ(menu.isMaximized(), c.maximised);
            placed = menu.frameGeometry();
            if (!c.maximised) {
                EXPECT_EQ(placed.topLeft(), c.frame.topLeft());
                // An empty expected size selects the designed size. That check uses the client
                // size, menu.size(), because the design is a client size, while the other cases
                // compare the outer frame.
                if (c.frame.size().isEmpty())
                    EXPECT_EQ(menu.size(), design.size());
                else
                    EXPECT_EQ(placed.size(), c.frame.size());
            }
            menu.close();
        }
        // Reopening from what the close stored gives the same state and place.
        Menu again;
        again.Load();
        EXPECT_EQ(again.isMaximized(), c.maximised);
        if (c.maximised) {
            // A maximised close must store top and left at or below -60, the values that make the
            // next start maximised again.
            EXPECT_LE(zp::ui::getSetting(QStringLiteral("Menu"), QStringLiteral("Me_Top"), QString()).toInt(), -60);
            EXPECT_LE(zp::ui::getSetting(QStringLiteral("Menu"), QStringLiteral("Me_Left"), QString()).toInt(), -60);
        } else {
            // A normal window must come back to exactly the frame the first one had.
            EXPECT_EQ(again.frameGeometry(), placed);
        }
        again.close();
    }
}

// Stores top and left at 0 so the main window starts as a normal window, then checks the picture's
// position at three sizes against a formula worked out in twips.
TEST_F(ShellStartup, BackgroundPictureKeepsItsOffsetAndStaysBehind) {
    zp::test::AppDatabase db;
    zp::ui::saveSetting(QStringLiteral("Menu"), QStringLiteral("Me_Top"), QStringLiteral("0"));
    zp::ui::saveSetting(QStringLiteral("Menu"), QStringLiteral("Me_Left"), QStringLiteral("0"));
    Menu menu;
    menu.Load();
    // Sizes both smaller and larger than the first, so the offset is checked as the window both
    // shrinks and grows.
    for (const QSize size : {QSize(900, 700), QSize(640, 480), QSize(1200, 900)}) {
        menu.resize(size);
        // Lets the resize be handled so the picture has been moved before its position is read.
        QCoreApplication::processEvents();
        ASSERT_TRUE(menu.imageWindow());
        const QRect outer = menu.frameGeometry();
        const QSize image = menu.imageWindow()->frameGeometry().size();
        // Half the height left around the picture, less 370 twips. For example, an outer height of
        // 10500 twips with a picture 7500 twips tall gives (10500 − 7500) / 2 − 370 = 1130 twips.
        // The result is then rounded and converted to pixels.
        const double top =
            (zp::ui::pixelsToTwipsY(outer.height()) - zp::ui::pixelsToTwipsY(image.height())) / 2.0 - 370;
        const double left = (zp::ui::pixelsToTwipsX(outer.width()) - zp::ui::pixelsToTwipsX(image.width())) / 2.0 - 90;
        // One pixel of tolerance absorbs the rounding of the conversions back and forth between
        // pixels and twips.
        EXPECT_NEAR(menu.imageWindow()->y(), py(int(std::lround(top))), 1);
        EXPECT_NEAR(menu.imageWindow()->x(), px(int(std::lround(left))), 1);
    }
    // Closed, it comes back at the next resize.
    menu.imageWindow()->close();
    // The close deletes the picture later; delivering DeferredDelete destroys it now, so
    // imageWindow() is expected to return nullptr.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(menu.imageWindow(), nullptr);
    // The next resize must recreate the picture and show it.
    menu.resize(800, 600);
    QCoreApplication::processEvents();
    ASSERT_TRUE(menu.imageWindow());
    EXPECT_TRUE(menu.imageWindow()->isVisible());

    // Opened over it, a working window stays in front even when the picture is activated.
    menu.findChild<QAction *>(QStringLiteral("ConfigProg"))->trigger();
    // Activating the picture would normally raise it; it must stay first in StackingOrder, which
    // Qt lists from bottom to top.
    menu.mdiArea()->setActiveSubWindow(menu.imageWindow());
    QCoreApplication::processEvents();
    const QList<QMdiSubWindow *> stacking = menu.mdiArea()->subWindowList(QMdiArea::StackingOrder);
    ASSERT_FALSE(stacking.isEmpty());
    EXPECT_EQ(stacking.first(), menu.imageWindow());
    menu.close();
}

// The background picture never covers a working window, also when another
// window opens after the file controller.
TEST_F(ShellStartup, PictureStaysBehindTheControllerWhenATableWindowOpens) {
    zp::test::AppDatabase db;
    // A registered factory for the table window makes its command usable. The fixed size keeps the
    // window small enough to move clear of the controller.
    menuhooks::registerWindow(QString::fromLatin1(menuhooks::kEntidadeBVX), []() -> QWidget * {
        auto *w = new QWidget;
        w->setObjectName(QStringLiteral("frmEntidadeBVX"));
        w->setFixedSize(200, 120);
        return w;
    });
    Menu menu;
    menu.Load();
    // A workspace large enough for the picture, the controller and the moved table window.
    menu.resize(1000, 760);
    QCoreApplication::processEvents();
    menu.findChild<QAction *>(QStringLiteral("mnuControlador"))->trigger();
    menu.findChild<QAction *>(QStringLiteral("mnuEntidadesBVX"))->trigger();
    // openWindow returns the content widget; its parent is the QMdiSubWindow whose stacking and
    // geometry are checked.
    auto *controller = qobject_cast<QMdiSubWindow *>(menu.openWindow(QStringLiteral("frmControlador"))->parentWidget());
    auto *table = qobject_cast<QMdiSubWindow *>(menu.openWindow(QStringLiteral("frmEntidadeBVX"))->parentWidget());
    ASSERT_TRUE(controller && table && menu.imageWindow());
    // The table window aside, so that only the picture could cover the controller.
    table->move(menu.mdiArea()->viewport()->width() - table->width(),
                menu.mdiArea()->viewport()->height() - table->height());
    // Several rounds, so that events posted while earlier ones were handled, such as repaints
    // after the move, are also handled before the grab.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();

    // The picture must still be lowest in the stacking order after the table window opened above
    // the controller.
    const QList<QMdiSubWindow *> stacking = menu.mdiArea()->subWindowList(QMdiArea::StackingOrder);
    ASSERT_FALSE(stacking.isEmpty());
    EXPECT_EQ(stacking.first(), menu.imageWindow());
    // The controller's client area as the MDI area shows it, against the
    // controller drawn alone (the caption bar's rounded corners let the
    // workspace show through and are left out).
    QWidget *client = controller->widget();
    // The controller's client area in viewport coordinates, so it can be grabbed from the viewport
    // and compared with the controller drawn alone.
    const QRect area(client->mapTo(menu.mdiArea()->viewport(), QPoint(0, 0)), client->size());
    // Preconditions that make the pixel comparison mean something: the picture overlaps the area
    // and the table window does not, so only the picture could change a pixel there.
    ASSERT_TRUE(area.intersects(menu.imageWindow()->geometry()));
    ASSERT_FALSE(area.intersects(table->geometry()));
    // Both grabs are converted to RGB32 so that pixel values compare equally whatever format each
    // grab produced.
    const QImage shown = menu.mdiArea()->viewport()->grab(area).toImage().convertToFormat(QImage::Format_RGB32);
    const QImage own = client->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shown.size(), own.size());
    // Counts differing pixels; any count above zero means something, in this setup only the
    // picture, was drawn over the controller.
    int differing = 0;
    for (int y = 0; y < own.height(); ++y)
        for (int x = 0; x < own.width(); ++x)
            differing += shown.pixel(x, y) != own.pixel(x, y);
    EXPECT_EQ(differing, 0);
    menu.close();
}

// Triggers each window command twice and checks that each window exists once. It then checks that
// a closed window can be opened again, and that the about box and the exit command work.
TEST_F(ShellStartup, MenuCommandsOpenEachWindowOnce) {
    zp::test::AppDatabase db;
    // Counts factory calls, so reuse of the open window can be told apart from a second window
    // being created.
    int made = 0;
    menuhooks::registerWindow(QString::fromLatin1(menuhooks::kEntidadeBVX), [&]() -> QWidget * {
        ++made;
        auto *w = new QWidget;
        w->setObjectName(QStringLiteral("frmEntidadeBVX"));
        w->setWindowTitle(QStringLiteral("Entidades"));
        return w;
    });
    Menu menu;
    menu.Load();
    auto action = [&](const char *name) { return menu.findChild<QAction *>(QString::fromLatin1(name)); };
    // Each action is looked up by object name; a missing one stops the test before any
    // dereference.
    for (const char *name : {"mnuEntidadesBVX", "mnuEquivalenciasClientesBVX", "mnuEquivalenciasFornecedoresBVX",
                             "mnuControlador", "ConfigProg", "Into", "SaidaPRG"})
        ASSERT_NE(action(name), nullptr) << name;
    EXPECT_EQ(action("mnuControlador")->shortcut(), QKeySequence(Qt::SHIFT | Qt::Key_F5));
    EXPECT_EQ(action("mnuEntidadesBVX")->text(), QStringLiteral("Entidades BVX Autorizadas"));
    // Windows that no library registered cannot be opened.
    EXPECT_TRUE(action("mnuEntidadesBVX")->isEnabled());
    // These two windows have no registered factory, so their commands are disabled.
    EXPECT_FALSE(action("mnuEquivalenciasClientesBVX")->isEnabled());
    EXPECT_FALSE(action("mnuEquivalenciasFornecedoresBVX")->isEnabled());

    // Counts subwindows whose content has the given object name; a subwindow without content
    // counts as zero.
    auto count = [&](const QString &name) {
        int n = 0;
        for (QMdiSubWindow *sub : menu.mdiArea()->subWindowList())
            n += sub->widget() && sub->widget()->objectName() == name;
        return n;
    };
    // The second trigger of each command must bring back the open window, not make another, so
    // made stays at 1.
    for (int i = 0; i < 2; ++i) {
        action("mnuEntidadesBVX")->trigger();
        action("ConfigProg")->trigger();
        action("mnuControlador")->trigger();
    }
    EXPECT_EQ(made, 1);
    EXPECT_EQ(count(QStringLiteral("frmEntidadeBVX")), 1);
    EXPECT_EQ(count(QStringLiteral("frmConfig")), 1);
    EXPECT_EQ(count(QStringLiteral("frmControlador")), 1);
    // The settings window opens at the top left corner of the workspace.
    EXPECT_EQ(qobject_cast<QMdiSubWindow *>(menu.openWindow(QStringLiteral("frmConfig"))->parentWidget())->pos(),
              QPoint(0, 0));

    // A window closed by its own button is gone; the command opens a new one.
    menu.openWindow(QStringLiteral("frmEntidadeBVX"))->close();
    // Handles the close, then destroys the closed subwindow so the count below sees it gone.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(count(QStringLiteral("frmEntidadeBVX")), 0);
    action("mnuEntidadesBVX")->trigger();
    // The command after the close calls the factory again, giving two creations in all.
    EXPECT_EQ(made, 2);
    EXPECT_EQ(count(QStringLiteral("frmEntidadeBVX")), 1);

    // "Info..." opens the about box modally.
    DialogScript script;
    QString caption;
    // The script answers the about box at once with Accepted and keeps its caption, so the modal
    // box does not wait for input.
    script.onDialog([&](QDialog &d) {
        caption = d.windowTitle();
        return int(QDialog::Accepted);
    });
    action("Into")->trigger();
    EXPECT_EQ(caption, QStringLiteral("Informações ZPontivo"));

    // "Fechar Programa" closes the main window.
    action("SaidaPRG")->trigger();
    // The exit command hides the main window.
    EXPECT_FALSE(menu.isVisible());
}

// Opens the settings window and checks that its caption bar menu carries Portuguese texts. It then
// clicks the close box at the place the style draws it and checks that the window is gone.
TEST_F(ShellStartup, WorkingWindowsHaveACaptionBarMenuAndCloseFromTheirCloseBox) {
    zp::test::AppDatabase db;
    Menu menu;
    menu.Load();
    menu.findChild<QAction *>(QStringLiteral("ConfigProg"))->trigger();
    auto *sub = qobject_cast<QMdiSubWindow *>(menu.openWindow(QStringLiteral("frmConfig"))->parentWidget());
    ASSERT_NE(sub, nullptr);
    // Lets pending events run before the caption bar is examined.
    QCoreApplication::processEvents();

    // Its caption bar's menu speaks the program's language.
    ASSERT_NE(sub->systemMenu(), nullptr);
    // Collects the menu texts without separators, so the texts can be joined into the failure
    // message.
    QStringList texts;
    for (QAction *action : sub->systemMenu()->actions())
        if (!action->isSeparator())
            texts << action->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("&Fechar"))) << texts.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("&Mover"))) << texts.join(QLatin1Char('|')).toStdString();
    // The English text must be absent, which shows the entries were replaced, not added to.
    EXPECT_FALSE(texts.contains(QStringLiteral("&Close")));

    // The close box where the window's style puts it on its caption bar.
    QStyleOptionTitleBar option;
    // The option is filled from the subwindow's own flags, state, title and icon, with a rect
    // covering the title bar at the top. This way the style computes the close box where the
    // subwindow paints it.
    option.initFrom(sub);
    option.titleBarFlags = sub->windowFlags();
    option.titleBarState = int(sub->windowState());
    option.subControls = QStyle::SC_All;
    option.text = sub->windowTitle();
    option.icon = sub->windowIcon();
    option.rect = QRect(0, 0, sub->width(), sub->style()->pixelMetric(QStyle::PM_TitleBarHeight, &option, sub));
    const QRect closeBox =
        sub->style()->subControlRect(QStyle::CC_TitleBar, &option, QStyle::SC_TitleBarCloseButton, sub);
    // An empty rectangle would mean the style draws no close button, and the click below would
    // land nowhere useful.
    ASSERT_FALSE(closeBox.isEmpty());
    // The caption bar acts on the control that the pointer came over first.
    QMouseEvent over(QEvent::MouseMove, closeBox.center(), sub->mapToGlobal(closeBox.center()), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    // A move over the close box first, since the caption bar acts on the control the pointer came
    // over first; a click alone could hit nothing.
    QApplication::sendEvent(sub, &over);
    QTest::mouseClick(sub, Qt::LeftButton, {}, closeBox.center());
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The close box removed the window, so no open window has that name.
    EXPECT_EQ(menu.openWindow(QStringLiteral("frmConfig")), nullptr);
    menu.close();
}

// Uses the default database path, which must not exist yet, and starts with no stored pass phrase.
// Both are preconditions, so the demonstration's effects can be seen in full.
TEST_F(ShellStartup, NewEmbeddedDatabaseGetsTheDemonstrationOnce) {
    // The default database, as scripts/run opens it (the tests' data folder is private).
    ASSERT_TRUE(QDir().mkpath(zp::shell::demo::dataFolder()));
    const QString server = QStringLiteral("sqlite:") + zp::shell::demo::defaultDatabase();
    ASSERT_FALSE(QFileInfo::exists(zp::shell::demo::defaultDatabase()));
    ServerGuard guard(server);
    const QString demoFolder = zp::shell::demo::dataFolder() + QStringLiteral("/demo");
    ASSERT_TRUE(zp::storedMessagePassPhrase().isEmpty());

    // Records the server the login used before the file exists; the connection that follows
    // creates the file.
    zp::shell::demo::noteLoginServer(server);
    // The login's test connection creates the file.
    zp::db::Connection created;
    ASSERT_TRUE(zp::Gerex::Abre_Connexao(created, QStringLiteral("Brelvix"), 10, 10, true));
    created.close();
    // A new default database noted through the login leaves the demonstration pending until the
    // next start.
    EXPECT_TRUE(zp::shell::demo::pending());
    {
        DialogScript script;
        Menu menu;
        menu.Load();
        EXPECT_EQ(script.shown().size(), 0u);
        // The controller starts because the seeding writes ArranqueAutomatico 'S', as checked
        // below.
        EXPECT_NE(menu.openWindow(QStringLiteral("frmControlador")), nullptr);
        menu.close();
    }
    // Load carried out the pending demonstration and cleared the flag, and stored a valid pass
    // phrase.
    EXPECT_FALSE(zp::shell::demo::pending());
    EXPECT_TRUE(zp::isValidMessagePassPhrase(zp::storedMessagePassPhrase()));
    // One client and three unprocessed received files with content; one active client equivalence
    // points at the clientes folder under demo; the order file lies under fornecedores.
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from ClientesBVX")).toInt(), 1);
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from FicheirosRecebe where Processada = 'N' "
                                    "and length(Conteudo) > 0"))
                  .toInt(),
              3);
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from EquivalenciasClientes where Activo = 'S'")).toInt(), 1);
    EXPECT_EQ(scalar(QStringLiteral("select Directorio from EquivalenciasClientes where Activo = 'S'")).toString(),
              demoFolder + QStringLiteral("/clientes/"));
    EXPECT_EQ(scalar(QStringLiteral("select ArranqueAutomatico from ParamGeral")).toString(), QStringLiteral("S"));
    EXPECT_TRUE(QFileInfo::exists(demoFolder + QStringLiteral("/fornecedores/PEDIDO0001.TXT")));

    // The next start on the same database seeds nothing more.
    {
        DialogScript script;
        Menu menu;
        menu.Load();
        menu.close();
    }
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from ClientesBVX")).toInt(), 1);
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from FicheirosRecebe")).toInt(), 3);

    // Clears the stored phrase and removes the demo folder and the default database, together with
    // the -wal and -shm files that SQLite keeps beside it.
    zp::setMessagePassPhrase(QString());
    QDir(demoFolder).removeRecursively();
    for (const char *suffix : {"", "-wal", "-shm"})
        QFile::remove(zp::shell::demo::defaultDatabase() + QLatin1String(suffix));
}

// Any other new embedded database gets the network's tables and nothing else:
// no demonstration rows, no folders or order files in the data folder.
TEST_F(ShellStartup, OtherNewEmbeddedDatabaseGetsNoDemonstration) {
    // Two new files in a temporary folder: noting either as the login server must not leave the
    // demonstration pending.
    zp::test::TempFolder folder;
    const QString demoFolder = zp::shell::demo::dataFolder() + QStringLiteral("/demo");
    for (const QString &name : {QStringLiteral("brelvix.db"), QStringLiteral("outra.db")}) {
        SCOPED_TRACE(name.toStdString());
        const QString server = QStringLiteral("sqlite:") + folder.file(name);
        ServerGuard guard(server);
        zp::shell::demo::noteLoginServer(server);
        EXPECT_FALSE(zp::shell::demo::pending());
        DialogScript script;
        Menu menu;
        menu.Load();
        // No seeding means no ParamGeral row, so the controller does not start.
        EXPECT_EQ(menu.openWindow(QStringLiteral("frmControlador")), nullptr);
        menu.close();
        EXPECT_TRUE(tableExists(QStringLiteral("ClientesBVX")));
        EXPECT_TRUE(tableExists(QStringLiteral("FicheirosRecebe")));
        EXPECT_EQ(scalar(QStringLiteral("select count(*) from ClientesBVX")).toInt(), 0);
        EXPECT_EQ(scalar(QStringLiteral("select count(*) from FicheirosRecebe")).toInt(), 0);
        EXPECT_FALSE(QFileInfo::exists(demoFolder));
    }
    // No demonstration ran, so no pass phrase was stored.
    EXPECT_TRUE(zp::storedMessagePassPhrase().isEmpty());
}

TEST_F(ShellStartup, DemonstrationKeepsAPassPhraseInForce) {
    zp::test::AppDatabase db; // sets its own phrase through the environment
    zp::test::TempFolder folder;
    std::unique_ptr<zp::db::Connection> conn = db.open();
    // Seeding called directly with a given folder puts the demo files under it and returns true,
    // while the stored phrase stays empty.
    ASSERT_TRUE(zp::shell::demo::seed(*conn, folder.path()));
    EXPECT_TRUE(zp::storedMessagePassPhrase().isEmpty());
    EXPECT_TRUE(QFileInfo::exists(folder.file(QStringLiteral("demo/fornecedores/PEDIDO0001.TXT"))));
    EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from FicheirosRecebe")).toInt(), 3);
}

// The demonstration's order file goes into a folder the user may share: a
// link planted there is refused and the file it points to stays as it was.
TEST_F(ShellStartup, DemonstrationOrderFileNeverFollowsAPlantedLink) {
    zp::test::AppDatabase db;
    zp::test::TempFolder folder;
    const QString suppliers = folder.file(QStringLiteral("demo/fornecedores"));
    ASSERT_TRUE(QDir().mkpath(suppliers));
    // A world-writable folder with the sticky bit set, as a shared folder might be.
    ASSERT_EQ(::chmod(QFile::encodeName(suppliers).constData(), 01777), 0);
    folder.write(QStringLiteral("settings.ini"), "valor do utilizador");
    const QString link = suppliers + QStringLiteral("/PEDIDO0001.TXT");
    // The link takes the order file's name and points at a file whose content is checked
    // afterwards.
    ASSERT_EQ(::symlink(QFile::encodeName(folder.file(QStringLiteral("settings.ini"))).constData(),
                        QFile::encodeName(link).constData()),
              0);
    std::unique_ptr<zp::db::Connection> conn = db.open();
    // The seeding must fail rather than write through the link; the linked file keeps its text,
    // and the link itself is left in place.
    EXPECT_FALSE(zp::shell::demo::seed(*conn, folder.path()));
    EXPECT_EQ(folder.read(QStringLiteral("settings.ini")), QByteArray("valor do utilizador"));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
}

} // namespace

namespace {

// With one second between sends and automatic start on, one timer tick runs a whole controller
// cycle inside the call.
TEST_F(ShellStartup, ClosingDuringAControllerCycleWaitsForItsEnd) {
    zp::test::AppDatabase db;
    db.exec(QStringLiteral("insert into ParamGeral (TempoEnvio, ArranqueAutomatico) values (1, 'S')"));
    Menu menu;
    menu.Load();
    auto *controller = qobject_cast<zp::frmControlador *>(menu.openWindow(QStringLiteral("frmControlador")));
    ASSERT_NE(controller, nullptr);

    // The close arrives while the cycle lets window messages run.
    bool askedDuringCycle = false;
    bool visibleAfterAsking = false;
    // A zero-delay timer fires the first time the cycle lets events run. It records that the
    // controller was busy, asks the main window to close, and records whether the window is still
    // shown.
    QTimer::singleShot(0, &menu, [&] {
        askedDuringCycle = controller->busy();
        menu.close();
        visibleAfterAsking = menu.isVisible();
    });
    controller->tmrTempoEnvio_Timer(); // one second left: this tick runs a cycle
    EXPECT_TRUE(askedDuringCycle);
    EXPECT_TRUE(visibleAfterAsking);
    // One check was counted, so the cycle ran to its end despite the close request.
    EXPECT_EQ(controller->verificacoes(), 1);
    // After the cycle, the deferred close takes effect: the window is hidden and its placement is
    // stored.
    QCoreApplication::processEvents();
    EXPECT_FALSE(menu.isVisible());
    EXPECT_NE(stored(QStringLiteral("Menu"), QStringLiteral("Me_Top")), QStringLiteral("<none>"));
}

TEST_F(ShellStartup, ClosingDuringAControllerCleanUpEndsItAtItsNextSlice) {
    // Marked staged rows over many slices of the clean-up; once the first
    // slices went, the program is asked to end as a termination signal asks
    // it (every top-level window closed), or by the main window's close box.
    // No further slice is deleted, and the program closes after the cycle.
    struct Case {
        const char *what;
        std::function<void(Menu &)> close;
    };
    // The two ways a close can arrive: all top-level windows closed, as for a termination signal,
    // and the main window's own close.
    const Case cases[] = {
        {"termination signal", [](Menu &) { QApplication::closeAllWindows(); }},
        {"close box", [](Menu &menu) { menu.close(); }},
    };
    // Twelve slices of staged rows, so the clean-up runs long enough for the close to land in the
    // middle of it.
    constexpr int kSlices = 12;
    const int slice = zp::ControllerCycle::kCleanSlice;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        zp::test::AppDatabase db;
        db.exec(QStringLiteral("insert into ParamGeral (TempoEnvio, ArranqueAutomatico) values (1, 'S')"));
        {
            std::unique_ptr<zp::db::Connection> conn = db.open();
            // All rows are inserted in one transaction and committed together before the Menu
            // opens.
            zp::db::Transaction tx(*conn);
            for (int id = 1; id <= kSlices * slice; ++id)
                conn->execute(QStringLiteral("insert into Encomendas_Fornecedores (NumRegisto, Processada, Emissor, "
                                             "Receptor, Numero) values (?, 'S', '0012', '0077', '1')"),
                              {id});
            tx.commit();
        }
        const QString marked = QStringLiteral("select count(*) from Encomendas_Fornecedores");
        Menu menu;
        menu.Load();
        auto *controller = qobject_cast<zp::frmControlador *>(menu.openWindow(QStringLiteral("frmControlador")));
        ASSERT_NE(controller, nullptr);

        // A separate connection watches how many rows remain while the controller deletes them.
        std::unique_ptr<zp::db::Connection> watcher = db.open();
        int leftWhenAsked = -1;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &menu, [&] {
            const int left = watcher->scalar(marked).toInt();
            // Waits until at least two slices are gone, that is, at most (12 − 2) × slice rows
            // left, while the controller is busy; only then does it stop polling and ask for the
            // close.
            if (left > (kSlices - 2) * slice || !controller->busy())
                return;
            poll.stop();
            leftWhenAsked = left;
            c.close(menu);
        });
        // An interval of 0 fires whenever the cycle lets events run.
        poll.start(0);
        controller->tmrTempoEnvio_Timer(); // one second left: this tick runs a cycle
        // Stops the poll after the tick, in case the close was never asked.
        poll.stop();
        // If the close was never asked, leftWhenAsked stays at −1; in that case the checks below
        // would prove nothing, so the test stops.
        ASSERT_GT(leftWhenAsked, 0) << "the clean-up ended before the close was asked";
        const int left = watcher->scalar(marked).toInt();
        // At most one more slice, the one under way, may be deleted after the request, and rows
        // must remain, so the clean-up stopped early.
        EXPECT_GE(left, leftWhenAsked - slice);
        EXPECT_GT(left, 0);
        EXPECT_EQ(controller->verificacoes(), 1);
        QCoreApplication::processEvents();
        EXPECT_FALSE(menu.isVisible());
    }
}

} // namespace

namespace {

// The menu bar from the keyboard: Alt alone and F10 highlight the first title
// without opening it, the arrows move, Enter opens, Esc leaves for the window.
TEST_F(ShellStartup, MenuBarIsReachedFromTheKeyboard) {
    // Alt alone and F10 must each highlight the first title with no menu open; Right moves the
    // highlight, and Escape leaves the bar and returns focus to the widget that had it.
    zp::test::AppDatabase db;
    Menu menu;
    menu.Load();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    QMenuBar *bar = menu.menuBar();
    const QList<QAction *> titles = bar->actions();
    // The test needs at least two titles, for the first one and the one to its right.
    ASSERT_GE(titles.size(), 3);
    for (const char *how : {"Alt", "F10"}) {
        SCOPED_TRACE(how);
        menu.activateWindow();
        menu.setFocus();
        // The focus before entering the bar, which Escape must give back.
        QWidget *before = QApplication::focusWidget();
        if (std::string_view(how) == "Alt") {
            // Alt pressed and released with no other key in between is what selects the bar.
            QTest::keyPress(&menu, Qt::Key_Alt, Qt::AltModifier);
            QTest::keyRelease(&menu, Qt::Key_Alt, Qt::NoModifier);
        } else {
            // F10 goes to the focused widget, or to the main window when nothing has focus.
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &menu, Qt::Key_F10);
        }
        EXPECT_EQ(bar->activeAction(), titles[0]);
        EXPECT_EQ(QApplication::focusWidget(), bar);
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
        QTest::keyClick(bar, Qt::Key_Right);
        EXPECT_EQ(bar->activeAction(), titles[1]);
        QTest::keyClick(bar, Qt::Key_Escape);
        EXPECT_EQ(bar->activeAction(), nullptr);
        EXPECT_EQ(QApplication::focusWidget(), before);
    }
    // Enter opens the highlighted menu; Esc closes it, Esc again leaves the bar.
    QTest::keyPress(&menu, Qt::Key_Alt, Qt::AltModifier);
    QTest::keyRelease(&menu, Qt::Key_Alt, Qt::NoModifier);
    QTest::keyClick(bar, Qt::Key_Return);
    QWidget *popup = QApplication::activePopupWidget();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup, titles[0]->menu());
    QTest::keyClick(popup, Qt::Key_Escape);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    QTest::keyClick(bar, Qt::Key_Escape);
    EXPECT_EQ(bar->activeAction(), nullptr);
    menu.close();
}

// The title the keyboard stands on is drawn highlighted, its menu still
// closed; the bar left, no title is.
TEST_F(ShellStartup, MenuBarDrawsTheKeyboardTitleHighlighted) {
    // Grabs each title's rectangle and measures how much of it is in the palette's active
    // highlight colour, before F10, after F10, after Right and after Escape.
    zp::test::AppDatabase db;
    Menu menu;
    menu.Load();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    QMenuBar *bar = menu.menuBar();
    const QList<QAction *> titles = bar->actions();
    ASSERT_GE(titles.size(), 2);
    // The highlight colour that a highlighted title is expected to be drawn in.
    const QRgb highlight = bar->palette().color(QPalette::Active, QPalette::Highlight).rgb();
    // The share of the title's pixels in the highlight colour.
    auto highlighted = [&](QAction *title) {
        const QRect where = bar->actionGeometry(title);
        const QImage image = bar->grab(where).toImage().convertToFormat(QImage::Format_RGB32);
        qsizetype count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                count += image.pixel(x, y) == highlight ? 1 : 0;
        // The divisor is at least 1, so an empty rectangle gives 0 instead of dividing by zero.
        return double(count) / std::max<qsizetype>(1, qsizetype(image.width()) * image.height());
    };
    menu.activateWindow();
    menu.setFocus();
    // Below 5% counts as not highlighted and above 50% as highlighted, leaving room for text and
    // edges drawn in other colours.
    EXPECT_LT(highlighted(titles[0]), 0.05);
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &menu, Qt::Key_F10);
    ASSERT_EQ(bar->activeAction(), titles[0]);
    ASSERT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_GT(highlighted(titles[0]), 0.5);
    EXPECT_LT(highlighted(titles[1]), 0.05);
    QTest::keyClick(bar, Qt::Key_Right);
    EXPECT_LT(highlighted(titles[0]), 0.05);
    EXPECT_GT(highlighted(titles[1]), 0.5);
    QTest::keyClick(bar, Qt::Key_Escape);
    EXPECT_LT(highlighted(titles[1]), 0.05);
    menu.close();
}

} // namespace
