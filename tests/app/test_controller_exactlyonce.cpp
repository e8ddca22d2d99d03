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
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace zp;
using namespace zp::test;

namespace {

using Lines = QList<QPair<QString, QString>>;

const Lines kTwoLines{{QStringLiteral("ABC1234XYZ"), QStringLiteral("12.0000")},
                      {QStringLiteral("P2"), QStringLiteral("1,234.5000")}};
const QByteArray kSupplierHead("ORIGEM:F000123456,4711,\r\nDESTINO:\\K1\r\nDATA:20240131,1015\r\nASSUNTO:ENCOM,T\r\n");

std::string s(const QString &text) { return text.toStdString(); }

// The warnings of zp.controller while the object lives.
class ControllerLog {
public:
    ControllerLog() {
        s_current = this;
        m_previous = qInstallMessageHandler(&ControllerLog::handle);
    }
    ~ControllerLog() {
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }
    QStringList lines;
    int mentioning(const QString &text) const {
        int n = 0;
        for (const QString &line : lines)
            if (line.contains(text))
                ++n;
        return n;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message) {
        if (s_current && type == QtWarningMsg && context.category && QByteArray(context.category) == "zp.controller")
            s_current->lines.append(message);
    }
    static inline ControllerLog *s_current = nullptr;
    QtMessageHandler m_previous = nullptr;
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

class ExactlyOnceTest : public ControllerFixture {
protected:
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
        for (int i = 0; i < kMessages; ++i)
            EXPECT_EQ(db.folder().read(QStringLiteral("clientes/N%1.TXT").arg(i)), expectedFile(i)) << i;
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
        EXPECT_EQ(count(QStringLiteral("select count(*) from ControladorFicheiros")), 0);
    }

    void runToTheEnd() {
        for (int cycle = 0; cycle < 3; ++cycle)
            ASSERT_EQ(runCycle(), ControllerCycle::Outcome::Completed);
    }

    static constexpr int kMessages = 6;
    QString in, out;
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

TEST_F(ExactlyOnceTest, AProcessKilledAtAnyStepLosesAndRepeatsNothing) {
    // The cycle runs in a child process that ends with _exit at the step (as
    // kill -9 would: no destructor, no clean-up); optionally a second
    // controller runs a whole cycle there first, while the first one is
    // stopped. Then this process restarts and runs to the end.
    for (const bool otherRunsFirst : {false, true}) {
        for (const StepCase &c : kSteps) {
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

            runToTheEnd();
            expectExactlyOnce();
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
        {
            ControllerCycle cycle(opener.opener(), clock, sink, QStringLiteral(","));
            cycle.setReceivers({QStringLiteral("0012")});
            for (int round = 0; round < 3; ++round)
                ASSERT_EQ(cycle.run(), ControllerCycle::Outcome::Completed);
        }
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
        // Said once in the program's log, naming the file and the supplier.
        EXPECT_EQ(log.mentioning(QLatin1String(c.name)), 1) << s(log.lines.join(u'|'));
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
    {
        ControllerCycle cycle(opener.opener(), clock, sink, QStringLiteral(","));
        cycle.setReceivers({QStringLiteral("0012")});
        for (int round = 0; round < 3; ++round)
            ASSERT_EQ(cycle.run(), ControllerCycle::Outcome::Completed);
    }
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

    // A new run reports them again, once.
    log.lines.clear();
    ASSERT_EQ(runCycle(), ControllerCycle::Outcome::Completed);
    EXPECT_EQ(log.lines.size(), qsizetype(std::size(cases)));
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

} // namespace
