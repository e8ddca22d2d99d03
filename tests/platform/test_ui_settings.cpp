// Per-user settings store, twips conversion and the wait-cursor guard.

#include "platform/ui/settings.h"
#include "platform/ui/twips.h"
#include "platform/ui/waitcursor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <gtest/gtest.h>
#include <stdexcept>
#include <thread>

using namespace zp::ui;

namespace {

// Each test starts and ends with no settings file: SetUp and TearDown both delete the INI file for
// app.
class SettingsStore : public ::testing::Test {
protected:
    void SetUp() override { QFile::remove(settingsFilePath(app)); }
    void TearDown() override { QFile::remove(settingsFilePath(app)); }
    const QString app = QStringLiteral("zp_test_app");
};

TEST_F(SettingsStore, ValuesRoundTripAsText) {
    // The values carry separators, surrounding spaces, an @Variant( prefix, non-ASCII letters and
    // an empty string; each must read back unchanged, so the store may not trim, split or
    // reinterpret text.
    const QString values[] = {QStringLiteral("srv\\inst,1433"), QStringLiteral("  spaced ; a=b  "),
                              QStringLiteral("@Variant(x)"), QStringLiteral("Ligação ção"), QString()};
    int i = 0;
    for (const QString &v : values) {
        const QString key = QStringLiteral("K%1").arg(i++);
        ASSERT_TRUE(saveSetting(app, QStringLiteral("frmLogin"), key, v));
        // The default "dflt" shows that a stored empty string differs from a missing key: K4 must
        // read back empty.
        EXPECT_EQ(getSetting(app, QStringLiteral("frmLogin"), key, QStringLiteral("dflt")), v) << key.toStdString();
    }
}

TEST_F(SettingsStore, MissingGivesDefaultAndNamesIgnoreCase) {
    EXPECT_EQ(getSetting(app, QStringLiteral("Menu"), QStringLiteral("Me_Top"), QStringLiteral("-1")), "-1");
    saveSetting(app, QStringLiteral("Menu"), QStringLiteral("Me_Top"), QStringLiteral("120"));
    // Section and key match without regard to case, so MENU/me_top finds the entry written as
    // Menu/Me_Top.
    EXPECT_EQ(getSetting(app, QStringLiteral("MENU"), QStringLiteral("me_top"), QString()), "120");
    // Writing under another spelling replaces the stored entry.
    saveSetting(app, QStringLiteral("menu"), QStringLiteral("ME_TOP"), QStringLiteral("240"));
    EXPECT_EQ(getSetting(app, QStringLiteral("Menu"), QStringLiteral("Me_Top"), QString()), "240");
    // One key remains after both spellings, and it keeps the spelling of its first write.
    EXPECT_EQ(settingKeys(app, QStringLiteral("Menu")), QStringList{QStringLiteral("Me_Top")});
    EXPECT_EQ(getSetting(app, QStringLiteral("Menu"), QStringLiteral("Me_Left"), QStringLiteral("d")), "d");
}

TEST_F(SettingsStore, FileIsPrivateAndUnderTheUsersConfiguration) {
    saveSetting(app, QStringLiteral("S"), QStringLiteral("K"), QStringLiteral("v"));
    const QString path = settingsFilePath(app);
    EXPECT_TRUE(path.startsWith(qEnvironmentVariable("XDG_CONFIG_HOME"))) << path.toStdString();
    EXPECT_TRUE(path.endsWith(app + QStringLiteral(".ini")));
    // All group and other read and write bits must be clear, leaving the file to its owner.
    EXPECT_EQ(QFile::permissions(path) &
                  (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup | QFileDevice::WriteOther),
              QFileDevice::Permissions());
}

TEST_F(SettingsStore, ApplicationNameCannotLeaveTheFolder) {
    const QString folder = QFileInfo(settingsFilePath(app)).absolutePath();
    for (const QString &bad : {QStringLiteral("../../evil"), QStringLiteral(".."), QStringLiteral("a/b\\c")})
        EXPECT_EQ(QFileInfo(settingsFilePath(bad)).absolutePath(), folder) << bad.toStdString();
}

TEST_F(SettingsStore, DeleteKeyOrSection) {
    saveSetting(app, QStringLiteral("A"), QStringLiteral("x"), QStringLiteral("1"));
    saveSetting(app, QStringLiteral("A"), QStringLiteral("y"), QStringLiteral("2"));
    saveSetting(app, QStringLiteral("B"), QStringLiteral("z"), QStringLiteral("3"));
    // A key-level delete matches a and X case-insensitively and removes only that entry; a key
    // given empty or omitted removes the section, leaving B intact.
    deleteSetting(app, QStringLiteral("a"), QStringLiteral("X"));
    EXPECT_EQ(getSetting(app, QStringLiteral("A"), QStringLiteral("x"), QStringLiteral("gone")), "gone");
    EXPECT_EQ(getSetting(app, QStringLiteral("A"), QStringLiteral("y"), QString()), "2");
    deleteSetting(app, QStringLiteral("A"));
    EXPECT_EQ(getSetting(app, QStringLiteral("A"), QStringLiteral("y"), QStringLiteral("gone")), "gone");
    EXPECT_EQ(getSetting(app, QStringLiteral("B"), QStringLiteral("z"), QString()), "3");
}

TEST(SettingsApp, RunningProgramUsesTheExecutablesName) {
    // The overloads without an application argument use appName(), the executable's name; this
    // test has no fixture, so it removes the file itself.
    EXPECT_EQ(appName(), QStringLiteral("platform_tests"));
    ASSERT_TRUE(
        saveSetting(appName(), QStringLiteral("frmControlador"), QStringLiteral("Me_Left"), QStringLiteral("15")));
    EXPECT_TRUE(QFile::exists(settingsFilePath(QStringLiteral("platform_tests"))));
    EXPECT_EQ(getSetting(QStringLiteral("frmControlador"), QStringLiteral("Me_Left"), QString()), "15");
    EXPECT_TRUE(saveSetting(QStringLiteral("frmControlador"), QStringLiteral("Me_Top"), QStringLiteral("30")));
    EXPECT_EQ(getSetting(appName(), QStringLiteral("FRMCONTROLADOR"), QStringLiteral("me_top"), QString()), "30");
    QFile::remove(settingsFilePath(appName()));
}

TEST(Twips, FollowTheScreensLogicalDpi) {
    const double dpi = QGuiApplication::primaryScreen()->logicalDotsPerInchX();
    // A twip is 1/1440 inch, so twips per pixel times logical dpi is exactly 1440.
    EXPECT_DOUBLE_EQ(twipsPerPixelX() * dpi, 1440.0);
    EXPECT_EQ(twipsToPixelsX(1440), qRound(dpi));
    EXPECT_EQ(pixelsToTwipsX(dpi), 1440);
    if (qFuzzyCompare(dpi, 96.0)) {
        // At 96 dpi, 8200 * 96 / 1440 = 546.67, rounded to 547; 315 * 96 / 1440 is exactly 21.
        EXPECT_EQ(twipsToPixelsX(8200), 547);
        EXPECT_EQ(twipsToPixelsY(315), 21);
        EXPECT_EQ(pixelsToTwipsY(21), 315);
    }
    QWidget w;
    // With a widget, the vertical dpi of that widget's screen is used; 2880 twips is two inches.
    EXPECT_EQ(twipsToPixelsY(2880, &w), qRound(2 * w.screen()->logicalDotsPerInchY()));
}

TEST(WaitCursorGuard, RestoresOnEveryExitAndNests) {
    EXPECT_FALSE(WaitCursor::isShown());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    try {
        // The throw below shows the outer guard's destructor restores the cursor when leaving by
        // exception.
        WaitCursor outer;
        EXPECT_TRUE(WaitCursor::isShown());
        ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
        {
            WaitCursor inner;
            // Restoring the inner guard early must not remove the outer guard's cursor.
            inner.restore();
            inner.restore(); // idempotent
            EXPECT_TRUE(WaitCursor::isShown());
        }
        EXPECT_NE(QGuiApplication::overrideCursor(), nullptr);
        throw std::runtime_error("failure");
    } catch (const std::runtime_error &) {
    }
    EXPECT_FALSE(WaitCursor::isShown());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    // Off the window's thread a guard leaves the pointer alone.
    std::thread([] {
        // After join, the main thread still has no override cursor.
        WaitCursor aside;
        EXPECT_FALSE(WaitCursor::isShown());
    }).join();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

} // namespace
