// The controller's promises under crashes, a second controller, hostile
// contents and supplier files, and large files: each order file and reply
// exactly once, each supplier file exactly one order, clean lines, and a
// reason in the program's log for everything that waits.

#include "app/test_controller_support.h"

#include "app/orderfiles/orderfile.h"
#include "common/text/messagecipher.h"
#include "platform/ansi.h"
#include "platform/db/connection.h"
#include "platform/fs/files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <grp.h>
#include <gtest/gtest.h>
#include <optional>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace zp;
using namespace zp::test;

namespace {

// The warnings of zp.controller while the object lives.
struct ControllerLog : test::LoggedWarnings {
    ControllerLog() : LoggedWarnings({"zp.controller"}) {}
};

// A figure of /proc/self/status in KiB ("VmHWM:" the peak, "VmRSS:" now).
long residentKiB(const QByteArray &field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(field.size()).trimmed().split(' ').first().toLong();
    return -1;
}

// Runs fn in a child process (which ends with _exit); its exit code, or -1.
int inChild(const std::function<void()> &fn) {
    const pid_t child = ::fork();
    if (child == 0) {
        fn();
        ::_exit(3);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

QStringList startingWith(const QStringList &names, const QString &prefix) {
    QStringList found;
    for (const QString &name : names)
        if (name.startsWith(prefix))
            found.append(name);
    return found;
}

class ExactlyOnceTest : public ControllerFixture {
protected:
    explicit ExactlyOnceTest(AppPath path = AppPath::Sqlite) : ControllerFixture(path) {}

    void SetUp() override {
        addEntity(QStringLiteral("0012"));
        in = folder(QStringLiteral("clientes"));
        out = folder(QStringLiteral("fornecedores"));
    }

    // Afresh: six messages, each from a partner with a file name of its own,
    // every other one a "0007" that asks for a reply; two supplier files.
    void arrange() {
        for (const char *table : {"FicheirosRecebe", "FicheirosEnviar", "EquivalenciasClientes",
                                  "EquivalenciasFornecedores", "Encomendas_Fornecedores"})
            db.exec(QStringLiteral("delete from ") + QLatin1String(table));
        for (const QString &name : filesIn(in))
            QFile::remove(in + u'/' + name);
        for (const QString &name : filesIn(out))
            QFile::remove(out + u'/' + name);
        if (count(QStringLiteral("select count(*) from sqlite_master where name = 'ControladorFicheiros'")) > 0)
            db.exec(QStringLiteral("delete from ControladorFicheiros"));
        for (int i = 0; i < kMessages; ++i) {
            const QString partner = QStringLiteral("P%1").arg(i);
            addClient(QStringLiteral("0012"), partner, in + u'\\', QStringLiteral("N%1").arg(i));
            addReceived(partner, QStringLiteral("0012"), i % 2 ? QStringLiteral("0001") : QStringLiteral("0007"),
                        orderContent(QStringLiteral("D%1").arg(i), kTwoLines), QStringLiteral("2024-01-31"),
                        i % 2 ? QString() : QStringLiteral("PEDIDO%1.XML").arg(i));
        }
        addSupplier(QStringLiteral("0012"), QStringLiteral("0077"), out);
        db.folder().write(QStringLiteral("fornecedores/ORD1.TXT"), kSupplierHead + "A,1\r\n$.$\r\n");
        db.folder().write(QStringLiteral("fornecedores/ORD2.TXT"),
                          QByteArray(kSupplierHead).replace("4711", "4712") + "B,2\r\n$.$\r\n");
    }

    static QByteArray expectedFile(int i) {
        return QStringLiteral("ORIGEM:F00000XY12,D%1,AAAAAAAAAA\r\nDESTINO:D01\\K1\r\nDATA:20240131,1405\r\n"
                              "ASSUNTO:ENCOM,T\r\nABC1234,0012\r\nP2,1234\r\n$.$\r\n")
            .arg(i)
            .toLatin1();
    }

    // Every message exactly one file with the expected bytes and one reply,
    // every supplier file exactly one message, no hidden file left.
    void expectExactlyOnce() {
        EXPECT_EQ(count(QStringLiteral("select count(*) from FicheirosRecebe where Processada = 'S'")), kMessages);
        QStringList expected;
        for (int i = 0; i < kMessages; ++i)
            expected.append(QStringLiteral("N%1.TXT").arg(i));
        EXPECT_EQ(filesIn(in), expected);
        for (int i = 0; i < kMessages; ++i) {
            QFile placed(in + QStringLiteral("/N%1.TXT").arg(i));
            EXPECT_TRUE(placed.open(QIODevice::ReadOnly)) << i;
            EXPECT_EQ(placed.readAll(), expectedFile(i)) << i;
        }
        EXPECT_EQ(
            count(QStringLiteral("select count(*) from FicheirosEnviar where Tipo = '9012' and Receptor = '0000'")),
            kMessages / 2);
        // One reply per request, each carrying its own received file name.
        std::unique_ptr<db::Connection> conn = db.open();
        QStringList names;
        {
            db::Reader rows = conn->query(QStringLiteral("select Conteudo from FicheirosEnviar where Tipo = '9012'"));
            while (rows.next()) {
                QString hex = rows.value(0).toString();
                names.append(Tessun::Decrypt_Novo(hex).mid(34).trimmed());
            }
        }
        names.sort();
        EXPECT_EQ(names, QStringList({"PEDIDO0.XML", "PEDIDO2.XML", "PEDIDO4.XML"}));
        EXPECT_EQ(count(QStringLiteral("select count(*) from FicheirosEnviar where Tipo = '0001'")), 2);
        EXPECT_EQ(count(QStringLiteral("select count(distinct NumDocumento) from FicheirosEnviar where Tipo = '0001'")),
                  2);
        EXPECT_TRUE(filesIn(out).isEmpty()) << s(filesIn(out).join(u' '));
        EXPECT_EQ(count(QStringLiteral("select count(*) from Encomendas_Fornecedores where Processada = 'N'")), 0);
        QStringList records;
        {
            db::Reader rows =
                conn->query(QStringLiteral("select Ficheiro, Instancia, Estado from ControladorFicheiros"));
            while (rows.next())
                records.append(rows.value(0).toString() + u' ' + rows.value(1).toString() + u' ' +
                               rows.value(2).toString());
        }
        EXPECT_TRUE(records.isEmpty()) << s(records.join(u'\n'));
    }

    void runToTheEnd() {
        for (int cycle = 0; cycle < 3; ++cycle)
            ASSERT_EQ(runCycle(), ControllerCycle::Outcome::Completed);
    }

    // A controller in a child process, stopped at the step as kill -9 would
    // stop it (faults: installed there first). Returns its exit code: 0
    // when it stopped at the step.
    int crashAt(std::optional<CycleStep> step, fs::Faults *faults = nullptr,
                const std::function<void()> &atTheEnd = {}) {
        return inChild([&] {
            std::optional<fs::ScopedFaults> installed;
            if (faults)
                installed.emplace(*faults);
            FakeClock childClock(clock.now());
            RecordingSink childSink;
            TestOpener childOpener;
            ControllerCycle cycle(childOpener.opener(), childClock, childSink, QStringLiteral(","));
            cycle.setReceivers({QStringLiteral("0012")});
            cycle.setMarkBatchAge(kOneBatchMs);
            cycle.setStepHook([&](CycleStep at) {
                if (step && at == *step)
                    ::_exit(0);
            });
            cycle.run();
            if (atTheEnd)
                atTheEnd();
            ::_exit(4);
        });
    }

    QStringList locksIn(const QString &folderPath) const {
        QStringList locks;
        for (const QString &name : startingWith(filesIn(folderPath), QStringLiteral(".zpc.")))
            if (name.endsWith(QLatin1String(".lock")))
                locks.append(name);
        return locks;
    }

    static constexpr int kMessages = 6;
    // The messages stay one batch however slowly they convert (a sanitizer
    // build on a busy machine): the cases count what one batch leaves.
    static constexpr int kOneBatchMs = 10 * 60 * 1000;
    QString in, out;
};

// The same on each path to the database: the embedded driver and the SQLite
// ODBC driver.
class ExactlyOnceEdges : public ExactlyOnceTest, public ::testing::WithParamInterface<AppPath> {
protected:
    ExactlyOnceEdges() : ExactlyOnceTest(GetParam()) {}
};

struct StepCase {
    const char *name;
    CycleStep step;
};
const StepCase kSteps[] = {
    {"after temporary write", CycleStep::AfterTemporaryWrite},
    {"after ready rename", CycleStep::AfterReadyRename},
    {"after commit", CycleStep::AfterCommit},
    {"between final renames", CycleStep::BetweenFinalRenames},
    {"after supplier move", CycleStep::AfterSupplierMove},
    {"after supplier commit", CycleStep::AfterSupplierCommit},
};

const char *stepName(CycleStep step) {
    for (const StepCase &c : kSteps)
        if (c.step == step)
            return c.name;
    return "another step";
}

TEST_F(ExactlyOnceTest, AProcessKilledAtAnyStepLosesAndRepeatsNothing) {
    // The cycle runs in a child process that ends with _exit at the step (as
    // kill -9 would: no destructor, no clean-up); optionally a second
    // controller runs a whole cycle there first, while the first one is
    // stopped. Then this process restarts and runs to the end.
    for (const bool otherRunsFirst : {false, true}) {
        QList<StepCase> steps(std::begin(kSteps), std::end(kSteps));
        // Inside the order's open transaction (another controller could only
        // wait there for its lock).
        if (!otherRunsFirst)
            steps.append({"before supplier commit", CycleStep::BeforeSupplierCommit});
        for (const StepCase &c : steps) {
            SCOPED_TRACE(std::string(c.name) + (otherRunsFirst ? ", another controller running" : ""));
            arrange();

            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                FakeClock childClock(clock.now());
                RecordingSink childSink;
                TestOpener childOpener;
                ControllerCycle cycle(childOpener.opener(), childClock, childSink, QStringLiteral(","));
                cycle.setReceivers({QStringLiteral("0012")});
                cycle.setStepHook([&](CycleStep at) {
                    if (at != c.step)
                        return;
                    if (otherRunsFirst) {
                        RecordingSink otherSink;
                        TestOpener otherOpener;
                        ControllerCycle other(otherOpener.opener(), childClock, otherSink, QStringLiteral(","));
                        other.setReceivers({QStringLiteral("0012")});
                        other.run();
                    }
                    ::_exit(0);
                });
                cycle.run();
                ::_exit(3); // the step was never reached
            }
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFEXITED(status));
            ASSERT_EQ(WEXITSTATUS(status), 0);

            sink.lines.clear();
            runToTheEnd();
            expectExactlyOnce();
            if (!otherRunsFirst) {
                // Every file this process placed, recovered ones too, has its
                // line (the child died before logging what it placed).
                const bool supplierStep = c.step == CycleStep::AfterSupplierMove ||
                                          c.step == CycleStep::BeforeSupplierCommit ||
                                          c.step == CycleStep::AfterSupplierCommit;
                const int placedByChild = supplierStep ? kMessages : c.step == CycleStep::BetweenFinalRenames ? 1 : 0;
                EXPECT_EQ(sink.lines.filter(QStringLiteral("   - Documento recebido de Cliente Um    [N")).size(),
                          kMessages - placedByChild)
                    << s(sink.lines.join(u'|'));
            }
        }
    }
}

TEST_F(ExactlyOnceTest, TwoControllersOnOneDatabaseAndFolderDoEverythingOnce) {
    // Controller A stops at each step while B runs a whole cycle on its own
    // connection; then A goes on, and both keep running.
    for (const StepCase &c : kSteps) {
        SCOPED_TRACE(c.name);
        arrange();
        RecordingSink sinkA, sinkB;
        TestOpener openerA, openerB;
        {
            ControllerCycle a(openerA.opener(), clock, sinkA, QStringLiteral(","));
            ControllerCycle b(openerB.opener(), clock, sinkB, QStringLiteral(","));
            a.setReceivers({QStringLiteral("0012")});
            b.setReceivers({QStringLiteral("0012")});
            bool stopped = false;
            a.setStepHook([&](CycleStep at) {
                if (at == c.step && !stopped) {
                    stopped = true;
                    EXPECT_EQ(b.run(), ControllerCycle::Outcome::Completed);
                }
            });
            EXPECT_EQ(a.run(), ControllerCycle::Outcome::Completed);
            EXPECT_TRUE(stopped);
            for (int round = 0; round < 2; ++round) {
                EXPECT_EQ(b.run(), ControllerCycle::Outcome::Completed);
                EXPECT_EQ(a.run(), ControllerCycle::Outcome::Completed);
            }
        }
        expectExactlyOnce();
        // Each conversion and each order logged once, by one of them.
        const QStringList lines = sinkA.lines + sinkB.lines;
        EXPECT_EQ(lines.filter(QStringLiteral("Documento recebido")).size(), kMessages);
        EXPECT_EQ(lines.filter(QStringLiteral("Envio de Resposta")).size(), kMessages / 2);
        EXPECT_EQ(lines.filter(QStringLiteral("Envio ao Fornecedor")).size(), 2);
    }
}

// ------------------------------------------------------------ hostile inputs

TEST_F(ExactlyOnceTest, MessageContentsCannotBreakTheClientFilesLines) {
    struct Case {
        const char *what;
        QString document;
        Lines lines;
        QString firstLine;
        QStringList products;
    } cases[] = {
        {"CR LF and $.$ in the document number",
         QStringLiteral("A\r\n$.$\r\nB"),
         kTwoLines,
         QStringLiteral("ORIGEM:F00000XY12,A  $.$  B,AAAAAAAAAA"),
         {"ABC1234,0012", "P2,1234"}},
        {"lone LF in a product code",
         QStringLiteral("D1"),
         {{QStringLiteral("AB\nCD"), QStringLiteral("1.0000")}},
         QStringLiteral("ORIGEM:F00000XY12,D1,AAAAAAAAAA"),
         {"AB CD,0001"}},
        {"lone CR in a product code",
         QStringLiteral("D2"),
         {{QStringLiteral("AB\rCD"), QStringLiteral("1.0000")}},
         QStringLiteral("ORIGEM:F00000XY12,D2,AAAAAAAAAA"),
         {"AB CD,0001"}},
        {"CR LF and $.$ in a product code",
         QStringLiteral("D3"),
         {{QStringLiteral("X\r\n$.$"), QStringLiteral("2.0000")}, {QStringLiteral("Y"), QStringLiteral("3.0000")}},
         QStringLiteral("ORIGEM:F00000XY12,D3,AAAAAAAAAA"),
         {"X  $.$,0002", "Y,0003"}},
        {"other control characters",
         QStringLiteral("E\tF\x01G"),
         {{QStringLiteral("Q\x1fR"), QStringLiteral("4")}},
         QStringLiteral("ORIGEM:F00000XY12,E F G,AAAAAAAAAA"),
         {"Q R,0004"}},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString partner = QStringLiteral("H%1").arg(n);
        addClient(QStringLiteral("0012"), partner, in, QStringLiteral("H%1").arg(n));
        addReceived(partner, QStringLiteral("0012"), QStringLiteral("0001"), orderContent(c.document, c.lines));
        ASSERT_EQ(runCycle(), ControllerCycle::Outcome::Completed);
        const QByteArray bytes = db.folder().read(QStringLiteral("clientes/H%1.TXT").arg(n++));
        QStringList expected{c.firstLine, QStringLiteral("DESTINO:D01\\K1"), QStringLiteral("DATA:20240131,1405"),
                             QStringLiteral("ASSUNTO:ENCOM,T")};
        expected += c.products;
        expected += QStringLiteral("$.$");
        EXPECT_EQ(s(ansi::toUnicode(bytes)), s(expected.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")));
        // Exactly its lines: no CR or LF but the line ends.
        EXPECT_EQ(bytes.count('\r'), expected.size());
        EXPECT_EQ(bytes.count('\n'), expected.size());
    }
}

TEST_F(ExactlyOnceTest, ABadSupplierFileStaysUntouchedWhileTheNextIsSent) {
    struct Case {
        const char *what;
        const char *name;
        QByteArray bytes;
        bool attention; // a "<< ATENÇÃO >>" line in the window's log
        bool unreadable = false;
    } cases[] = {
        {"empty", "A1.TXT", QByteArray(), false},
        {"garbage without a line break", "A1.TXT", QByteArray("\x01\x02garbage\xff", 11), false},
        {"no line break after $.$", "A1.TXT", kSupplierHead + "A,1\r\n$.$", false},
        {"no closing line", "A1.TXT", kSupplierHead + "A,1\r\n", false},
        {"a backslash in its name", "A\\1.TXT", kSupplierHead + "A,1\r\n$.$\r\n", false},
        {"unreadable", "A1.TXT", kSupplierHead + "A,1\r\n$.$\r\n", true, true},
        {"a single line break", "A1.TXT", QByteArray("ORIGEM:F000123456,4711,\r\nA,1"), true},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString folderName = QStringLiteral("forn%1").arg(n);
        const QString dir = folder(folderName);
        db.exec(QStringLiteral("delete from EquivalenciasFornecedores"));
        db.exec(QStringLiteral("delete from FicheirosEnviar"));
        addSupplier(QStringLiteral("0012"), QStringLiteral("0077"), dir + u'\\', QStringLiteral("*"),
                    QStringLiteral("TXT"));
        db.folder().write(folderName + u'/' + QLatin1String(c.name), c.bytes);
        db.folder().write(folderName + QStringLiteral("/ZZ.TXT"), kSupplierHead + "B,2\r\n$.$\r\n");
        sink.lines.clear();
        ControllerLog log;
        fs::FaultPlan plan;
        plan.readFails = c.unreadable;
        plan.pathContains = QStringLiteral("A1.TXT");
        fs::ScopedFaults faults(plan);
        ASSERT_EQ(runCyclesOfOneRun(3), ControllerCycle::Outcome::Completed);
        EXPECT_EQ(filesIn(dir), QStringList{QString::fromLatin1(c.name)});
        EXPECT_EQ(db.folder().read(folderName + u'/' + QLatin1String(c.name)), c.bytes);
        EXPECT_EQ(count(QStringLiteral("select count(*) from FicheirosEnviar")), 1);
        EXPECT_EQ(sink.lines.filter(QStringLiteral("Envio ao Fornecedor Fornecedor Um (0001)    [ZZ.TXT]")).size(), 1);
        const QStringList attention = sink.lines.filter(QStringLiteral("<< ATENÇÃO >>"));
        if (c.attention)
            EXPECT_FALSE(attention.isEmpty());
        else
            EXPECT_TRUE(attention.isEmpty()) << s(attention.join(u'|'));
        EXPECT_EQ(sink.lines.size() - attention.size(), 1) << s(sink.lines.join(u'|'));
        // Said once in the program's log, naming the file (escaped) and the supplier.
        EXPECT_EQ(log.mentioning(fs::escapedName(QString::fromLatin1(c.name))), 1) << s(log.lines.join(u'|'));
        EXPECT_EQ(log.lines.filter(QStringLiteral("0077")).size(), 1) << s(log.lines.join(u'|'));
        ++n;
    }
}

TEST_F(ExactlyOnceTest, EveryMessageThatWaitsIsReportedOncePerRunAndNotOnScreen) {
    const QString good = Tessun::Encrypt_Novo(orderContent(QStringLiteral("A1"), kTwoLines));
    QString foreign;
    qputenv("ZPONTIVO_PASSPHRASE", "Outra-Frase-17car");
    foreign = Tessun::Encrypt_Novo(orderContent(QStringLiteral("A1"), kTwoLines));
    qputenv("ZPONTIVO_PASSPHRASE", AppDatabase::passPhrase.toUtf8());
    db.folder().write(QStringLiteral("umficheiro"), "x");
    const QString unwritable = folder(QStringLiteral("naoescreve"));
    const QString occupied = folder(QStringLiteral("ocupada"));
    db.folder().write(QStringLiteral("ocupada/C13.TXT"), "ainda por ler");
    struct Case {
        const char *what;
        QVariant conteudo;
        QString directorio;
        QString base;
    } cases[] = {
        {"not hex", QStringLiteral("ZZZZ"), in, QStringLiteral("C1")},
        {"odd length", good.left(good.size() - 1), in, QStringLiteral("C2")},
        {"empty", QStringLiteral(""), in, QStringLiteral("C3")},
        {"null", QVariant(), in, QStringLiteral("C4")},
        {"another pass phrase", foreign, in, QStringLiteral("C5")},
        {"no product line", Tessun::Encrypt_Novo(orderContent(QStringLiteral("A"), {})), in, QStringLiteral("C6")},
        {"missing folder", good, in + QStringLiteral("/falta/"), QStringLiteral("C7")},
        {"a file as folder", good, db.folder().file(QStringLiteral("umficheiro")) + u'\\', QStringLiteral("C8")},
        {"blank folder", good, QStringLiteral(" "), QStringLiteral("C9")},
        {"windows folder", good, QStringLiteral("C:\\Encomendas\\"), QStringLiteral("C10")},
        {"folder refusing the write", good, unwritable, QStringLiteral("C11")},
        {"a path in the name", good, in, QStringLiteral("../C12")},
        // Its fixed name is checked before its content is read.
        {"fixed name still taken, content never read", QStringLiteral("ZZZZ"), occupied, QStringLiteral("C13")},
    };
    QList<qint64> rows;
    int n = 0;
    for (const auto &c : cases) {
        const QString partner = QStringLiteral("W%1").arg(n++);
        addClient(QStringLiteral("0012"), partner, c.directorio, c.base);
        rows.append(addReceivedRaw(partner, QStringLiteral("0012"), QStringLiteral("0001"), c.conteudo,
                                   QStringLiteral("2024-01-31"), QString()));
    }
    fs::FaultPlan plan;
    plan.pathContains = QStringLiteral("naoescreve");
    plan.failAfterBytes = 0;
    fs::ScopedFaults faults(plan);
    ControllerLog log;
    ASSERT_EQ(runCyclesOfOneRun(3), ControllerCycle::Outcome::Completed);
    EXPECT_TRUE(sink.lines.isEmpty()) << s(sink.lines.join(u'|'));
    EXPECT_EQ(log.lines.size(), qsizetype(std::size(cases))) << s(log.lines.join(u'\n'));
    for (qsizetype i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(s(processada(rows.at(i))), "N") << cases[i].what;
        const QStringList about = log.lines.filter(QStringLiteral("message %1 received 2024-01-31 for entity 0012 "
                                                                  "from W%2 waits: ")
                                                       .arg(rows.at(i))
                                                       .arg(i));
        EXPECT_EQ(about.size(), 1) << cases[i].what << "\n" << s(log.lines.join(u'\n'));
    }
    EXPECT_TRUE(filesIn(in).isEmpty());
    EXPECT_TRUE(filesIn(unwritable).isEmpty());
    EXPECT_EQ(filesIn(occupied), QStringList{QStringLiteral("C13.TXT")});
    EXPECT_EQ(db.folder().read(QStringLiteral("ocupada/C13.TXT")), QByteArray("ainda por ler"));
    EXPECT_EQ(log.mentioning(QStringLiteral("its file \"%1/C13.TXT\" still waits for its reader").arg(occupied)), 1)
        << s(log.lines.join(u'\n'));
    // Every row walked, converted or not, let the window's events run.
    EXPECT_EQ(sink.advanced, 3 * int(std::size(cases)));
    EXPECT_EQ(sink.eventRuns, sink.advanced);

    // A new run reports them again, once.
    log.lines.clear();
    ASSERT_EQ(runCycle(), ControllerCycle::Outcome::Completed);
    EXPECT_EQ(log.lines.size(), qsizetype(std::size(cases)));
}

TEST_F(ExactlyOnceTest, ManyMessagesWaitingOnOneFileAndAFolderRefusingTheLockAreReportedOncePerRun) {
    // Forty messages wait for one fixed name its reader has not taken, and a
    // supplier folder takes no lock file: three cycles write one line for
    // each condition and file to the program's log, not one per message or
    // per cycle.
    const QString occupied = folder(QStringLiteral("ocupada"));
    db.folder().write(QStringLiteral("ocupada/FIXO.TXT"), "ainda por ler");
    addClient(QStringLiteral("0012"), QStringLiteral("0050"), occupied, QStringLiteral("FIXO"));
    for (int i = 0; i < 40; ++i)
        addReceived(QStringLiteral("0050"), QStringLiteral("0012"), QStringLiteral("0001"),
                    orderContent(QStringLiteral("D%1").arg(i), kTwoLines));
    const QString locked = folder(QStringLiteral("semtrinco"));
    addSupplier(QStringLiteral("0012"), QStringLiteral("0077"), locked);
    db.folder().write(QStringLiteral("semtrinco/ORD1.TXT"), kSupplierHead + "A,1\r\n$.$\r\n");
    fs::FaultPlan plan;
    plan.pathContains = QStringLiteral("semtrinco");
    plan.lockOpenFails = true;
    fs::ScopedFaults faults(plan);
    ControllerLog log;
    ASSERT_EQ(runCyclesOfOneRun(3), ControllerCycle::Outcome::Completed);
    EXPECT_EQ(log.mentioning(QStringLiteral("\"%1/FIXO.TXT\" still waits for its reader").arg(occupied)), 1)
        << s(log.lines.join(u'\n'));
    EXPECT_EQ(log.mentioning(locked), 1) << s(log.lines.join(u'\n'));
    EXPECT_EQ(log.lines.size(), 2) << s(log.lines.join(u'\n'));
    EXPECT_EQ(db.folder().read(QStringLiteral("semtrinco/ORD1.TXT")), kSupplierHead + "A,1\r\n$.$\r\n");
    EXPECT_EQ(count(QStringLiteral("select count(*) from FicheirosRecebe where Processada = 'N'")), 40);
}

TEST_F(ExactlyOnceTest, HugeSupplierFilesStayWithBoundedMemoryAndTheNextIsSent) {
    // 50 MiB, complete and without "$.$", written in pieces so that the test
    // itself holds little.
    const QByteArray line("PRODUTO-000001,0012\r\n");
    for (const bool complete : {true, false}) {
        SCOPED_TRACE(complete ? "complete" : "without $.$");
        db.exec(QStringLiteral("delete from FicheirosEnviar"));
        const QString dir = folder(complete ? QStringLiteral("grande1") : QStringLiteral("grande2"));
        db.exec(QStringLiteral("delete from EquivalenciasFornecedores"));
        addSupplier(QStringLiteral("0012"), QStringLiteral("0077"), dir, QStringLiteral("*"), QStringLiteral("TXT"));
        {
            QFile file(dir + QStringLiteral("/A.TXT"));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(kSupplierHead);
            QByteArray chunk;
            while (chunk.size() < 1024 * 1024)
                chunk += line;
            for (qint64 written = 0; written < 50LL * 1024 * 1024; written += chunk.size())
                file.write(chunk);
            if (complete)
                file.write("$.$\r\n");
        }
        db.folder().write(QFileInfo(dir).fileName() + QStringLiteral("/B.TXT"), kSupplierHead + "B,2\r\n$.$\r\n");
        const qint64 size = QFileInfo(dir + QStringLiteral("/A.TXT")).size();

        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        if (clear.open(QIODevice::WriteOnly))
            clear.write("5");
        clear.close();
        const long before = residentKiB("VmRSS:");
        {
            ControllerCycle cycle(opener.opener(), clock, sink, QStringLiteral(","));
            cycle.setReceivers({QStringLiteral("0012")});
            for (int round = 0; round < 2; ++round)
                ASSERT_EQ(cycle.run(), ControllerCycle::Outcome::Completed);
        }
        const long peak = residentKiB("VmHWM:");
        EXPECT_LT(peak - before, 100 * 1024);
#if !defined(__SANITIZE_ADDRESS__)
        // The whole test process (a sanitised build's shadow memory aside).
        EXPECT_LT(peak, 100 * 1024);
#endif
        EXPECT_EQ(filesIn(dir), QStringList{"A.TXT"});
        EXPECT_EQ(QFileInfo(dir + QStringLiteral("/A.TXT")).size(), size);
        EXPECT_EQ(count(QStringLiteral("select count(*) from FicheirosEnviar")), 1);
        QFile::remove(dir + QStringLiteral("/A.TXT"));
    }
}

// ------------------------------------------------------------------ the edges

TEST_F(ExactlyOnceTest, APowerCutAtAnySyncLosesAndRepeatsNothing) {
    // A controller stopped at a step (or none), then a restarted one that
    // loses power just before its n-th sync (or after its last one): the
    // folders keep only what was synced, the database what was committed.
    std::unique_ptr<db::Connection> conn = db.open();
    EXPECT_EQ(conn->scalar(QStringLiteral("PRAGMA synchronous")).toInt(), 2); // FULL
    conn.reset();
    std::vector<std::optional<CycleStep>> stops{std::nullopt};
    for (const StepCase &c : kSteps)
        stops.push_back(c.step);
    for (const std::optional<CycleStep> &stop : stops) {
        for (int cut = 1;; ++cut) {
            SCOPED_TRACE(std::string(stop ? stepName(*stop) : "no stop") + ", power cut before sync " +
                         std::to_string(cut));
            arrange();
            if (stop) {
                ASSERT_EQ(crashAt(stop), 0);
            }
            PowerCut power({in, out});
            power.cutBefore = cut;
            power.onCut = [] { ::_exit(0); };
            const int ended = crashAt(std::nullopt, &power, [&] { power.cut(); });
            ASSERT_TRUE(ended == 0 || ended == 4) << ended;

            runToTheEnd();
            expectExactlyOnce();
            if (ended == 4)
                break; // the cut came after the last sync
            ASSERT_LT(cut, 200);
        }
    }
}

TEST_P(ExactlyOnceEdges, FoldersAwayKeepTheirRecordsUntilTheyAreReadAgain) {
    enum Away { Missing, EmptyInItsPlace, Edited };
    struct Case {
        const char *what;
        CycleStep stop;
        bool clients; // which folder is away or edited
        Away away;    // missing, an empty one in its place (a share not
                      // mounted), or the equivalence names another folder
        int records;  // the records kept meanwhile
    } cases[] = {
        {"client folder away after the commit", CycleStep::AfterCommit, true, Missing, kMessages},
        {"client folder away between the final renames", CycleStep::BetweenFinalRenames, true, Missing, kMessages},
        {"supplier folder away after the move", CycleStep::AfterSupplierMove, false, Missing, 1},
        {"supplier folder away after the commit", CycleStep::AfterSupplierCommit, false, Missing, 1},
        {"client share unmounted after the commit", CycleStep::AfterCommit, true, EmptyInItsPlace, kMessages},
        {"client share unmounted between the final renames", CycleStep::BetweenFinalRenames, true, EmptyInItsPlace,
         kMessages},
        {"supplier share unmounted after the move", CycleStep::AfterSupplierMove, false, EmptyInItsPlace, 1},
        {"supplier share unmounted after the commit", CycleStep::AfterSupplierCommit, false, EmptyInItsPlace, 1},
        {"client folder edited after the commit", CycleStep::AfterCommit, true, Edited, 0},
        {"supplier folder edited after the commit", CycleStep::AfterSupplierCommit, false, Edited, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        arrange();
        ASSERT_EQ(crashAt(c.stop), 0);
        const QString folderPath = c.clients ? in : out;
        const QString away = folderPath + QStringLiteral(".away");
        if (c.away == Edited) {
            const QString elsewhere = folder(QStringLiteral("outra"));
            db.exec(QStringLiteral("update %1 set Directorio = ?")
                        .arg(c.clients ? QStringLiteral("EquivalenciasClientes")
                                       : QStringLiteral("EquivalenciasFornecedores")),
                    {elsewhere});
            {
                ControllerCycle cycle(opener.opener(), clock, sink, QStringLiteral(","));
                cycle.setReceivers({QStringLiteral("0012")});
                ASSERT_EQ(cycle.run(), ControllerCycle::Outcome::Completed);
            }
            // Settled in the recorded folder all the same.
            EXPECT_TRUE(startingWith(filesIn(folderPath), QStringLiteral(".zpc.")).isEmpty())
                << s(filesIn(folderPath).join(u' '));
            EXPECT_TRUE(filesIn(elsewhere).isEmpty());
            EXPECT_EQ(count(QStringLiteral("select count(*) from ControladorFicheiros")), c.records);
            db.exec(QStringLiteral("update %1 set Directorio = ?")
                        .arg(c.clients ? QStringLiteral("EquivalenciasClientes")
                                       : QStringLiteral("EquivalenciasFornecedores")),
                    {folderPath});
        } else {
            const QStringList before = filesIn(folderPath);
            ASSERT_TRUE(QDir().rename(folderPath, away));
            if (c.away == EmptyInItsPlace) {
                ASSERT_TRUE(QDir().mkdir(folderPath));
            }
            ControllerLog log;
            {
                ControllerCycle cycle(opener.opener(), clock, sink, QStringLiteral(","));
                cycle.setReceivers({QStringLiteral("0012")});
                for (int round = 0; round < 2; ++round)
                    ASSERT_EQ(cycle.run(), ControllerCycle::Outcome::Completed);
            }
            EXPECT_EQ(count(QStringLiteral("select count(*) from ControladorFicheiros where Ficheiro like ?"),
                            {folderPath + QStringLiteral("/%")}),
                      c.records);
            // Said once in the run, for the folder in the share's place.
            EXPECT_EQ(log.mentioning(QStringLiteral("looks empty or foreign")), c.away == EmptyInItsPlace ? 1 : 0)
                << s(log.lines.join(u'\n'));
            EXPECT_EQ(filesIn(away), before);
            if (c.away == EmptyInItsPlace) {
                ASSERT_TRUE(QDir(folderPath).removeRecursively());
            }
            ASSERT_TRUE(QDir().rename(away, folderPath));
        }
        sink.lines.clear();
        runToTheEnd();
        expectExactlyOnce();
        if (c.clients && c.away != Edited) {
            // Each file the stopped controller had not placed, placed now.
            const int placedBefore = c.stop == CycleStep::BetweenFinalRenames ? 1 : 0;
            EXPECT_EQ(sink.lines.filter(QStringLiteral("Documento recebido")).size(), kMessages - placedBefore)
                << s(sink.lines.join(u'|'));
        }
    }
}

TEST_P(ExactlyOnceEdges, AHiddenFileWithoutRecordOfAMarkedMessageGoesOnlyWhereItsControllerShows) {
    // A stopped controller's uncommitted ready files, their messages since
    // marked elsewhere: where the folder shows its lock file they are its
    // losing copies and go; where it does not (a share that hides it, or a
    // record lost meanwhile) nothing tells, so they stay, said once each.
    struct Case {
        const char *what;
        bool lockShown;
    } cases[] = {{"its lock file shown", true}, {"its lock file not shown", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        arrange();
        ASSERT_EQ(crashAt(CycleStep::AfterReadyRename), 0);
        const QStringList ready = startingWith(filesIn(in), QStringLiteral(".zpc.")).filter(QStringLiteral(".ready."));
        ASSERT_EQ(ready.size(), kMessages);
        db.exec(QStringLiteral("update FicheirosRecebe set Processada = 'S'"));
        if (!c.lockShown) {
            for (const QString &lock : locksIn(in))
                ASSERT_TRUE(QFile::remove(in + u'/' + lock));
        }
        ControllerLog log;
        {
            ControllerCycle cycle(opener.opener(), clock, sink, QStringLiteral(","));
            cycle.setReceivers({QStringLiteral("0012")});
            for (int round = 0; round < 2; ++round)
                ASSERT_EQ(cycle.run(), ControllerCycle::Outcome::Completed);
        }
        EXPECT_TRUE(filesIn(in, false).isEmpty()) << s(filesIn(in).join(u' '));
        const QStringList left = startingWith(filesIn(in), QStringLiteral(".zpc.")).filter(QStringLiteral(".ready."));
        EXPECT_EQ(left, c.lockShown ? QStringList() : ready);
        EXPECT_EQ(log.mentioning(QStringLiteral("has no record though its message")), c.lockShown ? 0 : kMessages)
            << s(log.lines.join(u'\n'));
        EXPECT_EQ(count(QStringLiteral("select count(*) from FicheirosRecebe where Processada = 'S'")), kMessages);
    }
}

TEST_P(ExactlyOnceEdges, ADeadControllersLockThatCannotBeTestedIsReportedAndWhatItCommittedIsSettled) {
    // Its lock file belongs to another user (opening it fails): the records
    // decide. Committed files go into place, files whose message this
    // controller then marks go, and every message ends exactly once.
    for (const StepCase &c : kSteps) {
        SCOPED_TRACE(c.name);
        arrange();
        ASSERT_EQ(crashAt(c.step), 0);
        QStringList locks = locksIn(in) + locksIn(out);
        ASSERT_FALSE(locks.isEmpty());
        fs::FaultPlan plan;
        plan.lockOpenFails = true;
        plan.pathContains = locks.first();
        ControllerLog log;
        {
            fs::ScopedFaults faults(plan);
            ASSERT_EQ(runCyclesOfOneRun(3), ControllerCycle::Outcome::Completed);
        }
        EXPECT_GT(plan.hits, 0);
        // Reported once per folder holding it, in one run.
        const qsizetype holding =
            (locksIn(in).contains(locks.first()) ? 1 : 0) + (locksIn(out).contains(locks.first()) ? 1 : 0);
        EXPECT_EQ(log.mentioning(QStringLiteral("cannot be tested")), holding) << s(log.lines.join(u'\n'));
        // Only its lock files are left of it.
        for (const QString &dir : {in, out})
            for (const QString &name : startingWith(filesIn(dir), QStringLiteral(".zpc.")))
                EXPECT_EQ(s(name), s(locks.first())) << s(dir);
        for (const QString &dir : {in, out})
            QFile::remove(dir + u'/' + locks.first());
        expectExactlyOnce();
    }
}

TEST_P(ExactlyOnceEdges, AControllerWhoseLockWasRemovedWhileItRunsLosesAndRepeatsNothing) {
    // A clean-up (or a share that does not show the other machine's lock)
    // removes A's lock files while A stands at a step; B runs meanwhile.
    for (const StepCase &c : kSteps) {
        SCOPED_TRACE(c.name);
        arrange();
        RecordingSink sinkA, sinkB;
        TestOpener openerA, openerB;
        {
            ControllerCycle a(openerA.opener(), clock, sinkA, QStringLiteral(","));
            ControllerCycle b(openerB.opener(), clock, sinkB, QStringLiteral(","));
            a.setReceivers({QStringLiteral("0012")});
            b.setReceivers({QStringLiteral("0012")});
            bool stopped = false;
            a.setStepHook([&](CycleStep at) {
                if (at != c.step || stopped)
                    return;
                stopped = true;
                const QString lock = QStringLiteral(".zpc.") + a.operations().instance().id() + QStringLiteral(".lock");
                int removed = 0;
                for (const QString &dir : {in, out})
                    removed += QFile::remove(dir + u'/' + lock) ? 1 : 0;
                EXPECT_GT(removed, 0);
                EXPECT_EQ(b.run(), ControllerCycle::Outcome::Completed);
            });
            EXPECT_EQ(a.run(), ControllerCycle::Outcome::Completed);
            EXPECT_TRUE(stopped);
            for (int round = 0; round < 2; ++round) {
                EXPECT_EQ(b.run(), ControllerCycle::Outcome::Completed);
                EXPECT_EQ(a.run(), ControllerCycle::Outcome::Completed);
            }
        }
        expectExactlyOnce();
        const QStringList lines = sinkA.lines + sinkB.lines;
        EXPECT_EQ(lines.filter(QStringLiteral("Documento recebido")).size(), kMessages) << s(lines.join(u'|'));
        EXPECT_EQ(lines.filter(QStringLiteral("Envio de Resposta")).size(), kMessages / 2);
        EXPECT_EQ(lines.filter(QStringLiteral("Envio ao Fornecedor")).size(), 2);
    }
}

TEST_P(ExactlyOnceEdges, ARefusedReplyCommitsNothingOfItsMessageAndAnAcceptedOneCommitsAll) {
    // Replies after the first are refused (a trigger): those requests stay
    // waiting with no file, no reply and no record; once the database takes
    // replies again each is answered once. A stop at each step meanwhile.
    for (const StepCase &c : kSteps) {
        SCOPED_TRACE(c.name);
        arrange();
        db.exec(QStringLiteral("create trigger refuse_reply before insert on FicheirosEnviar "
                               "when new.Tipo = '9012' and (select count(*) from FicheirosEnviar "
                               "where Tipo = '9012') >= 1 begin select raise(abort, 'resposta recusada'); end"));
        crashAt(c.step);
        ControllerLog log;
        runToTheEnd();
        EXPECT_EQ(count(QStringLiteral("select count(*) from FicheirosRecebe where Processada = 'N'")), 2);
        EXPECT_EQ(count(QStringLiteral("select count(*) from FicheirosEnviar where Tipo = '9012'")), 1);
        EXPECT_EQ(filesIn(in).size(), kMessages - 2) << s(filesIn(in).join(u' '));
        EXPECT_EQ(count(QStringLiteral("select count(*) from ControladorFicheiros")), 0);
        EXPECT_EQ(log.mentioning(QStringLiteral("resposta recusada")), 2 * 3) << s(log.lines.join(u'\n'));
        db.exec(QStringLiteral("drop trigger refuse_reply"));
        runToTheEnd();
        expectExactlyOnce();
    }
}

TEST_F(ExactlyOnceTest, InFlightNamesMatchNoOrderFilePatternAndAReaderTakingThemChangesNothing) {
    // A reader that lists without the Unix dot rule (a Windows client, a glob
    // of its own) takes every name matching its pattern at every step.
    const QStringList patterns{"*.TXT", "*.txt", "N*.TXT", "N?.TXT", "*TXT", "*.TX?", "ORD*.TXT", "*.XML"};
    const QString taken = folder(QStringLiteral("levados"));
    arrange();
    int looked = 0;
    {
        ControllerCycle cycle(opener.opener(), clock, sink, QStringLiteral(","));
        cycle.setReceivers({QStringLiteral("0012")});
        cycle.setMarkBatchAge(kOneBatchMs);
        cycle.setStepHook([&](CycleStep at) {
            for (const QString &dir : {in, out})
                for (const QString &name : startingWith(filesIn(dir), QStringLiteral(".zpc."))) {
                    ++looked;
                    for (const QString &pattern : patterns)
                        EXPECT_FALSE(fs::matchesWildcard(name, pattern)) << s(name) << " ~ " << s(pattern);
                }
            // Before the batch's first file is in place (then it is the reader's own).
            if (at != CycleStep::AfterTemporaryWrite && at != CycleStep::AfterReadyRename &&
                at != CycleStep::AfterCommit)
                return;
            for (const QString &name : filesIn(in))
                if (fs::matchesWildcard(name, QStringLiteral("*.TXT")))
                    QFile::rename(in + u'/' + name, taken + u'/' + name);
        });
        ASSERT_EQ(cycle.run(), ControllerCycle::Outcome::Completed);
    }
    EXPECT_GT(looked, 0);
    EXPECT_TRUE(filesIn(taken).isEmpty()) << s(filesIn(taken).join(u' '));
    runToTheEnd();
    expectExactlyOnce();
}

// Refuses rename-without-replace (the hard-link fallback runs) and stops the
// process between the link and the unlink of the n-th move.
class StopBetweenLinkAndUnlink : public fs::FaultPlan {
public:
    explicit StopBetweenLinkAndUnlink(int stopAt) : m_stopAt(stopAt) { noReplaceRefused = true; }
    void linked(const QString &from, const QString &to) override {
        (void)from;
        (void)to;
        if (++m_links == m_stopAt)
            ::_exit(0);
    }

private:
    int m_stopAt;
    int m_links = 0;
};

TEST_F(ExactlyOnceTest, WithoutRenameWithoutReplaceAStopBetweenLinkAndUnlinkRepeatsNothing) {
    for (int stopAt = 1;; ++stopAt) {
        SCOPED_TRACE("stopped after link " + std::to_string(stopAt));
        arrange();
        StopBetweenLinkAndUnlink stop(stopAt);
        const int ended = crashAt(std::nullopt, &stop);
        ASSERT_TRUE(ended == 0 || ended == 4) << ended;
        {
            fs::FaultPlan share;
            share.noReplaceRefused = true;
            fs::ScopedFaults faults(share);
            runToTheEnd();
        }
        expectExactlyOnce();
        if (ended == 4)
            break;
        ASSERT_LT(stopAt, 100);
    }
}

TEST_F(ExactlyOnceTest, AHiddenTwinWhoseFileTheReaderMovedAwayIsNotPlacedAgain) {
    // Stopped between the link and the unlink of a final rename, then the
    // reader moves the files it sees away before the restart: the hidden
    // twin still shares its file with the moved one, so each order file
    // reaches the reader once.
    const QString taken = folder(QStringLiteral("lidos"));
    int twins = 0;
    for (int stopAt = 1;; ++stopAt) {
        SCOPED_TRACE("stopped after link " + std::to_string(stopAt));
        arrange();
        for (const QString &name : filesIn(taken))
            QFile::remove(taken + u'/' + name);
        StopBetweenLinkAndUnlink stop(stopAt);
        const int ended = crashAt(std::nullopt, &stop);
        ASSERT_TRUE(ended == 0 || ended == 4) << ended;
        for (const QString &name : filesIn(in, false)) {
            if (name.endsWith(QLatin1String(".TXT"))) {
                ASSERT_TRUE(QFile::rename(in + u'/' + name, taken + u'/' + name));
            }
        }
        if (filesIn(in).size() > filesIn(in, false).size() + 1 && !filesIn(taken).isEmpty())
            ++twins;
        {
            fs::FaultPlan share;
            share.noReplaceRefused = true;
            fs::ScopedFaults faults(share);
            runToTheEnd();
        }
        for (int i = 0; i < kMessages; ++i) {
            const QString name = QStringLiteral("N%1.TXT").arg(i);
            EXPECT_EQ(int(filesIn(in, false).contains(name)) + int(filesIn(taken).contains(name)), 1) << s(name);
        }
        EXPECT_EQ(count(QStringLiteral("select count(*) from FicheirosRecebe where Processada = 'S'")), kMessages);
        if (ended == 4)
            break;
        ASSERT_LT(stopAt, 100);
    }
    EXPECT_GT(twins, 0);
}

TEST_P(ExactlyOnceEdges, NamesUpToTheFileSystemsLimitAreSentAndPlacedOnce) {
    // The longest names the equivalences and the folder hold (a stamped client
    // name of 50 two-byte characters, a supplier file of 255 bytes): the
    // hidden names stay within the limit.
    const QString client = QString(50, QChar(0xe7));
    const QString supplier = QStringLiteral("ORD") + QString(110, QChar(0xe9)) + QString(28, u'X'); // 251 bytes + .TXT
    ASSERT_EQ(QFile::encodeName(supplier + QStringLiteral(".TXT")).size(), 255);
    for (const std::optional<CycleStep> stop :
         {std::optional<CycleStep>(), std::optional<CycleStep>(CycleStep::AfterCommit),
          std::optional<CycleStep>(CycleStep::AfterSupplierMove)}) {
        SCOPED_TRACE(stop ? stepName(*stop) : "no stop");
        arrange();
        db.exec(QStringLiteral("delete from FicheirosRecebe"));
        db.exec(QStringLiteral("update EquivalenciasClientes set NomeFicheiro = ?, NomeFicheiro_DataHora = 'S' "
                               "where CodigoBVX = 'P1'"),
                {client});
        addReceived(QStringLiteral("P1"), QStringLiteral("0012"), QStringLiteral("0001"),
                    orderContent(QStringLiteral("L1"), kTwoLines));
        QFile::remove(out + QStringLiteral("/ORD2.TXT"));
        ASSERT_TRUE(QFile::rename(out + QStringLiteral("/ORD1.TXT"), out + u'/' + supplier + QStringLiteral(".TXT")));
        if (stop) {
            ASSERT_EQ(crashAt(stop), 0);
        }
        ControllerLog log;
        runToTheEnd();
        ASSERT_EQ(filesIn(in).size(), 1) << s(filesIn(in).join(u' '));
        EXPECT_TRUE(filesIn(in).first().startsWith(client + QStringLiteral("_2024_01_31_14_05_")));
        EXPECT_EQ(count(QStringLiteral("select count(*) from FicheirosRecebe where Processada = 'S'")), 1);
        EXPECT_EQ(count(QStringLiteral("select count(*) from FicheirosEnviar where Tipo = '0001'")), 1);
        EXPECT_TRUE(filesIn(out).isEmpty()) << s(filesIn(out).join(u' '));
        EXPECT_EQ(count(QStringLiteral("select count(*) from ControladorFicheiros")), 0);
        EXPECT_EQ(log.mentioning(QStringLiteral("too long")), 0) << s(log.lines.join(u'\n'));
    }
}

TEST_P(ExactlyOnceEdges, TwoControllersStartedTogetherOnANewDatabaseBothCreateTheRecordTable) {
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        arrange();
        db.exec(QStringLiteral("drop table if exists ControladorFicheiros"));
        int start[2];
        ASSERT_EQ(::pipe(start), 0);
        pid_t children[2];
        for (pid_t &child : children) {
            child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                ::close(start[1]);
                char go;
                (void)!::read(start[0], &go, 1); // returns once the parent closes its end
                RecordingSink childSink;
                TestOpener childOpener;
                ControllerCycle cycle(childOpener.opener(), clock, childSink, QStringLiteral(","));
                cycle.setReceivers({QStringLiteral("0012")});
                const bool completed = cycle.run() == ControllerCycle::Outcome::Completed;
                ::_exit(completed && childSink.lines.filter(QStringLiteral("ATENÇÃO")).isEmpty() ? 0 : 1);
            }
        }
        ::close(start[0]);
        ::close(start[1]);
        for (const pid_t child : children) {
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
        runToTheEnd();
        expectExactlyOnce();
    }
}

TEST_P(ExactlyOnceEdges, AnEarlierVersionsRecordsAndHiddenNamesAreSettled) {
    // Its table had two columns, its hidden names carried the final name.
    arrange();
    db.exec(QStringLiteral("drop table if exists ControladorFicheiros"));
    db.exec(QStringLiteral("create table ControladorFicheiros (Ficheiro varchar(4000) not null, "
                           "Instancia varchar(16) not null)"));
    const QString dead = QStringLiteral("00000000000000aa");
    const qint64 key =
        db.scalar(QStringLiteral("select NumRegisto from FicheirosRecebe where Emissor = 'P1'")).toLongLong();
    db.exec(QStringLiteral("update FicheirosRecebe set Processada = 'S' where NumRegisto = ?"), {key});
    const QString ready = in + QStringLiteral("/.zpc.") + dead + QStringLiteral(".ready.") + QString::number(key) +
                          QStringLiteral(".N1.TXT");
    db.folder().write(QStringLiteral("clientes/") + QFileInfo(ready).fileName(), expectedFile(1));
    db.exec(QStringLiteral("insert into ControladorFicheiros (Ficheiro, Instancia) values (?, ?)"), {ready, dead});
    // A send file it had moved aside, never committed: back under its name.
    ASSERT_TRUE(QFile::rename(out + QStringLiteral("/ORD2.TXT"),
                              out + QStringLiteral("/.zpc.") + dead + QStringLiteral(".send.ORD2.TXT")));
    for (const QString &dir : {in, out})
        db.folder().write(QFileInfo(dir).fileName() + QStringLiteral("/.zpc.") + dead + QStringLiteral(".lock"), "");
    runToTheEnd();
    expectExactlyOnce();
}

// ------------------------------------------------------- the folders' paths

// Another user plants "loja" in a folder others can write (no sticky bit),
// leading to the user's own folders; the equivalences name folders beneath
// it. Nothing is written, taken or deleted there, said once per run and
// folder; the user's own link in the user's own folder is followed. Another
// user's link is planted only where the test runs as root; the user's own
// link in such a folder is refused by the same rule.
TEST_F(ExactlyOnceTest, ALinkPlantedUpAControllerFoldersPathLeavesEverythingThere) {
    const struct {
        const char *what;
        mode_t holderMode;
        bool otherOwner;
        bool refused;
    } cases[] = {
        {"the user's link in a folder others can write", 0777, false, true},
        {"another user's link in a folder others can write", 0777, true, true},
        {"the user's link in the user's folder", 0755, false, false},
    };
    const QByteArray order = kSupplierHead + "A,1\r\n$.$\r\n";
    int n = 0;
    for (const auto &c : cases) {
        if (c.otherOwner && ::geteuid() != 0)
            continue; // only root can give a link to another user
        SCOPED_TRACE(c.what);
        for (const char *table : {"FicheirosRecebe", "FicheirosEnviar", "EquivalenciasClientes",
                                  "EquivalenciasFornecedores", "Encomendas_Fornecedores"})
            db.exec(QStringLiteral("delete from ") + QLatin1String(table));
        const QString pub = folder(QStringLiteral("pub%1").arg(n));
        const QString docs = folder(QStringLiteral("Documentos%1").arg(n));
        const QString cli = folder(QStringLiteral("Documentos%1/cli").arg(n));
        const QString sup = folder(QStringLiteral("Documentos%1/sup").arg(n));
        ++n;
        ASSERT_EQ(::chmod(QFile::encodeName(pub).constData(), c.holderMode), 0);
        const QByteArray link = QFile::encodeName(pub + QStringLiteral("/loja"));
        ASSERT_EQ(::symlink(QFile::encodeName(docs).constData(), link.constData()), 0);
        if (c.otherOwner) {
            ASSERT_EQ(::lchown(link.constData(), 65534, 65534), 0);
        }
        db.folder().write(QStringLiteral("Documentos%1/sup/ORD1.TXT").arg(n - 1), order);
        addClient(QStringLiteral("0012"), QStringLiteral("P0"), pub + QStringLiteral("/loja/cli/"));
        addSupplier(QStringLiteral("0012"), QStringLiteral("0077"), pub + QStringLiteral("/loja/sup/"));
        const qint64 row = addReceived(QStringLiteral("P0"), QStringLiteral("0012"), QStringLiteral("0001"),
                                       orderContent(QStringLiteral("D0"), kTwoLines));
        ControllerLog log;
        ASSERT_EQ(runCyclesOfOneRun(3), ControllerCycle::Outcome::Completed);
        if (c.refused) {
            EXPECT_TRUE(filesIn(cli).isEmpty()) << s(filesIn(cli).join(u' '));
            EXPECT_EQ(filesIn(sup), QStringList{"ORD1.TXT"});
            EXPECT_EQ(db.folder().read(QStringLiteral("Documentos%1/sup/ORD1.TXT").arg(n - 1)), order);
            EXPECT_EQ(s(processada(row)), "N");
            EXPECT_EQ(count(QStringLiteral("select count(*) from FicheirosEnviar")), 0);
            EXPECT_EQ(log.mentioning(QStringLiteral("cannot be used")), 2) << s(log.lines.join(u'\n'));
            EXPECT_EQ(log.mentioning(QStringLiteral("/loja/cli\" cannot be used")), 1);
            EXPECT_EQ(log.mentioning(QStringLiteral("/loja/sup\" cannot be used")), 1);
        } else {
            EXPECT_EQ(filesIn(cli, false), QStringList{"NOTA.TXT"});
            EXPECT_TRUE(filesIn(sup, false).isEmpty());
            EXPECT_EQ(s(processada(row)), "S");
            EXPECT_EQ(count(QStringLiteral("select count(*) from FicheirosEnviar where Tipo = '0001'")), 1);
            EXPECT_EQ(log.mentioning(QStringLiteral("cannot be used")), 0) << s(log.lines.join(u'\n'));
        }
        ::unlink(link.constData());
    }
}

// Both sides refuse a folder that is not absolute, with the same reason,
// whatever the working folder holds.
TEST_F(ExactlyOnceTest, ARelativeFolderIsRefusedOnBothSides) {
    const QString work = folder(QStringLiteral("trabalho"));
    const QString relative = folder(QStringLiteral("trabalho/rel"));
    db.folder().write(QStringLiteral("trabalho/rel/ORD1.TXT"), kSupplierHead + "A,1\r\n$.$\r\n");
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(work));
    struct Case {
        const char *what;
        bool client;
    } cases[] = {{"client", true}, {"supplier", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        db.exec(QStringLiteral("delete from EquivalenciasClientes"));
        db.exec(QStringLiteral("delete from EquivalenciasFornecedores"));
        db.exec(QStringLiteral("delete from FicheirosRecebe"));
        qint64 row = 0;
        if (c.client) {
            addClient(QStringLiteral("0012"), QStringLiteral("0099"), QStringLiteral("rel\\"));
            row = addReceived(QStringLiteral("0099"), QStringLiteral("0012"), QStringLiteral("0001"),
                              orderContent(QStringLiteral("A"), kTwoLines));
        } else {
            addSupplier(QStringLiteral("0012"), QStringLiteral("0077"), QStringLiteral("rel/"));
        }
        ControllerLog log;
        ASSERT_EQ(runCyclesOfOneRun(2), ControllerCycle::Outcome::Completed);
        EXPECT_EQ(log.mentioning(QStringLiteral("the folder \"rel\" is not an absolute path")), 1)
            << s(log.lines.join(u'\n'));
        if (c.client) {
            EXPECT_EQ(s(processada(row)), "N");
        }
        EXPECT_EQ(filesIn(relative), QStringList{"ORD1.TXT"});
        EXPECT_EQ(count(QStringLiteral("select count(*) from FicheirosEnviar")), 0);
    }
    ASSERT_TRUE(QDir::setCurrent(previous));
}

// The program's warnings about files and the controller while it lives.
struct FilesAndControllerLog : test::LoggedWarnings {
    FilesAndControllerLog() : LoggedWarnings({"zp.controller", "zp.files"}) {}
};

// A client's folder is a drop box: its reader's account owns it and lets the
// controller's account write in it but not list it (0733, or 1733 with the
// sticky bit). Each order is written there once, with one line saying the
// folder is neither listed nor synced; after a kill between the commit and
// the renames, the next start settles the files its records name there
// without a listing. As root the controller plays another account; else the
// folder is the user's own with its read bit off.
TEST_F(ExactlyOnceTest, ADropBoxFolderGetsEachOrderOnceWithoutBeingListed) {
    constexpr uid_t kReader = 47130, kController = 47131;
    const bool root = ::geteuid() == 0;
    const struct {
        const char *what;
        mode_t mode;
        std::optional<CycleStep> kill;
    } cases[] = {
        {"0733", 0733, std::nullopt},
        {"1733", 01733, std::nullopt},
        {"0733, killed after the commit", 0733, CycleStep::AfterCommit},
        {"1733, killed after the commit", 01733, CycleStep::AfterCommit},
        {"0733, killed between the final renames", 0733, CycleStep::BetweenFinalRenames},
        {"1733, killed between the final renames", 01733, CycleStep::BetweenFinalRenames},
    };
    if (root) {
        // The controller's account reaches the database and the supplier folder.
        ASSERT_EQ(::chmod(QFile::encodeName(db.folder().path()).constData(), 0777), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(db.databasePath()).constData(), 0666), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(out).constData(), 0777), 0);
    }
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // A new folder each time (the earlier one kept aside, so it is told
        // apart by what it is): the line is said once per folder and run.
        ASSERT_TRUE(QDir().rename(in, in + QStringLiteral(".%1").arg(n++)));
        ASSERT_TRUE(QDir().mkdir(in));
        arrange();
        const QByteArray box = QFile::encodeName(in);
        if (root) {
            ASSERT_EQ(::chown(box.constData(), kReader, kReader), 0);
        }
        ASSERT_EQ(::chmod(box.constData(), root ? c.mode : c.mode & ~mode_t(0400)), 0);
        FilesAndControllerLog log;
        {
            std::optional<zp::test::AsUser> account;
            if (root) {
                account.emplace(kController, std::vector<gid_t>{gid_t(kController)});
                ASSERT_TRUE(account->playing());
            }
            if (c.kill) {
                ASSERT_EQ(crashAt(*c.kill), 0);
            }
            runToTheEnd();
        }
        ASSERT_EQ(::chmod(box.constData(), 0755), 0);
        expectExactlyOnce();
        EXPECT_EQ(log.lines.filter(in).size(), 1) << s(log.lines.join(u'\n'));
        EXPECT_EQ(log.lines.filter(QStringLiteral("\"%1\" cannot be read").arg(in)).size(), 1)
            << s(log.lines.join(u'\n'));
        EXPECT_EQ(sink.lines.filter(QStringLiteral("   - Documento recebido de Cliente Um    [N")).size(),
                  c.kill == CycleStep::BetweenFinalRenames ? kMessages - 1 : kMessages)
            << s(sink.lines.join(u'\n'));
        sink.lines.clear();
    }
}

// ------------------------------------------------------ evidence and mounts

// Ends the process once the file layer removed a lock file (a kill or power
// cut right after the deletion).
class StopAfterLockRemoval : public fs::Faults {
public:
    void removed(const QString &path) override {
        if (path.endsWith(QLatin1String(".lock")))
            ::_exit(0);
    }
};

TEST_F(ExactlyOnceTest, ADeadControllersLockGoesOnlyAfterItsRecordsSoACrashStrandsNone) {
    // A controller stopped at a step; the next one dies right after it
    // deleted the dead one's lock file. The folder still reads as the
    // records' folder at the next start: nothing is kept as foreign, every
    // record is forgotten and every order is there once.
    for (const StepCase &c : kSteps) {
        SCOPED_TRACE(c.name);
        arrange();
        ASSERT_EQ(crashAt(c.step), 0);
        StopAfterLockRemoval stop;
        ASSERT_EQ(crashAt(std::nullopt, &stop), 0);
        ControllerLog log;
        runToTheEnd();
        expectExactlyOnce();
        EXPECT_EQ(log.mentioning(QStringLiteral("looks empty or foreign")), 0) << s(log.lines.join(u'\n'));
        EXPECT_TRUE(locksIn(in).isEmpty()) << s(locksIn(in).join(u' '));
        EXPECT_TRUE(locksIn(out).isEmpty()) << s(locksIn(out).join(u' '));
    }
}

// A mount namespace of this process's own, so its mounts go with it; false
// where that is not allowed (not root, or a container that refuses it).
bool ownMountNamespace() {
    return ::geteuid() == 0 && ::unshare(CLONE_NEWNS) == 0 &&
           ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

TEST_F(ExactlyOnceTest, ALockBuriedUnderAMountVouchesForNothingAndTheFolderGetsNothingNewMeanwhile) {
    // A controller starts before the share is mounted and leaves its lock in
    // the bare mount point; the share is mounted over it, a batch is
    // committed there and the process is killed before its renames. The next
    // start, again before the share, must keep the records and deliver
    // nothing into the bare folder (its new message waits); once the share
    // is back every order is placed exactly once. The share is a real bind
    // mount where the test may mount (in a mount namespace of the child's
    // own), else a folder swapped into the mount point's place.
    const bool canMount = inChild([] { ::_exit(ownMountNamespace() ? 0 : 1); }) == 0;
    const struct {
        const char *what;
        bool mount;
    } cases[] = {{"a folder swapped in", false}, {"a bind mount", true}};
    const QString bare = in + QStringLiteral(".bare"), share = in + QStringLiteral(".share");
    for (const auto &c : cases) {
        if (c.mount && !canMount)
            continue;
        SCOPED_TRACE(c.what);
        for (const char *table : {"FicheirosRecebe", "FicheirosEnviar", "EquivalenciasClientes",
                                  "EquivalenciasFornecedores", "Encomendas_Fornecedores"})
            db.exec(QStringLiteral("delete from ") + QLatin1String(table));
        for (const QString &dir : {in, share, bare})
            QDir(dir).removeRecursively();
        ASSERT_TRUE(QDir().mkdir(in));
        ASSERT_TRUE(QDir().mkdir(share));
        for (int i = 0; i < 5; ++i)
            addClient(QStringLiteral("0012"), QStringLiteral("P%1").arg(i), in + u'/', QStringLiteral("N%1").arg(i));
        auto receive = [this](int i) {
            return addReceived(QStringLiteral("P%1").arg(i), QStringLiteral("0012"), QStringLiteral("0001"),
                               orderContent(QStringLiteral("D%1").arg(i), kTwoLines));
        };
        // The share over the mount point, in the calling process (a mount
        // goes with the child's namespace; a swapped folder is undone).
        auto mountShare = [&] {
            return c.mount ? ::mount(QFile::encodeName(share).constData(), QFile::encodeName(in).constData(), nullptr,
                                     MS_BIND, nullptr) == 0
                           : QDir().rename(in, bare) && QDir().rename(share, in);
        };
        auto runInChild = [&](bool shareFirst, const std::function<void(ControllerCycle &)> &run) {
            return inChild([&] {
                if (c.mount && !ownMountNamespace())
                    ::_exit(5);
                if (shareFirst && !mountShare())
                    ::_exit(6);
                FakeClock childClock(clock.now());
                RecordingSink childSink;
                TestOpener childOpener;
                ControllerCycle cycle(childOpener.opener(), childClock, childSink, QStringLiteral(","));
                cycle.setReceivers({QStringLiteral("0012")});
                cycle.setMarkBatchAge(kOneBatchMs);
                run(cycle);
                ::_exit(0);
            });
        };
        QList<qint64> rows{receive(0)};
        const int ended = runInChild(false, [&](ControllerCycle &cycle) {
            bool armed = false;
            cycle.setStepHook([&](CycleStep at) {
                if (armed && at == CycleStep::AfterCommit)
                    ::_exit(0);
            });
            if (cycle.run() != ControllerCycle::Outcome::Completed || !mountShare())
                ::_exit(7);
            for (int i = 1; i < 4; ++i)
                receive(i);
            armed = true;
            cycle.run();
            ::_exit(4);
        });
        ASSERT_EQ(ended, 0);
        if (!c.mount) {
            ASSERT_TRUE(QDir().rename(in, share));
            ASSERT_TRUE(QDir().rename(bare, in));
        }
        ASSERT_EQ(filesIn(share).filter(QStringLiteral(".ready.")).size(), 3) << s(filesIn(share).join(u' '));
        for (int i = 1; i < 4; ++i)
            rows.append(db.scalar(QStringLiteral("select NumRegisto from FicheirosRecebe where Emissor = ?"),
                                  {QStringLiteral("P%1").arg(i)})
                            .toLongLong());

        // The next start before the share: the bare folder and the old lock.
        rows.append(receive(4));
        {
            ControllerLog log;
            ASSERT_EQ(runCyclesOfOneRun(2), ControllerCycle::Outcome::Completed);
            EXPECT_EQ(count(QStringLiteral("select count(*) from ControladorFicheiros")), 3);
            EXPECT_EQ(s(processada(rows.at(4))), "N");
            EXPECT_EQ(filesIn(in, false), QStringList{"N0.TXT"});
            EXPECT_EQ(log.mentioning(QStringLiteral("looks empty or foreign (a share not mounted?)")), 1)
                << s(log.lines.join(u'\n'));
            EXPECT_EQ(log.mentioning(QStringLiteral("its new messages wait")), 1) << s(log.lines.join(u'\n'));
        }

        // The share back in place.
        ASSERT_EQ(runInChild(true,
                             [](ControllerCycle &cycle) {
                                 for (int round = 0; round < 2; ++round)
                                     if (cycle.run() != ControllerCycle::Outcome::Completed)
                                         ::_exit(8);
                             }),
                  0);
        const QString shareNow = c.mount ? share : in, bareNow = c.mount ? in : bare;
        EXPECT_EQ(filesIn(shareNow, false), QStringList({"N1.TXT", "N2.TXT", "N3.TXT", "N4.TXT"}));
        EXPECT_EQ(filesIn(bareNow, false), QStringList{"N0.TXT"});
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(s(processada(rows.at(i))), "S") << i;
        for (int i = 1; i < 5; ++i) {
            QFile placed(shareNow + QStringLiteral("/N%1.TXT").arg(i));
            ASSERT_TRUE(placed.open(QIODevice::ReadOnly)) << i;
            EXPECT_EQ(placed.readAll(), expectedFile(i)) << i;
        }
        EXPECT_EQ(count(QStringLiteral("select count(*) from ControladorFicheiros")), 0);
        EXPECT_TRUE(filesIn(shareNow).filter(QStringLiteral(".ready.")).isEmpty()) << s(filesIn(shareNow).join(u' '));
        if (!c.mount) {
            ASSERT_TRUE(QDir().rename(in, share));
            ASSERT_TRUE(QDir().rename(bare, in));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, ExactlyOnceEdges, ::testing::Values(AppPath::Sqlite, AppPath::Odbc),
                         [](const auto &info) { return std::string(info.param == AppPath::Odbc ? "Odbc" : "Sqlite"); });

} // namespace

// ------------------------------------------------- one folder, many spellings

// The folder's path with its last "/" doubled.
QString doubledSlash(const QString &folderPath) {
    QString doubled = folderPath;
    return doubled.insert(doubled.lastIndexOf(u'/'), u'/');
}

// A lost connection as FreeTDS reports one (the server gone mid-answer).
db::DatabaseError lostConnection() {
    return db::DatabaseError::fromDriver(db::mapErrorNumber(QStringLiteral("08S01"), 20006),
                                         QStringLiteral("Write to the server failed"), QStringLiteral("08S01"), 20006);
}

// Lines that would say something went wrong where nothing did.
QStringList falseLines(const ControllerLog &log, const RecordingSink &sink) {
    QStringList found;
    for (const QString &line : log.lines)
        if (line.contains(QLatin1String(" stays")) || line.contains(QLatin1String("does not take")) ||
            line.contains(QLatin1String("looks empty or foreign")) || line.contains(QLatin1String("no record")))
            found.append(line);
    return found + sink.lines.filter(QStringLiteral("ATENÇÃO"));
}

TEST_F(ExactlyOnceTest, AFolderNamedTwiceRenamedOrMovedAfterAKillHasEveryOrderPlacedOnce) {
    // A controller killed between a batch's commit and its renames; then the
    // folder is read under another spelling (some partners' equivalences name
    // it through the user's own link or with a doubled slash, or all of them
    // were edited to a link, or the folder was moved and they were edited to
    // match), and every order goes into place exactly once, with no line
    // saying anything stays.
    const QString link = db.folder().file(QStringLiteral("atalho"));
    ASSERT_TRUE(QFile::link(in, link));
    const QString plain = in;
    const QString moved = db.folder().file(QStringLiteral("clientes-movida"));
    enum class After { Nothing, EditedToLink, Moved };
    struct Case {
        const char *what;
        QString oddPartners; // the folder the odd partners' equivalences name
        After after;
    } cases[] = {
        {"the user's own link", link, After::Nothing},
        {"a doubled slash", doubledSlash(plain), After::Nothing},
        {"edited to a link after the kill", plain, After::EditedToLink},
        {"moved and edited after the kill", plain, After::Moved},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        in = plain;
        arrange();
        db.exec(QStringLiteral("update EquivalenciasClientes set Directorio = ? where CodigoBVX in ('P1', 'P3', 'P5')"),
                {c.oddPartners});
        ASSERT_EQ(crashAt(CycleStep::AfterCommit), 0);
        ASSERT_EQ(startingWith(filesIn(in), QStringLiteral(".zpc.")).filter(QStringLiteral(".ready.")).size(),
                  kMessages);
        if (c.after == After::EditedToLink) {
            db.exec(QStringLiteral("update EquivalenciasClientes set Directorio = ?"), {link});
        } else if (c.after == After::Moved) {
            ASSERT_TRUE(QDir().rename(plain, moved));
            db.exec(QStringLiteral("update EquivalenciasClientes set Directorio = ?"), {moved});
            in = moved;
        }
        ControllerLog log;
        sink.lines.clear();
        runToTheEnd();
        if (c.after == After::Moved) {
            ASSERT_TRUE(QDir().rename(moved, plain));
            in = plain;
        }
        expectExactlyOnce();
        EXPECT_EQ(sink.lines.filter(QStringLiteral("Documento recebido")).size(), kMessages);
        EXPECT_TRUE(falseLines(log, sink).isEmpty()) << s(falseLines(log, sink).join(u'\n'));
    }
    in = plain;
}

// The folder copied with every file, hidden ones and lock files too, as a
// copy that keeps them all (cp -a, a mirror) makes it.
void copyFolder(const QString &from, const QString &to) {
    QDir().mkpath(to);
    for (const QString &name : QDir(from).entryList(QDir::Files | QDir::Hidden | QDir::System))
        QFile::copy(from + u'/' + name, to + u'/' + name);
}

// Ends the process at the nth hidden order file a recovery settles (deleted,
// or renamed to a visible name), as a kill there would.
class StopAtSettlement : public fs::Faults {
public:
    explicit StopAtSettlement(int n) : m_left(n) {}
    void renamed(const QString &from, const QString &to) override {
        if (hiddenOrder(from) && !QFileInfo(to).fileName().startsWith(QLatin1String(".zpc.")))
            counted();
    }
    void removed(const QString &path) override {
        if (hiddenOrder(path))
            counted();
    }

private:
    static bool hiddenOrder(const QString &path) {
        const QString name = QFileInfo(path).fileName();
        return name.startsWith(QLatin1String(".zpc.")) &&
               (name.contains(QLatin1String(".ready.")) || name.contains(QLatin1String(".send.")));
    }
    void counted() {
        if (--m_left == 0)
            ::_exit(0);
    }
    int m_left;
};

TEST_F(ExactlyOnceTest, AFolderCopiedAfterAKillGetsEachOrderOnceWhereItsEquivalenceNamesNow) {
    // A controller killed after a batch's commit, or with a supplier file
    // under its send name; the folder is then copied with its hidden files
    // and its lock file, the equivalences pointed at the copy and the old
    // folder left. Whatever kill comes while the next start settles them,
    // each order goes once into the copy and each supplier file is sent once
    // from it; nothing is said to stay and no order is left in the old folder.
    const QString plainIn = in, plainOut = out;
    const struct {
        const char *what;
        bool clients; // else the supplier folder
        int killAt;   // the settled file the next start is killed at (0: none)
    } cases[] = {
        {"client files", true, 0},
        {"client files, killed once the first original is deleted", true, 1},
        {"client files, killed once the first is in place", true, 2},
        {"client files, killed halfway", true, 7},
        {"a supplier file", false, 0},
        {"a supplier file, killed once its original is deleted", false, 1},
        {"a supplier file, killed once it is put back", false, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        in = plainIn;
        out = plainOut;
        const QString old = c.clients ? plainIn : plainOut;
        const QString copy = old + QStringLiteral("-copia");
        QDir(copy).removeRecursively();
        arrange();
        ASSERT_EQ(crashAt(c.clients ? CycleStep::AfterCommit : CycleStep::AfterSupplierMove), 0);
        ASSERT_FALSE(locksIn(old).isEmpty());
        copyFolder(old, copy);
        db.exec(c.clients ? QStringLiteral("update EquivalenciasClientes set Directorio = ?")
                          : QStringLiteral("update EquivalenciasFornecedores set Directorio = ?"),
                {copy});
        ControllerLog log;
        sink.lines.clear();
        if (c.killAt > 0) {
            StopAtSettlement stop(c.killAt);
            ASSERT_EQ(crashAt(std::nullopt, &stop), 0);
        }
        runToTheEnd();
        (c.clients ? in : out) = copy;
        expectExactlyOnce();
        // Nothing of an order is left there (a dead controller's lock file
        // may be, once nothing names the folder any more).
        EXPECT_EQ(filesIn(old, false), c.clients ? QStringList() : QStringList{QStringLiteral("ORD2.TXT")});
        EXPECT_EQ(startingWith(filesIn(old), QStringLiteral(".zpc.")), locksIn(old)) << s(filesIn(old).join(u' '));
        EXPECT_TRUE(falseLines(log, sink).isEmpty()) << s(falseLines(log, sink).join(u'\n'));
        if (c.killAt == 0) {
            EXPECT_EQ(sink.lines.filter(QStringLiteral("Documento recebido")).size(), c.clients ? kMessages : 0)
                << s(sink.lines.join(u'\n'));
        }
    }
    in = plainIn;
    out = plainOut;
}

TEST_F(ExactlyOnceTest, ACopiedFolderWhoseOrdersCannotBeToldApartKeepsThemAllAndSaysSo) {
    // A folder copied with its hidden files after a kill, where nothing tells
    // which copy an order belongs in: the partners' equivalences, pointed at
    // the copy, are inactive (committed files, both folders read); or the
    // files were never committed, their messages marked since elsewhere, and
    // only the copied lock file would vouch for their controller. Every file
    // stays in both folders, said once a run and naming its copy; once the
    // equivalences are active again each order is placed once in the copy.
    const QString plain = in;
    const QString copy = in + QStringLiteral("-copia");
    const struct {
        const char *what;
        CycleStep step;
        const char *said;
        bool namesOriginal; // the line about a copy names the original file
    } cases[] = {
        {"equivalences inactive", CycleStep::AfterCommit, "cannot be told from its copy", true},
        {"committed nowhere, only a copied lock", CycleStep::AfterReadyRename, "has no record though its message",
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        in = plain;
        QDir(copy).removeRecursively();
        arrange();
        ASSERT_EQ(crashAt(c.step), 0);
        const QStringList ready = startingWith(filesIn(in), QStringLiteral(".zpc.")).filter(QStringLiteral(".ready."));
        ASSERT_EQ(ready.size(), kMessages);
        copyFolder(in, copy);
        db.exec(QStringLiteral("update EquivalenciasClientes set Directorio = ?"), {copy});
        if (c.step == CycleStep::AfterCommit)
            db.exec(QStringLiteral("update EquivalenciasClientes set Activo = 'N'"));
        else
            db.exec(QStringLiteral("update FicheirosRecebe set Processada = 'S'"));
        ControllerLog log;
        ASSERT_EQ(runCyclesOfOneRun(3), ControllerCycle::Outcome::Completed);
        for (const QString &folder : {in, copy}) {
            EXPECT_TRUE(filesIn(folder, false).isEmpty()) << s(folder);
            EXPECT_EQ(startingWith(filesIn(folder), QStringLiteral(".zpc.")).filter(QStringLiteral(".ready.")), ready)
                << s(folder);
        }
        for (const QString &name : ready) {
            const QStringList about = log.lines.filter(u'"' + copy + u'/' + name + QStringLiteral("\" stays"));
            EXPECT_EQ(about.size(), 1) << s(name) << "\n" << s(log.lines.join(u'\n'));
            EXPECT_TRUE(about.value(0).contains(QLatin1String(c.said))) << s(about.value(0));
            if (c.namesOriginal) {
                EXPECT_TRUE(about.value(0).contains(in + u'/' + name)) << s(about.value(0));
            }
        }
        if (c.step == CycleStep::AfterCommit) {
            db.exec(QStringLiteral("update EquivalenciasClientes set Activo = 'S'"));
            runToTheEnd();
            in = copy;
            expectExactlyOnce();
            EXPECT_TRUE(filesIn(plain, false).isEmpty());
        }
    }
    in = plain;
}

TEST_F(ExactlyOnceTest, TwoSpellingsOfOneFolderInOneRunServeBothPartnersAndBothSuppliers) {
    // Two partners of one entity deliver to one folder, one of them through
    // the user's own link; two suppliers read one folder, one through a link.
    // One lock serves both spellings: nothing waits for the other's lock.
    const QString clientLink = db.folder().file(QStringLiteral("atalho-clientes"));
    const QString supplierLink = db.folder().file(QStringLiteral("atalho-fornecedores"));
    ASSERT_TRUE(QFile::link(in, clientLink));
    ASSERT_TRUE(QFile::link(out, supplierLink));
    arrange();
    db.exec(QStringLiteral("update EquivalenciasClientes set Directorio = ? where CodigoBVX in ('P1', 'P3', 'P5')"),
            {clientLink});
    db.exec(QStringLiteral("delete from EquivalenciasFornecedores"));
    addSupplier(QStringLiteral("0012"), QStringLiteral("0077"), out, QStringLiteral("ORD1*"));
    addSupplier(QStringLiteral("0012"), QStringLiteral("0078"), supplierLink, QStringLiteral("ORD2*"));
    ControllerLog log;
    ASSERT_EQ(runCyclesOfOneRun(1), ControllerCycle::Outcome::Completed);
    expectExactlyOnce();
    EXPECT_EQ(count(QStringLiteral("select count(*) from FicheirosEnviar where Tipo = '0001' and Receptor = '0078'")),
              1);
    EXPECT_EQ(sink.lines.filter(QStringLiteral("Envio ao Fornecedor")).size(), 2);
    EXPECT_TRUE(falseLines(log, sink).isEmpty()) << s(falseLines(log, sink).join(u'\n'));
}

TEST_F(ExactlyOnceTest, ASupplierFileThatStaysIsSaidOnceAndPassedOverWhateverItsFoldersSpelling) {
    // Two suppliers read one folder, the second through another spelling:
    // a file that stays is said once in the run and passed over by both,
    // so the next file is sent in the first cycle.
    const QString dir = folder(QStringLiteral("forn-duas"));
    const QString link = db.folder().file(QStringLiteral("atalho-forn-duas"));
    ASSERT_TRUE(QFile::link(dir, link));
    const struct {
        const char *what;
        QString other;
    } cases[] = {{"the user's own link", link}, {"a doubled slash", doubledSlash(dir)}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        for (const QString &name : filesIn(dir))
            QFile::remove(dir + u'/' + name);
        db.exec(QStringLiteral("delete from EquivalenciasFornecedores"));
        db.exec(QStringLiteral("delete from FicheirosEnviar"));
        addSupplier(QStringLiteral("0012"), QStringLiteral("0077"), dir, QStringLiteral("*"));
        addSupplier(QStringLiteral("0012"), QStringLiteral("0078"), c.other, QStringLiteral("*"));
        db.folder().write(QStringLiteral("forn-duas/A1.TXT"), kSupplierHead + "A,1\r\n");
        db.folder().write(QStringLiteral("forn-duas/ZZ.TXT"), kSupplierHead + "B,2\r\n$.$\r\n");
        ControllerLog log;
        ControllerCycle cycle(opener.opener(), clock, sink, QStringLiteral(","));
        cycle.setReceivers({QStringLiteral("0012")});
        ASSERT_EQ(cycle.run(), ControllerCycle::Outcome::Completed);
        EXPECT_EQ(filesIn(dir, false), QStringList{QStringLiteral("A1.TXT")});
        EXPECT_EQ(count(QStringLiteral("select count(*) from FicheirosEnviar where Tipo = '0001'")), 1);
        for (int round = 0; round < 2; ++round)
            ASSERT_EQ(cycle.run(), ControllerCycle::Outcome::Completed);
        EXPECT_EQ(log.mentioning(QStringLiteral("A1.TXT")), 1) << s(log.lines.join(u'\n'));
        EXPECT_EQ(count(QStringLiteral("select count(*) from FicheirosEnviar where Tipo = '0001'")), 1);
    }
}

TEST_F(ExactlyOnceTest, ASupplierOrderWhoseOutcomeWasUnknownOrWhoseFolderMovedIsSentOnce) {
    // The commit of the first order goes through and its answer is lost (the
    // connection dropped as the server answered); or a controller is killed
    // with a file under its send name and the folder is moved, the
    // equivalence edited to match. Each supplier file is one order message.
    const QString plain = out;
    const QString moved = db.folder().file(QStringLiteral("fornecedores-movida"));
    enum class Fault { AnswerLost, MovedAfterKill };
    const struct {
        const char *what;
        Fault fault;
    } cases[] = {{"the commit's answer lost", Fault::AnswerLost}, {"moved after a kill", Fault::MovedAfterKill}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        out = plain;
        arrange();
        sink.lines.clear();
        ControllerLog log;
        if (c.fault == Fault::AnswerLost) {
            ControllerCycle cycle(opener.opener(), clock, sink, QStringLiteral(","));
            cycle.setReceivers({QStringLiteral("0012")});
            bool dropped = false;
            cycle.setStepHook([&](CycleStep at) {
                if (at == CycleStep::SupplierCommitAnswer && !dropped) {
                    dropped = true;
                    throw lostConnection();
                }
            });
            EXPECT_EQ(cycle.run(), ControllerCycle::Outcome::Completed);
            ASSERT_TRUE(dropped);
            // Left under its send name for the database to decide.
            EXPECT_EQ(startingWith(filesIn(out), QStringLiteral(".zpc.")).filter(QStringLiteral(".send.")).size(), 1);
            EXPECT_EQ(log.mentioning(QStringLiteral("is read from the database by the next cycle")), 1);
            for (int round = 0; round < 2; ++round)
                ASSERT_EQ(cycle.run(), ControllerCycle::Outcome::Completed);
        } else {
            ASSERT_EQ(crashAt(CycleStep::AfterSupplierMove), 0);
            ASSERT_EQ(startingWith(filesIn(out), QStringLiteral(".zpc.")).filter(QStringLiteral(".send.")).size(), 1);
            ASSERT_TRUE(QDir().rename(plain, moved));
            db.exec(QStringLiteral("update EquivalenciasFornecedores set Directorio = ?"), {moved});
            out = moved;
            runToTheEnd();
            EXPECT_TRUE(falseLines(log, sink).isEmpty()) << s(falseLines(log, sink).join(u'\n'));
            ASSERT_TRUE(QDir().rename(moved, plain));
            out = plain;
        }
        expectExactlyOnce();
    }
    out = plain;
}

TEST_F(ExactlyOnceTest, AConnectionLostWhileAReplyIsWrittenIsSaidSoAndNothingIsMarked) {
    // Not a refusal by the database: the cycle ends saying the connection
    // failed, every message of the batch waits with no file, and the next
    // cycle delivers each once.
    arrange();
    ControllerLog log;
    {
        ControllerCycle cycle(opener.opener(), clock, sink, QStringLiteral(","));
        cycle.setReceivers({QStringLiteral("0012")});
        cycle.setMarkBatchAge(kOneBatchMs);
        cycle.setStepHook([](CycleStep at) {
            if (at == CycleStep::BeforeReply)
                throw lostConnection();
        });
        EXPECT_EQ(cycle.run(), ControllerCycle::Outcome::Failed);
    }
    EXPECT_EQ(count(QStringLiteral("select count(*) from FicheirosRecebe where Processada = 'S'")), 0);
    EXPECT_TRUE(filesIn(in).filter(QStringLiteral(".ready.")).isEmpty()) << s(filesIn(in).join(u' '));
    EXPECT_TRUE(filesIn(in, false).isEmpty());
    const QString lost = attentionLogLine(lostConnection().description());
    EXPECT_EQ(sink.lines, QStringList{lost});
    EXPECT_EQ(log.mentioning(QStringLiteral("the connection to the database was lost")), 1) << s(log.lines.join(u'\n'));
    EXPECT_EQ(log.mentioning(QStringLiteral("refused by the database")), 0) << s(log.lines.join(u'\n'));
    sink.lines.clear();
    runToTheEnd();
    expectExactlyOnce();
}

TEST_F(ExactlyOnceTest, MarksWhoseCommitAnswerWasLostArePlacedOnceAndAnsweredOnce) {
    // The marks' commit goes through and its answer is lost (the connection
    // dropped as the server answered): the cycle ends, the batch's files wait
    // under their ready names, and the next cycle of the run, the next start
    // after the program was closed, or after it was killed, places each order
    // once and writes no reply again. With one message a batch, the answer
    // of a later batch is lost after earlier ones were placed.
    enum class Then { NextCycle, NextStart, KilledThenNextStart };
    const struct {
        const char *what;
        Then then;
        int batchAgeMs;
        int lostAt;         // the commit whose answer is lost
        int marked, placed; // then: messages marked, order files in place
    } cases[] = {
        {"the same run's next cycle", Then::NextCycle, kOneBatchMs, 1, kMessages, 0},
        {"the next start", Then::NextStart, kOneBatchMs, 1, kMessages, 0},
        {"the next start after a kill", Then::KilledThenNextStart, kOneBatchMs, 1, kMessages, 0},
        {"a later batch, the same run's next cycle", Then::NextCycle, 0, 3, 3, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        arrange();
        sink.lines.clear();
        ControllerLog log;
        int commits = 0;
        auto loseAnswer = [&](CycleStep at) {
            if (at == CycleStep::MarksCommitAnswer && ++commits == c.lostAt)
                throw lostConnection();
        };
        auto firstRun = [&](ControllerCycle &cycle) {
            cycle.setReceivers({QStringLiteral("0012")});
            cycle.setMarkBatchAge(c.batchAgeMs);
            cycle.setStepHook(loseAnswer);
            return cycle.run();
        };
        if (c.then == Then::KilledThenNextStart) {
            ASSERT_EQ(inChild([&] {
                          FakeClock childClock(clock.now());
                          RecordingSink childSink;
                          TestOpener childOpener;
                          ControllerCycle cycle(childOpener.opener(), childClock, childSink, QStringLiteral(","));
                          ::_exit(firstRun(cycle) == ControllerCycle::Outcome::Failed ? 0 : 5);
                      }),
                      0);
        } else {
            ControllerCycle cycle(opener.opener(), clock, sink, QStringLiteral(","));
            EXPECT_EQ(firstRun(cycle), ControllerCycle::Outcome::Failed);
            EXPECT_EQ(commits, c.lostAt);
            // Marked and answered in the database; no order file yet for
            // the batch whose answer was lost.
            EXPECT_EQ(count(QStringLiteral("select count(*) from FicheirosRecebe where Processada = 'S'")), c.marked);
            EXPECT_EQ(filesIn(in).filter(QRegularExpression(QStringLiteral("^N\\d\\.TXT$"))).size(), c.placed)
                << s(filesIn(in).join(u' '));
            if (c.then == Then::NextCycle) {
                for (int round = 0; round < 3; ++round)
                    ASSERT_EQ(cycle.run(), ControllerCycle::Outcome::Completed);
            }
        }
        if (c.then != Then::NextCycle)
            runToTheEnd();
        expectExactlyOnce();
        if (c.then != Then::KilledThenNextStart) {
            EXPECT_EQ(sink.lines.filter(QStringLiteral("Documento recebido")).size(), kMessages)
                << s(sink.lines.join(u'\n'));
        }
        EXPECT_EQ(sink.lines.filter(QStringLiteral("ATENÇÃO")).size(), c.then == Then::KilledThenNextStart ? 0 : 1)
            << s(sink.lines.join(u'\n'));
        const QStringList stays = log.lines.filter(QStringLiteral(" stays"));
        EXPECT_TRUE(stays.isEmpty()) << s(stays.join(u'\n'));
    }
}

TEST_F(ExactlyOnceTest, MarksWhoseCommitFailedThenACloseAreSettledByTheNextStartsWithoutAFalseLine) {
    // The marks' commit fails (a deferred check the database makes only at
    // the commit): nothing is marked and the batch's ready files stay. The
    // program is then closed. The next start delivers each message once and
    // clears them, and no start after it reports a file it cannot settle.
    arrange();
    db.exec(QStringLiteral("create table ZzPai (Id integer primary key)"));
    db.exec(QStringLiteral("create table ZzFilho (Pai integer references ZzPai(Id) deferrable initially deferred)"));
    db.exec(QStringLiteral("create trigger ZzFalha after update of Processada on FicheirosRecebe "
                           "begin insert into ZzFilho values (-1); end"));
    ControllerLog log;
    {
        TestOpener checked;
        checked.afterOpen = [](int, db::Connection &conn) { conn.execute(QStringLiteral("pragma foreign_keys = on")); };
        ControllerCycle cycle(checked.opener(), clock, sink, QStringLiteral(","));
        cycle.setReceivers({QStringLiteral("0012")});
        cycle.setMarkBatchAge(kOneBatchMs);
        EXPECT_EQ(cycle.run(), ControllerCycle::Outcome::Failed);
    }
    EXPECT_EQ(count(QStringLiteral("select count(*) from FicheirosRecebe where Processada = 'S'")), 0);
    ASSERT_EQ(filesIn(in).filter(QStringLiteral(".ready.")).size(), kMessages) << s(filesIn(in).join(u' '));
    db.exec(QStringLiteral("drop trigger ZzFalha"));
    sink.lines.clear();
    for (int start = 0; start < 2; ++start)
        ASSERT_EQ(runCycle(), ControllerCycle::Outcome::Completed) << start;
    expectExactlyOnce();
    EXPECT_EQ(sink.lines.filter(QStringLiteral("Documento recebido")).size(), kMessages) << s(sink.lines.join(u'\n'));
    EXPECT_EQ(log.mentioning(QStringLiteral("neither placed nor deleted")), 0) << s(log.lines.join(u'\n'));
    EXPECT_TRUE(locksIn(in).isEmpty()) << s(locksIn(in).join(u' '));
}
