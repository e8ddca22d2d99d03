// The real program, started as a newcomer starts it: a new embedded database
// in a fresh data folder gets the demonstration, and the controller turns the
// received messages into order files and the supplier file into a message.
// A start on an existing database prints nothing.

#include "common/text/messagecipher.h"
#include "platform/ansi.h"
#include "platform/db/connection.h"
#include "support/testsupport.h"
#include "support/x11display.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QThread>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>

namespace {

const QString kProgram = QStringLiteral(ZP_BINARY_DIR "/zpontivo");

// Waits, up to the deadline, for the condition; false when it never held.
bool waitFor(const std::function<bool()> &condition, QProcess &process, int seconds) {
    QDeadlineTimer deadline(seconds * 1000);
    while (!deadline.hasExpired()) {
        if (condition())
            return true;
        if (process.state() != QProcess::Running)
            return condition();
        QThread::msleep(250);
    }
    return condition();
}

// Never creates the file: the program must find its database new.
class Database {
public:
    explicit Database(const QString &file) : m_file(file) {
        zp::db::ConnectionOptions options;
        options.server = QStringLiteral("sqlite:") + file;
        options.connectionTimeout = 10;
        options.commandTimeout = 10;
        m_options = options;
    }
    // 0 / empty when the database or table is not there yet.
    int count(const QString &sql) const {
        if (!QFileInfo::exists(m_file))
            return 0;
        try {
            zp::db::Connection conn;
            conn.open(m_options);
            return conn.scalar(sql).toInt();
        } catch (...) {
            return 0;
        }
    }
    zp::db::Connection open() const {
        zp::db::Connection conn;
        conn.open(m_options);
        return conn;
    }

private:
    QString m_file;
    zp::db::ConnectionOptions m_options;
};

// Ends the program however the test ends.
struct ProcessGuard {
    QProcess &process;
    ~ProcessGuard() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(10000);
        }
    }
};

