// Observations of an engine: an observation ended (or its observer deleted)
// while a notification runs is never called again, one started is called
// from the next notification on, and a cPrinter let go ends its observation
// of a caller's engine. Run under ZP_SANITIZE, a call into a freed observer
// is reported as well.

#include "printing/cPrinter.h"
#include "printing/support/recordingengine.h"

#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <optional>

using zp::cPrinter;
using zp::printing::EngineObservation;
using zp::printing::PrintEngine;
using zp::printing::PrintEngineObserver;
using zp::printing::testing::RecordingEngine;

namespace {

// An observer that owns its observation, logs its name when called and may act.
struct Probe : PrintEngineObserver {
    // Checks how engines treat observers that are ended, deleted or added while a notification
    // runs, and that a cPrinter ends its observation when released. Probe registers itself through
    // an EngineObservation held in an optional and appends its name to a shared list on
    // pageStarted, or name plus "~" on layoutLine, before running its action. Observers owns a
    // RecordingEngine, the list and probes A, B and C added in that order; raise clears the list,
    // raises pageStarted once and returns who was called. Each case arranges actions, raises twice
    // and requires the observer count to equal the probes still holding an observation.
    Probe(PrintEngine &engine, QString name, QStringList &seen) : name(std::move(name)), seen(seen) {
        watch.emplace(engine, *this);
    }
    void pageStarted(PrintEngine &) override { run(name, onStarted); }
    void layoutLine(PrintEngine &) override { run(name + QLatin1Char('~'), onLayout); }

    // The action may delete this probe: nothing of it is touched after.
    void run(const QString &entry, const std::function<void()> &action) {
        seen << entry;
        if (action) {
            // Copied before running because the action may erase this probe from the map,
            // destroying the member std::function while it executes.
            const std::function<void()> act = action;
            act();
        }
    }

    QString name;
    QStringList &seen;
    std::function<void()> onStarted, onLayout;
    // Resetting this ends the observation while the probe stays alive.
    std::optional<EngineObservation> watch;
};

struct Observers {
    RecordingEngine engine;
    QStringList seen;
    // Erasing an entry destroys the probe and its observation; the cases expect notifications in
    // the order the probes were added.
    std::map<QString, std::unique_ptr<Probe>> probes;

    Observers() {
        for (const char *name : {"A", "B", "C"})
            add(QString::fromLatin1(name));
    }
    // Assigning over an existing name destroys the probe that had it.
    Probe &add(const QString &name) { return *(probes[name] = std::make_unique<Probe>(engine, name, seen)); }
    Probe &operator[](const char *name) { return *probes.at(QString::fromLatin1(name)); }
    QStringList raise() {
        seen.clear();
        engine.raisePageStarted();
        return seen;
    }
};

} // namespace

