#pragma once
// Runs one test of this program again in a child process on a real X server
// (Xvfb) with a window manager (openbox), for what the offscreen platform
// cannot show: window frames and the window manager's own choices.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTest>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>

namespace zp::test::x11 {

inline constexpr const char *kChildVariable = "ZP_X11_CHILD";

// True inside the child run.
inline bool inChild() { return qEnvironmentVariableIsSet(kChildVariable); }

inline bool waitUntil(const std::function<bool()> &condition, int milliseconds) {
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
// has stopped moving. A loaded machine (the suite runs in parallel) can keep
// the window manager from framing it for some seconds.
inline QRect settledFrame(QWidget &window) {
    waitUntil([&] { return window.frameGeometry() != window.geometry(); }, 15000);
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

// A property of a window as xprop prints it (_NET_WM_ALLOWED_ACTIONS: the
// actions the window manager allows; _NET_WM_WINDOW_TYPE: the window's type).
inline QString windowProperty(const QWidget &window, const char *property) {
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"),
                {QStringLiteral("-id"), QString::number(window.winId()), QString::fromLatin1(property)});
    if (!xprop.waitForFinished(10000))
        return QString();
    return QString::fromLocal8Bit(xprop.readAllStandardOutput());
}

inline void stop(QProcess &process) {
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

// Starts Xvfb and openbox on a free display and runs this program with
// --gtest_filter=filter there on the xcb platform; the child's failures fail
// the calling test.
inline void runInChild(const QString &filter) {
    // Xvfb takes a free display number itself and writes it once it
    // answers, so two test programs starting at once never share one.
    QProcess xvfb;
    xvfb.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    xvfb.start(QStringLiteral("Xvfb"),
               {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    ASSERT_TRUE(xvfb.waitForStarted(10000)) << "Xvfb (Debian package xvfb) is needed";
    QByteArray said;
    waitUntil(
        [&] {
            xvfb.waitForReadyRead(100);
            said += xvfb.readAllStandardOutput();
            return said.contains('\n') || xvfb.state() == QProcess::NotRunning;
        },
        10000);
    bool numbered = false;
    const int display = said.trimmed().toInt(&numbered);
    if (!numbered || xvfb.state() != QProcess::Running) {
        stop(xvfb);
        FAIL() << "no display for Xvfb";
    }
    const QString name = QStringLiteral(":%1").arg(display);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), name);
    QProcess wm;
    wm.setProcessEnvironment(environment);
    wm.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    if (!wm.waitForStarted(10000)) {
        stop(xvfb);
        FAIL() << "openbox (Debian package openbox) is needed";
    }
    // openbox has taken the screen once it names itself on the root window.
    const bool managed = waitUntil(
        [&] {
            QProcess xprop;
            xprop.setProcessEnvironment(environment);
            xprop.start(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
            return xprop.waitForFinished(5000) && xprop.readAllStandardOutput().contains("window id");
        },
        30000);
    if (!managed) {
        stop(wm);
        stop(xvfb);
        FAIL() << "openbox did not take the screen";
    }

    QProcess child;
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QString::fromLatin1(kChildVariable), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + filter});
    const bool finished = child.waitForStarted(10000) && child.waitForFinished(180000);
    const QByteArray output = child.readAll();
    stop(child);
    stop(wm);
    stop(xvfb);
    ASSERT_TRUE(finished) << output.toStdString();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
}

} // namespace zp::test::x11