TEST(EndToEnd, DemonstrationMessagesBecomeOrderFilesAndTheSupplierFileAMessage) {
    ASSERT_TRUE(QFileInfo(kProgram).isExecutable()) << "build the zpontivo target first: " << kProgram.toStdString();
    zp::test::TempFolder home;
    const QString data = home.file(QStringLiteral("data/zpontivo"));
    const QString config = home.file(QStringLiteral("config"));
    ASSERT_TRUE(QDir().mkpath(data));
    const QString dbFile = data + QStringLiteral("/brelvix.db");
    const QString clientes = data + QStringLiteral("/demo/clientes");
    const QString fornecedores = data + QStringLiteral("/demo/fornecedores");

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.file(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    env.remove(QStringLiteral("ZPONTIVO_PASSPHRASE"));
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::MergedChannels);
    // The embedded database takes no password; the program must still hide it.
    program.start(kProgram, {QStringLiteral("sqlite:") + dbFile + QStringLiteral(";tester;not-shown-pw")});
    ASSERT_TRUE(program.waitForStarted(10000));
    ProcessGuard guard{program};

    Database db(dbFile);
    const bool converted = waitFor(
        [&] {
            return db.count(QStringLiteral("select count(*) from FicheirosRecebe where Processada = 'S'")) == 3 &&
                   db.count(QStringLiteral("select count(*) from FicheirosEnviar where Tipo = '0001'")) == 1;
        },
        program, 90);
    if (!converted) {
        program.waitForReadyRead(1000);
        QStringList found;
        QDirIterator it(home.path(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            found << it.next();
        FAIL() << "program output:\n"
               << QString::fromLocal8Bit(program.readAll()).toStdString() << "\nfiles:\n"
               << found.join(QLatin1Char('\n')).toStdString();
    }

    // Other users reading the program's arguments do not see the password.
    QFile arguments(QStringLiteral("/proc/%1/cmdline").arg(program.processId()));
    if (arguments.open(QIODevice::ReadOnly)) {
        const QByteArray seen = arguments.readAll();
        EXPECT_TRUE(seen.contains("tester;"));
        EXPECT_FALSE(seen.contains("not-shown-pw"));
    }

    // Three client order files, one per received message, each complete.
    const QStringList files = QDir(clientes).entryList({QStringLiteral("ENCOMENDA_*.TXT")}, QDir::Files, QDir::Name);
    ASSERT_EQ(files.size(), 3);
    QStringList products;
    for (const QString &name : files) {
        QFile file(clientes + QLatin1Char('/') + name);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString text = zp::ansi::toUnicode(file.readAll());
        ASSERT_TRUE(text.endsWith(QStringLiteral("$.$\r\n"))) << name.toStdString();
        const QStringList lines = text.split(QStringLiteral("\r\n"));
        EXPECT_TRUE(lines[0].startsWith(QStringLiteral("ORIGEM:F000CLI001,DEMO-000"))) << lines[0].toStdString();
        EXPECT_EQ(lines[1], QStringLiteral("DESTINO:DEMO\\K1"));
        EXPECT_TRUE(lines[2].startsWith(QStringLiteral("DATA:"))) << lines[2].toStdString();
        EXPECT_EQ(lines[3], QStringLiteral("ASSUNTO:ENCOM,T"));
        for (int i = 4; i < lines.size() - 2; ++i)
            products << lines[i];
    }
    products.sort();
    EXPECT_EQ(products, QStringList({QStringLiteral("ART0001,0012"), QStringLiteral("ART0002,0024"),
                                     QStringLiteral("ART0003,0050"), QStringLiteral("ART0004,0005")}));

    // The supplier file became one "0001" order to the supplier and is gone.
    EXPECT_FALSE(QFileInfo::exists(fornecedores + QStringLiteral("/PEDIDO0001.TXT")));
    // Contents are enciphered under the demonstration phrase the first run drew and stored.
    const QString phrase = QSettings(config + QStringLiteral("/zpontivo-settings/zpontivo.ini"), QSettings::IniFormat)
                               .value(QStringLiteral("Cifra/Frase"))
                               .toString();
    ASSERT_EQ(phrase.size(), 17);
    auto decipher = [&](QString hex) {
        qputenv("ZPONTIVO_PASSPHRASE", phrase.toLatin1());
        bool frameOk = false;
        const QString plain = zp::Tessun::Decrypt_Novo(hex, &frameOk);
        qunsetenv("ZPONTIVO_PASSPHRASE");
        EXPECT_TRUE(frameOk);
        return plain;
    };
    {
        zp::db::Connection conn = db.open();
        zp::db::Reader r = conn.query(QStringLiteral(
            "select Emissor, Receptor, NumDocumento, Enviada, Conteudo from FicheirosEnviar where Tipo = '0001'"));
        ASSERT_TRUE(r.next());
        EXPECT_EQ(r.value(0).toString(), QStringLiteral("0101"));
        EXPECT_EQ(r.value(1).toString(), QStringLiteral("0003"));
        EXPECT_EQ(r.value(2).toString(), QStringLiteral("DEMO0001"));
        EXPECT_EQ(r.value(3).toString(), QStringLiteral("N"));
        const QString plain = decipher(r.value(4).toString());
        EXPECT_TRUE(plain.contains(QStringLiteral("ART0101"))) << plain.left(120).toStdString();
        EXPECT_TRUE(plain.contains(QStringLiteral("ART0102")));
        EXPECT_FALSE(r.next());
    }
    // The "0007" got its "9012" reply addressed to "0000", carrying the received file's name.
    {
        zp::db::Connection conn = db.open();
        zp::db::Reader r =
            conn.query(QStringLiteral("select Receptor, Conteudo from FicheirosEnviar where Tipo = '9012'"));
        ASSERT_TRUE(r.next());
        EXPECT_EQ(r.value(0).toString(), QStringLiteral("0000"));
        const QString reply = decipher(r.value(1).toString());
        EXPECT_TRUE(reply.startsWith(QStringLiteral("0101      0000      9012"))) << reply.toStdString();
        EXPECT_TRUE(reply.endsWith(QStringLiteral("DEMO0003.TXT"))) << reply.toStdString();
        EXPECT_FALSE(r.next());
    }

    // Closed as a session end closes it: the main window saves its placement.
    ::kill(program.processId(), SIGTERM);
    ASSERT_TRUE(program.waitForFinished(30000));
    // A failed exit shows what the program printed (a sanitizer's report among it).
    const std::string output = QString::fromLocal8Bit(program.readAll()).toStdString();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << output;
    EXPECT_EQ(program.exitCode(), 0) << output;
    QSettings settings(config + QStringLiteral("/zpontivo-settings/zpontivo.ini"), QSettings::IniFormat);
    EXPECT_TRUE(settings.contains(QStringLiteral("Menu/Me_Top")));
    EXPECT_EQ(settings.value(QStringLiteral("frmLogin/SQL_Login")).toString(), QStringLiteral("tester"));
}

// The program's main thread waits in its event loop: asleep in poll, sample
// after sample (the start-up never sleeps there, its work done by then).
bool waitForEventLoop(QProcess &process, int seconds) {
    const QString proc = QStringLiteral("/proc/%1/").arg(process.processId());
    auto idle = [&] {
        QFile wchan(proc + QStringLiteral("wchan")), stat(proc + QStringLiteral("stat"));
        if (!wchan.open(QIODevice::ReadOnly) || !stat.open(QIODevice::ReadOnly))
            return false;
        const QByteArray status = stat.readAll();
        const qsizetype close = status.lastIndexOf(')');
        return close > 0 && status.mid(close + 2, 1) == "S" && wchan.readAll().contains("poll");
    };
    int quiet = 0;
    return waitFor(
        [&] {
            quiet = idle() ? quiet + 1 : 0;
            return quiet >= 4;
        },
        process, seconds);
}

// A start on an existing database writes no line when no logging rules are
// set: the program's own categories show warnings only. Run on a real X
// server, as a user starts it (the offscreen platform warns on its own).
TEST(EndToEnd, SecondStartWithoutLoggingRulesPrintsNothing) {
    if (!zp::test::x11::inChild()) {
        zp::test::x11::runInChild(QStringLiteral("EndToEnd.SecondStartWithoutLoggingRulesPrintsNothing"));
        return;
    }
    ASSERT_TRUE(QFileInfo(kProgram).isExecutable()) << "build the zpontivo target first: " << kProgram.toStdString();
    zp::test::TempFolder home;
    const QString dbFile = home.file(QStringLiteral("site.db"));
    // The child's environment: the X server's display, the xcb platform.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QString::fromLatin1(zp::test::x11::kChildVariable));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.file(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.file(QStringLiteral("config")));
    // A desktop session's private runtime folder (Qt warns when there is none).
    const QString runtime = home.file(QStringLiteral("runtime"));
    ASSERT_TRUE(QDir().mkpath(runtime));
    ASSERT_TRUE(
        QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    env.remove(QStringLiteral("ZPONTIVO_PASSPHRASE"));
    env.remove(QStringLiteral("QT_LOGGING_RULES"));
    env.remove(QStringLiteral("QT_MESSAGE_PATTERN"));
    env.remove(QStringLiteral("JOURNAL_STREAM"));
    // Whatever the program logs comes here, not to the journal.
    env.insert(QStringLiteral("QT_FORCE_STDERR_LOGGING"), QStringLiteral("1"));
    QStringList printed;
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        QProcess program;
        program.setProcessEnvironment(env);
        program.start(kProgram, {QStringLiteral("sqlite:") + dbFile + QStringLiteral(";tester")});
        ASSERT_TRUE(program.waitForStarted(10000));
        ProcessGuard guard{program};
        ASSERT_TRUE(waitForEventLoop(program, 90)) << program.readAllStandardError().toStdString();
        EXPECT_EQ(
            Database(dbFile).count(QStringLiteral("select count(*) from sqlite_master where name = 'ParamGeral'")), 1);
        ::kill(program.processId(), SIGTERM);
        ASSERT_TRUE(program.waitForFinished(30000));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0);
        printed << QString::fromLocal8Bit(program.readAllStandardError());
    }
    EXPECT_EQ(printed.value(1), QString()) << "the first start printed:\n" << printed.value(0).toStdString();
}

} // namespace
