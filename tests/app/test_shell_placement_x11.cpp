// The main window's placement on a real X server with a window manager: ten
// closes and starts leave its outer rectangle where it was. The offscreen
// platform draws no frame, so the test starts Xvfb and openbox itself and runs
// the rounds in a child run of this test program on the xcb platform.

#include "app/appfixture.h"
#include "app/shell/Menu.h"
#include "app/shell/menuhooks.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/settings.h"
#include "platform/ui/twips.h"
#include "support/x11display.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTest>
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

} // namespace