TEST(EngineObservation, EndedDuringANotificationIsNotCalledAgain) {
    struct Case {
        const char *what;
        std::function<void(Observers &)> arrange;
        QStringList first, second;
    };
    const Case cases[] = {
        {"a later observation ended by an earlier observer",
         [](Observers &o) { o["A"].onStarted = [&o] { o["B"].watch.reset(); }; },
         {"A", "C"},
         {"A", "C"}},
        {"a later observer deleted by an earlier one",
         [](Observers &o) { o["A"].onStarted = [&o] { o.probes.erase(QStringLiteral("B")); }; },
         {"A", "C"},
         {"A", "C"}},
        {"an earlier observation ended by a later observer",
         [](Observers &o) { o["C"].onStarted = [&o] { o["A"].watch.reset(); }; },
         {"A", "B", "C"},
         {"B", "C"}},
        {"an observer ending its own observation",
         [](Observers &o) { o["B"].onStarted = [&o] { o["B"].watch.reset(); }; },
         {"A", "B", "C"},
         {"A", "C"}},
        {"an observer deleting itself",
         [](Observers &o) { o["B"].onStarted = [&o] { o.probes.erase(QStringLiteral("B")); }; },
         {"A", "B", "C"},
         {"A", "C"}},
        {"every other observation ended by the first",
         [](Observers &o) {
             o["A"].onStarted = [&o] {
                 o.probes.erase(QStringLiteral("B"));
                 o["C"].watch.reset();
             };
         },
         {"A"},
         {"A"}},
        {"an observer started during the notification waits for the next",
         [](Observers &o) {
             // The guard keeps the second raise from replacing D, which would destroy it.
             o["A"].onStarted = [&o] {
                 if (!o.probes.count(QStringLiteral("D")))
                     o.add(QStringLiteral("D"));
             };
         },
         {"A", "B", "C"},
         {"A", "B", "C", "D"}},
        {"ended inside a nested notification, skipped by the outer one",
         [](Observers &o) {
             // A raises layoutLine inside pageStarted; B's layout action erases C there, so C
             // misses both the nested and the outer call, and B's pageStarted entry follows its
             // nested one.
             o["A"].onStarted = [&o] { o.engine.raiseLayoutLine(); };
             o["B"].onLayout = [&o] { o.probes.erase(QStringLiteral("C")); };
         },
         {"A", "A~", "B~", "B"},
         {"A", "A~", "B~", "B"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Observers o;
        c.arrange(o);
        // Raised twice: the first run shows the effect during the change, the second that it
        // persisted.
        EXPECT_EQ(o.raise(), c.first);
        EXPECT_EQ(o.raise(), c.second);
        int live = 0;
        for (const auto &[name, probe] : o.probes)
            live += probe->watch.has_value() ? 1 : 0;
        // No observation may stay registered for a probe that was erased or reset.
        EXPECT_EQ(o.engine.observerCount(), live);
    }
}

TEST(EngineObservation, AnEngineGoneFirstLeavesItsObservationsUnbound) {
    QStringList seen;
    auto engine = std::make_unique<RecordingEngine>();
    Probe probe(*engine, QStringLiteral("A"), seen);
    EXPECT_EQ(probe.watch->engine(), engine.get());
    // Destroying the engine first must leave the observation bound to nothing, and resetting it
    // afterwards must not reach the freed engine.
    engine.reset();
    EXPECT_EQ(probe.watch->engine(), nullptr);
    probe.watch.reset(); // nothing left to unregister from
}

TEST(EngineObservation, ACPrinterLetGoNoLongerObservesTheCallersEngine) {
    QTemporaryDir logs;
    const QByteArray oldTmp = qgetenv("TMPDIR");
    // TMPDIR points at a directory that goes away with the test and is restored at the end.
    qputenv("TMPDIR", QFile::encodeName(logs.path()));
    struct Case {
        const char *what;
        // Works on the printer bound to engine; other is a second engine.
        std::function<void(cPrinter &, RecordingEngine &engine, RecordingEngine &other)> use;
        int whileHeld; // observations of engine while the printer is held
    };
    const Case cases[] = {
        {"after Init", [](cPrinter &, RecordingEngine &, RecordingEngine &) {}, 1},
        {"after printing at Show",
         [](cPrinter &p, RecordingEngine &, RecordingEngine &) {
             p.L(QStringLiteral("texto"), 10, 10);
             p.Show();
         },
         1},
        {"after LimpaTudo", [](cPrinter &p, RecordingEngine &, RecordingEngine &) { p.LimpaTudo(); }, 0},
        {"bound to another engine",
         [](cPrinter &p, RecordingEngine &, RecordingEngine &other) {
             ASSERT_EQ(p.Init(&other, QStringLiteral("Outro"), 0, QStringLiteral("S")), 0);
         },
         0},
    };
    // Each case runs with the printer held in an optional and owned by a shared_ptr; both must end
    // the observation when released.
    for (bool shared : {false, true}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.what) + (shared ? ", shared" : ", held"));
            RecordingEngine engine, other;
            {
                std::shared_ptr<cPrinter> held = shared ? std::make_shared<cPrinter>() : nullptr;
                std::optional<cPrinter> local;
                cPrinter &printer = shared ? *held : local.emplace();
                ASSERT_EQ(printer.Init(&engine, QStringLiteral("Doc"), 0, QStringLiteral("S")), 0);
                c.use(printer, engine, other);
                // After LimpaTudo or an Init onto the other engine, the first engine must already
                // have no observer while the printer still lives.
                EXPECT_EQ(engine.observerCount(), c.whileHeld);
            }
            // Leaving the block destroys the printer, after which neither engine may keep an
            // observer.
            EXPECT_EQ(engine.observerCount(), 0);
            EXPECT_EQ(other.observerCount(), 0);
            // Notifications after the release reach no printer.
            engine.startDoc();
            engine.newPage();
            engine.raiseLayoutLine();
            engine.endDoc();
            other.startDoc();
            other.endDoc();
        }
    }
    qputenv("TMPDIR", oldTmp);
}
