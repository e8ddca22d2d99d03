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

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QTest>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

constexpr const char *kChild = "ZP_PLACEMENT_CHILD";

bool waitUntil(const std::function<bool()> &condition, int milliseconds) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > milliseconds)
            return false;
        QTest::qWait(20);
    }
    return true;
}

// The window's outer rectangle once the window manager has framed it and it
// has stopped moving.
QRect settledFrame(QWidget &window) {
    waitUntil([&] { return window.frameGeometry() != window.geometry(); }, 3000);
    QRect last = window.frameGeometry();
    QElapsedTimer still;
    still.start();
    QElapsedTimer clock;
    clock.start();
    while (still.elapsed() < 300 && clock.elapsed() < 5000) {
        QTest::qWait(25);
        if (window.frameGeometry() != last) {
            last = window.frameGeometry();
            still.restart();
        }
    }
    return last;
}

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
        const QRect outer = settledFrame(*menu);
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

// A display number no X server uses.
int freeDisplay() {
    for (int n = 91; n < 140; ++n)
        if (!QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)) &&
            !QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
            return n;
    return -1;
}

// Ends a process this test started.
void stop(QProcess &process) {
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

TEST(ShellPlacementX11, TenRestartsKeepTheOuterRectangle) {
    if (qEnvironmentVariableIsSet(kChild)) {
        runRounds();
        return;
    }
    const int display = freeDisplay();
    ASSERT_GT(display, 0);
    const QString name = QStringLiteral(":%1").arg(display);

    QProcess xvfb;
    xvfb.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    xvfb.start(QStringLiteral("Xvfb"),
               {name, QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("1280x1024x24"),
                QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    ASSERT_TRUE(xvfb.waitForStarted(10000)) << "Xvfb (Debian package xvfb) is needed";
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(display)); }, 10000));

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), name);
    QProcess wm;
    wm.setProcessEnvironment(environment);
    wm.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    if (!wm.waitForStarted(10000)) {
        stop(xvfb);
        FAIL() << "openbox (Debian package openbox) is needed";
    }
    QThread::msleep(1000); // openbox takes the screen

    QProcess child;
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QString::fromLatin1(kChild), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=ShellPlacementX11.TenRestartsKeepTheOuterRectangle")});
    const bool finished = child.waitForStarted(10000) && child.waitForFinished(180000);
    const QByteArray output = child.readAll();
    stop(child);
    stop(wm);
    stop(xvfb);
    ASSERT_TRUE(finished) << output.toStdString();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
}

} // namespace
