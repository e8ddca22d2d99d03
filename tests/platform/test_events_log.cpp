#include "platform/core/log.h"
#include "platform/ui/events.h"

#include <QTimer>
#include <gtest/gtest.h>

TEST(EventsTest, PassDoesNotReenterItself) {
    bool innerRan = true;
    bool timerFired = false;
    QTimer::singleShot(0, [&] {
        timerFired = true;
        EXPECT_TRUE(zp::ui::eventsRunning());
        innerRan = zp::ui::letEventsRun();
    });
    EXPECT_TRUE(zp::ui::letEventsRun());
    EXPECT_TRUE(timerFired);
    EXPECT_FALSE(innerRan);
    EXPECT_FALSE(zp::ui::eventsRunning());
}

TEST(LogTest, RegisteredSecretsAreMaskedWhileRegistered) {
    zp::log::addSecret(QStringLiteral("s3cret"));
    EXPECT_EQ(zp::log::scrub(QStringLiteral("PWD=s3cret;x")), QStringLiteral("PWD=********;x"));
    zp::log::removeSecret(QStringLiteral("s3cret"));
    EXPECT_EQ(zp::log::scrub(QStringLiteral("PWD=s3cret;x")), QStringLiteral("PWD=s3cret;x"));
}
