// Test entry point: the program's application class on the offscreen
// platform, with the per-user settings and data folders moved to a private
// temporary folder.

#include "platform/ui/application.h"
#include "platform/ui/fonts.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toLocal8Bit());
    qunsetenv("ZPONTIVO_PASSPHRASE");
    zp::ui::Application app(argc, argv);
    // An error no slot caught fails the running test instead of waiting in a box.
    zp::ui::Application::setErrorReporter([](int number, const QString &description) {
        ADD_FAILURE() << "uncaught error " << number << ": " << description.toStdString();
    });
    zp::ui::installFontSubstitutes();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
