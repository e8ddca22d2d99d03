// What the controller's window log says when a supplier file cannot be moved:
// one Portuguese line, the system's own words only in the program's log.

#include "app/test_controller_support.h"

#include "platform/fs/files.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace zp;
using namespace zp::test;

namespace {

const QByteArray kSupplierFile("ORIGEM:F000123456,4711,\r\nDESTINO:\\K1\r\nDATA:20240131,1015\r\nASSUNTO:ENCOM,T\r\n"
                               "A,1\r\n$.$\r\n");
const QString kInjected = QStringLiteral("Input/output error (injected)");

// The zp.controller warnings while alive.
struct ProgramLog : test::LoggedWarnings {
    ProgramLog() : LoggedWarnings({"zp.controller"}) {}
};

class ControllerTextsTest : public ControllerFixture {};

TEST_F(ControllerTextsTest, AFileSystemFailureIsPortugueseOnScreenWithTheDetailsInTheProgramLog) {
    addEntity(QStringLiteral("0012"));
    struct Case {
        const char *what;
        fs::FaultPlan plan;
        QString shown;  // the start of the window's line after "<< ATENÇÃO >> ("
        QString logged; // the system's words, in the program's log only
    };
    Case cases[3];
    cases[0].what = "the file cannot be read";
    cases[0].plan.readFails = true;
    cases[0].shown = QStringLiteral("Ficheiro não encontrado (Não foi possível ler o ficheiro");
    cases[0].logged = kInjected;
    cases[1].what = "the file cannot be moved aside";
    cases[1].plan.renameFails = true;
    cases[1].shown = QStringLiteral("Permissão negada (Não foi possível mudar o nome do ficheiro");
    cases[1].logged = kInjected;
    cases[2].what = "the folder cannot take the lock file";
    cases[2].plan.syncFails = true;
    cases[2].shown = QStringLiteral("Permissão negada (A pasta");
    cases[2].logged = QStringLiteral("does not take the controller's lock file");
    int n = 0;
    for (Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString name = QStringLiteral("forn%1").arg(n++);
        const QString dir = folder(name);
        db.exec(QStringLiteral("delete from EquivalenciasFornecedores"));
        addSupplier(QStringLiteral("0012"), QStringLiteral("0077"), dir + u'\\');
        db.folder().write(name + QStringLiteral("/ORD1.TXT"), kSupplierFile);
        sink.lines.clear();
        ProgramLog log;
        {
            c.plan.pathContains = name;
            fs::ScopedFaults faults(c.plan);
            ASSERT_EQ(runCycle(), ControllerCycle::Outcome::Completed);
        }
        const QStringList attention = sink.lines.filter(QStringLiteral("<< ATENÇÃO >>"));
        ASSERT_EQ(attention.size(), 1) << sink.lines.join(u'|').toStdString();
        EXPECT_TRUE(attention.first().startsWith(QStringLiteral("<< ATENÇÃO >> (") + c.shown))
            << attention.first().toStdString();
        EXPECT_FALSE(attention.first().contains(c.logged)) << attention.first().toStdString();
        EXPECT_GE(log.lines.filter(c.logged).size(), 1) << log.lines.join(u'|').toStdString();
        // Nothing lost: the file is back under its own name, no order made.
        EXPECT_TRUE(QFile::exists(dir + QStringLiteral("/ORD1.TXT")));
        EXPECT_EQ(count(QStringLiteral("select count(*) from FicheirosEnviar")), 0);
    }
}

} // namespace
