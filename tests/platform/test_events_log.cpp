#include "platform/core/events.h"
#include "platform/core/log.h"
#include "platform/core/secret.h"

#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <gtest/gtest.h>
#include <stdexcept>
#include <system_error>
#include <thread>

#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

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

// A block refuses the pass on its own thread only, until the last one goes;
// the pending events then run at the next pass.
TEST(EventsTest, BlocksRefuseThePassOnTheirThreadUntilTheLastGoes) {
    int fired = 0;
    QTimer::singleShot(0, [&] { ++fired; });
    {
        zp::ui::EventPassBlock outer;
        {
            zp::ui::EventPassBlock inner;
            EXPECT_TRUE(zp::ui::eventPassesBlocked());
            EXPECT_FALSE(zp::ui::letEventsRun());
        }
        EXPECT_TRUE(zp::ui::eventPassesBlocked());
        EXPECT_FALSE(zp::ui::letEventsRun());
        EXPECT_EQ(fired, 0);

        bool blockedElsewhere = true;
        std::thread other([&] { blockedElsewhere = zp::ui::eventPassesBlocked(); });
        other.join();
        EXPECT_FALSE(blockedElsewhere);
    }
    EXPECT_FALSE(zp::ui::eventPassesBlocked());
    EXPECT_TRUE(zp::ui::letEventsRun());
    EXPECT_EQ(fired, 1);
}

// Work run aside: this thread's events keep running until it ends, the work's
// own thread never runs them, and what it throws comes back here.
TEST(EventsTest, WorkRunAsideLetsThisThreadsEventsRunAndGivesBackItsFailure) {
    std::atomic<bool> release{false};
    int fired = 0, meanwhile = 0;
    bool passOnTheWorkersThread = true;
    QTimer::singleShot(0, [&] {
        ++fired;
        release = true; // only a pass here lets the work end
    });
    zp::core::runAside(
        [&] {
            passOnTheWorkersThread = zp::ui::letEventsRun();
            while (!release)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        },
        [&] {
            ++meanwhile;
            zp::ui::letEventsRun();
        });
    EXPECT_EQ(fired, 1);
    EXPECT_GE(meanwhile, 1);
    EXPECT_FALSE(passOnTheWorkersThread);

    struct Refused : std::runtime_error {
        using std::runtime_error::runtime_error;
    };
    EXPECT_THROW(zp::core::runAside([] { throw Refused("refused"); }, {}), Refused);
    // A failure of the pass waits for the work before it is thrown.
    bool ended = false;
    EXPECT_THROW(zp::core::runAside(
                     [&] {
                         std::this_thread::sleep_for(std::chrono::milliseconds(50));
                         ended = true;
                     },
                     [] { throw Refused("pass"); }),
                 Refused);
    EXPECT_TRUE(ended);
}

// A thread that cannot be made (here every new thread asks for a stack larger
// than the address space) runs no work: that is a failure, not a work that
// ended without one.
TEST(EventsTest, WorkThatGetsNoThreadIsAFailure) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        pthread_attr_t attr;
        if (::pthread_attr_init(&attr) != 0 || ::pthread_attr_setstacksize(&attr, std::size_t(1) << 47) != 0 ||
            ::pthread_setattr_default_np(&attr) != 0)
            ::_exit(2);
        bool ran = false;
        try {
            zp::core::runAside([&] { ran = true; }, {});
        } catch (const std::system_error &) {
            ::_exit(ran ? 3 : 0);
        }
        ::_exit(ran ? 4 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: no failure though no work ran; 4: a thread was made after all";
}

TEST(LogTest, RegisteredSecretsAreMaskedWhileRegistered) {
    zp::log::addSecret(QStringLiteral("s3cret"));
    EXPECT_EQ(zp::log::scrub(QStringLiteral("login s3cret refused")), QStringLiteral("login **** refused"));
    zp::log::removeSecret(QStringLiteral("s3cret"));
    EXPECT_EQ(zp::log::scrub(QStringLiteral("login s3cret refused")), QStringLiteral("login s3cret refused"));
    // An attribute value is masked whether registered or not.
    EXPECT_EQ(zp::log::scrub(QStringLiteral("PWD=s3cret;x")), QStringLiteral("PWD=****;x"));
}

