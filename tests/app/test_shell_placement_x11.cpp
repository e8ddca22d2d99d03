// The main window's placement on a real X server with a window manager: ten
// closes and starts leave its outer rectangle where it was; and a minimised
// about box comes back with the window under it. The offscreen platform draws
// no frame and minimises nothing, so the tests start Xvfb and openbox
// themselves and run in a child run of this test program on the xcb platform.

#include "app/appfixture.h"
#include "app/shell/Menu.h"
#include "app/shell/frmAbout.h"
#include "app/shell/menuhooks.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/settings.h"
#include "platform/ui/twips.h"
#include "support/x11display.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPushButton>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>
#include <memory>

namespace x11 = zp::test::x11;

namespace {

std::string text(const QRect &r) {
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
}

void runRounds() {
    zp::test::AppDatabase db;
    zp::ui::DialogScript script;
    zp::menuhooks::clear();
    QGuiApplication::setQuitOnLastWindowClosed(false);
    const QStringList keys = {"Me_Top", "Me_Left", "Me_Width", "Me_Height"};
    const QStringList stored = {"1500", "3000", "9000", "6000"};
    for (int i = 0; i < keys.size(); ++i)
        zp::ui::saveSetting(QStringLiteral("Menu"), keys[i], stored[i]);
    const QRect designed(zp::ui::twipsToPixelsX(3000), zp::ui::twipsToPixelsY(1500), zp::ui::twipsToPixelsX(9000),
                         zp::ui::twipsToPixelsY(6000));

    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        auto menu = std::make_unique<zp::Menu>();
        menu->Load();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(menu.get()));
        const QRect outer = x11::settledFrame(*menu);
        EXPECT_FALSE(menu->isMaximized());
        EXPECT_NE(text(outer), text(menu->geometry())) << "no frame: no window manager?";
        EXPECT_EQ(text(outer), text(designed));
        menu->close();
        menu.reset();
        QCoreApplication::processEvents();
        for (int i = 0; i < keys.size(); ++i)
            EXPECT_EQ(zp::ui::getSetting(QStringLiteral("Menu"), keys[i], QString()).toStdString(),
                      stored[i].toStdString())
                << keys[i].toStdString();
    }
    EXPECT_EQ(script.shown().size(), 0u);
}

TEST(ShellPlacementX11, TenRestartsKeepTheOuterRectangle) {
    if (x11::inChild())
        runRounds();
    else
        x11::runInChild(QStringLiteral("ShellPlacementX11.TenRestartsKeepTheOuterRectangle"));
}

// The modal about box over a main window: a request to minimise it (from the
// window manager's menu, a key or a task bar; openbox grants it to any window
// and takes the window under a dialog along) leaves neither the box nor the
// program hidden: the box comes back at once, with the window under it.
TEST(ShellAboutX11, MinimisingTheAboutBoxHidesNeitherItNorTheProgram) {
    if (!x11::inChild()) {
        x11::runInChild(QStringLiteral("ShellAboutX11.MinimisingTheAboutBoxHidesNeitherItNorTheProgram"));
        return;
    }
    QWidget main;
    main.setWindowTitle(QStringLiteral("Pontivo"));
    main.resize(640, 480);
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    x11::settledFrame(main);
    const auto hidden = [](const QWidget &w) {
        return x11::windowProperty(w, "_NET_WM_STATE").contains(QLatin1String("_NET_WM_STATE_HIDDEN"));
    };
    zp::ui::DialogScript script;
    bool shownAgain = false, boxShown = false;
    script.onDialog([&](QDialog &d) {
        d.setWindowModality(Qt::ApplicationModal); // as exec() shows it
        d.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&d));
        EXPECT_NE(text(x11::settledFrame(d)), text(d.geometry())) << "no frame: no window manager?";
        d.windowHandle()->showMinimized();
        // Whether or not the window manager shows the minimised state first,
        // both windows are shown again, and stay so.
        x11::waitUntil([&] { return hidden(d); }, 1000);
        shownAgain = x11::waitUntil([&] { return !hidden(d) && !hidden(main); }, 5000);
        QTest::qWait(300);
        shownAgain = shownAgain && !hidden(d) && !hidden(main);
        boxShown = d.isVisible() && !d.isMinimized();
        d.findChild<QPushButton *>(QStringLiteral("cmdOK"))->click();
        return d.result();
    });
    zp::frmAbout::showModal(&main);
    EXPECT_EQ(script.count(zp::ui::ShownBox::Dialog), 1);
    EXPECT_TRUE(shownAgain);
    EXPECT_TRUE(boxShown);
    EXPECT_FALSE(main.isMinimized());
}

} // namespace