// Whole tokens only: a short password is masked only where the text shows it
// as a PWD= / Password= value, never letter by letter; a longer one also
// where it stands whole, but never inside a word nor as one of the driver's
// own words.
TEST(LogTest, MaskingTable) {
    const QString driverText =
        QStringLiteral("[FreeTDS][SQL Server]Unable to connect: Adaptive Server is unavailable or does not exist");
    struct Case {
        const char *name;
        QString secret;
        QString text;
        QString masked;
    };
    const Case cases[] = {
        {"one-letter password leaves the driver text readable", QStringLiteral("e"), driverText, driverText},
        {"three letters, inside words", QStringLiteral("ver"), driverText, driverText},
        {"short password as an attribute value", QStringLiteral("e"), QStringLiteral("DSN=x;UID=sa;PWD=e;APP=z"),
         QStringLiteral("DSN=x;UID=sa;PWD=****;APP=z")},
        {"braced Password= value", QStringLiteral("ab"), QStringLiteral("Driver={x};Password={a;b}}c};X=1"),
         QStringLiteral("Driver={x};Password=****;X=1")},
        {"long password wherever it stands", QStringLiteral("Segr3do"),
         QStringLiteral("login sa/Segr3do failed (Segr3do)"), QStringLiteral("login sa/**** failed (****)")},
        {"repeated long password, whole tokens only", QStringLiteral("ab1d"), QStringLiteral("ab1dab1d-ab1d 'ab1d'"),
         QStringLiteral("ab1dab1d-**** '****'")},
        {"four characters inside a word stay", QStringLiteral("Serv"), driverText, driverText},
        {"four characters as a whole word of the driver text stay", QStringLiteral("data"),
         QStringLiteral("[unixODBC]Unable to connect to data source"),
         QStringLiteral("[unixODBC]Unable to connect to data source")},
        {"a word echoed from the connection text", QStringLiteral("data"),
         QStringLiteral("Login failed for user 'data'. DSN=x;PWD=data; (data) sa/data"),
         QStringLiteral("Login failed for user '****'. DSN=x;PWD=****; (****) sa/****")},
        {"a word in a connection string echoed by the driver", QStringLiteral("source"),
         QStringLiteral("Unable to connect to data source: UID=sa;PWD={source};Server=source"),
         QStringLiteral("Unable to connect to data source: UID=sa;PWD=****;Server=****")},
        {"a password with digits, alone between blanks", QStringLiteral("abc123"),
         QStringLiteral("user sa abc123 refused; xabc123 kept"), QStringLiteral("user sa **** refused; xabc123 kept")},
        {"no secret", QString(), QStringLiteral("pwd = s"), QStringLiteral("pwd = ****")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(zp::log::maskSecret(c.text, c.secret), c.masked) << c.name;

    EXPECT_EQ(zp::log::passwordAttributeValues(QStringLiteral("odbc:DSN=a;PWD=x1;Password={p;q}}r}")),
              (QStringList{QStringLiteral("x1"), QStringLiteral("p;q}r")}));
}

TEST(SecretTest, OverwriteReachesTheBufferOnlyWhenNotShared) {
    QString alone = QStringLiteral("Segr3do").toUpper(); // a buffer of its own
    const QChar *data = alone.constData();
    EXPECT_TRUE(zp::overwrite(alone));
    EXPECT_EQ(alone.constData(), data);
    EXPECT_EQ(alone, QString(7, QChar(0)));

    QString original = QStringLiteral("Segr3do").toUpper();
    QString copy = original;
    EXPECT_FALSE(zp::overwrite(copy)); // the other copy keeps its text
    zp::wipe(copy);
    EXPECT_TRUE(copy.isEmpty());
    EXPECT_EQ(original, QStringLiteral("SEGR3DO"));

    QByteArray bytes("key bytes");
    bytes.detach();
    EXPECT_TRUE(zp::overwrite(bytes));
    EXPECT_EQ(bytes, QByteArray(9, '\0'));
}
