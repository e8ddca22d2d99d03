// Whole controller cycles on a real embedded database and temporary folders.

#include "app/test_controller_support.h"

#include "app/orderfiles/orderfile.h"
#include "app/orderfiles/orderoperations.h"
#include "common/text/messagecipher.h"
#include "common/text/passphrase.h"
#include "platform/ansi.h"
#include "platform/core/events.h"
#include "platform/db/connection.h"
#include "platform/fs/files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QTimer>
#include <QtEndian>
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <optional>
#include <stdexcept>
#include <unistd.h>

using namespace zp;
using namespace zp::test;

namespace {

// Each test starts with entity 0012 and two fresh folders: in, where client order files are
// written, and out, where supplier files are put to be sent.
class ControllerCycleTest : public ControllerFixture {
protected:
    void SetUp() override {
        addEntity(QStringLiteral("0012"));
        in = folder(QStringLiteral("clientes"));
        out = folder(QStringLiteral("fornecedores"));
    }

    // Decodes through ansi::toUnicode. A file that cannot be opened reads as an empty string, so a
    // missing file fails the later startsWith or contains checks instead of throwing.
    QString readFile(const QString &path) const {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? ansi::toUnicode(f.readAll()) : QString();
    }

    QString in, out;
};

// Eight received messages of eight types go to one client with stamped names. The five handled
// types each become a file and are marked "S"; the three others stay "N". cases and rows share
// their index, so each expectation is reported with its type.
TEST_F(ControllerCycleTest, EachHandledTypeBecomesAFileAndOtherTypesWait) {
    // The folder is given ending in a backslash, yet the files still land in in itself, as
    // filesIn(in) shows below.
    addClient(QStringLiteral("0012"), QStringLiteral("0099"), in + u'\\', QStringLiteral("NOTA"), QStringLiteral("TXT"),
              QStringLiteral("S"));
    struct Case {
        const char *tipo;
        bool handled;
    } cases[] = {
        {"0001", true}, {"0003", true},  {"0007", true},  {"0008", true},
        {"5000", true}, {"0002", false}, {"9012", false}, {"9000", false},
    };
    QList<qint64> rows;
    for (const auto &c : cases)
        rows.append(addReceived(QStringLiteral("0099"), QStringLiteral("0012"), QString::fromLatin1(c.tipo),
                                orderContent(QString::fromLatin1(c.tipo), kTwoLines)));

    ASSERT_EQ(runCycle(), ControllerCycle::Outcome::Completed);

    // Each row is checked against its own case, so a handled type left "N" or an unhandled one
    // marked "S" names itself in the failure.
    for (qsizetype i = 0; i < rows.size(); ++i)
        EXPECT_EQ(s(processada(rows.at(i))), cases[i].handled ? "S" : "N") << cases[i].tipo;
    // Only the handled types are counted and read; stamped names one second apart.
    EXPECT_EQ(sink.started, QList<int>{5});
    EXPECT_EQ(sink.advanced, 5);
    // Five stamped files give five clock waits, and the names run from 14:05:33 to 14:05:37, one
    // second apart on the test clock.
    EXPECT_EQ(clock.waits, 5);
    const QStringList files = filesIn(in);
    EXPECT_EQ(files, QStringList({"NOTA_2024_01_31_14_05_33.TXT", "NOTA_2024_01_31_14_05_34.TXT",
                                  "NOTA_2024_01_31_14_05_35.TXT", "NOTA_2024_01_31_14_05_36.TXT",
                                  "NOTA_2024_01_31_14_05_37.TXT"}));
    // Every handled type has the same layout, "ASSUNTO:ENCOM,T" included.
    const char *expectedNumbers[] = {"0001", "0003", "0007", "0008", "5000"};
    // orderContent was given each type as its order number, so the files in stamp order carry the
    // handled types in the order their rows were added.
    for (qsizetype i = 0; i < files.size(); ++i) {
        const QString text = readFile(in + u'/' + files.at(i));
        EXPECT_TRUE(text.startsWith(QStringLiteral("ORIGEM:F00000XY12,") + QLatin1String(expectedNumbers[i])))
            << s(text);
        EXPECT_TRUE(text.contains(QStringLiteral("\r\nASSUNTO:ENCOM,T\r\n"))) << s(text);
    }
    // The first window line names the first file and the client's name from the equivalence,
    // padded before the bracketed file name.
    EXPECT_EQ(sink.lines.first(),
              QStringLiteral("   - Documento recebido de Cliente Um    [NOTA_2024_01_31_14_05_33.TXT]"));
}

// One order checked byte for byte: the client equivalence's external code XY12 and destination D01
// end up in the ORIGEM and DESTINO lines, and the order number 4711 follows the code.
TEST_F(ControllerCycleTest, GoldenClientFile) {
    addClient(QStringLiteral("0012"), QStringLiteral("0099"), in + u'\\', QStringLiteral("NOTA"), QStringLiteral("TXT"),
              QStringLiteral("S"), QStringLiteral("S"), QStringLiteral("XY12"), QStringLiteral("D01"));
    // The expected bytes below show how each line comes out: ABC1234XYZ cut to ABC1234, 12.0000 as
    // 0012, 12,345.0000 as 1234 and 12.5000 as 12,5.
    const Lines lines{{QStringLiteral("ABC1234XYZ"), QStringLiteral("12.0000")},
                      {QStringLiteral("P2"), QStringLiteral("12,345.0000")},
                      {QStringLiteral("P3"), QStringLiteral("12.5000")}};
    const qint64 row = addReceived(QStringLiteral("0099"), QStringLiteral("0012"), QStringLiteral("0001"),
                                   orderContent(QStringLiteral("4711"), lines, true));
    ASSERT_EQ(runCycle(), ControllerCycle::Outcome::Completed);
    EXPECT_EQ(s(processada(row)), "S");

    QFile file(in + QStringLiteral("/NOTA_2024_01_31_14_05_33.TXT"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The content ends with CR LF: its empty last piece gives ",0000".
    EXPECT_EQ(file.readAll().toStdString(), std::string("ORIGEM:F00000XY12,4711,AAAAAAAAAA\r\n"
                                                        "DESTINO:D01\\K1\r\n"
                                                        "DATA:20240131,1405\r\n"
                                                        "ASSUNTO:ENCOM,T\r\n"
                                                        "ABC1234,0012\r\n"
                                                        "P2,1234\r\n"
                                                        "P3,12,5\r\n"
                                                        ",0000\r\n"
                                                        "$.$\r\n"));
}

// Two orders for one unstamped name. The first is stored with a blank reception date, the second
// raw with a null date and a null file name. The second is checked for the clock's date once it is
// finally written.
TEST_F(ControllerCycleTest, UnstampedNameWaitsForItsReaderAndBlankDateGivesToday) {
    addClient(QStringLiteral("0012"), QStringLiteral("0099"), in);
    addReceived(QStringLiteral("0099"), QStringLiteral("0012"), QStringLiteral("0001"),
                orderContent(QStringLiteral("A1"), kTwoLines), QString());
    addReceivedRaw(QStringLiteral("0099"), QStringLiteral("0012"), QStringLiteral("0001"),
                   Tessun::Encrypt_Novo(orderContent(QStringLiteral("A2"), kTwoLines)), QVariant(), QVariant());
    ASSERT_EQ(runCycle(), ControllerCycle::Outcome::Completed);
    // No stamped name is made here, so the clock is never waited on even though two orders are
    // read.
    EXPECT_EQ(clock.waits, 0);
    // The second order never replaces the first while that one waits.
    EXPECT_EQ(filesIn(in), QStringList{"NOTA.TXT"});
    EXPECT_TRUE(readFile(in + QStringLiteral("/NOTA.TXT")).startsWith(QStringLiteral("ORIGEM:F00000XY12,A1,")));
    // Only the first message is marked; the one that could not be written stays "N" for the next
    // cycle.
    EXPECT_EQ(count(QStringLiteral("select count(*) from FicheirosRecebe where Processada = 'S'")), 1);

    // Its reader takes the file; the next cycle writes the second order.
    ASSERT_TRUE(QFile::remove(in + QStringLiteral("/NOTA.TXT")));
    ASSERT_EQ(runCycle(), ControllerCycle::Outcome::Completed);
    const QString text = readFile(in + QStringLiteral("/NOTA.TXT"));
    EXPECT_TRUE(text.startsWith(QStringLiteral("ORIGEM:F00000XY12,A2,"))) << s(text);
    EXPECT_TRUE(text.contains(QStringLiteral("\r\nDATA:20240131,1405\r\n"))) << s(text); // the clock's today
    EXPECT_EQ(count(QStringLiteral("select count(*) from FicheirosRecebe where Processada = 'S'")), 2);
}

// Uses the real clock instead of the test one, so the stamps are parsed back and compared.
// Whatever time the test runs, the second file's stamp must be exactly one second after the
// first's.
TEST_F(ControllerCycleTest, StampedNamesOnTheSystemClockAreOneSecondApart) {
    addClient(QStringLiteral("0012"), QStringLiteral("0099"), in, QStringLiteral("NOTA"), QStringLiteral("TXT"),
              QStringLiteral("S"));
    addReceived(QStringLiteral("0099"), QStringLiteral("0012"), QStringLiteral("0001"),
                orderContent(QStringLiteral("A1"), kTwoLines));
    addReceived(QStringLiteral("0099"), QStringLiteral("0012"), QStringLiteral("0001"),
                orderContent(QStringLiteral("A2"), kTwoLines));
    ControllerCycle cycle(opener.opener(), ControllerClock::system(), sink);
    ASSERT_EQ(cycle.run(), ControllerCycle::Outcome::Completed);
    const QStringList files = filesIn(in, false);
    ASSERT_EQ(files.size(), 2);
    // mid(5, 19) skips "NOTA_" (five characters) and takes the 19 characters of
    // yyyy_MM_dd_HH_mm_ss; fromString turns them into a QDateTime for secsTo.
    const auto stampOf = [](const QString &name) {
        return QDateTime::fromString(name.mid(5, 19), QStringLiteral("yyyy_MM_dd_HH_mm_ss"));
    };
    EXPECT_EQ(stampOf(files.at(0)).secsTo(stampOf(files.at(1))), 1) << s(files.join(u' '));
}

// Two messages with no usable equivalence. One goes from 0098 to 0012, which has no client
// equivalence here; the other goes to 0013, whose equivalence has activo "N". Both stay "N" and
// are read again every cycle, so advanced grows by two each time (2, then 4).
TEST_F(ControllerCycleTest, WithoutAnActiveEquivalenceTheMessageWaits) {
    addEntity(QStringLiteral("0013"));
    addClient(QStringLiteral("0013"), QStringLiteral("0099"), in, QStringLiteral("NOTA"), QStringLiteral("TXT"),
              QStringLiteral("N"), QStringLiteral("N"));
    const qint64 none = addReceived(QStringLiteral("0098"), QStringLiteral("0012"), QStringLiteral("0001"),
                                    orderContent(QStringLiteral("A1"), kTwoLines));
    const qint64 inactive = addReceived(QStringLiteral("0099"), QStringLiteral("0013"), QStringLiteral("0001"),
                                        orderContent(QStringLiteral("A2"), kTwoLines));
    for (int cycle = 1; cycle <= 2; ++cycle) {
        ASSERT_EQ(runCycle(), ControllerCycle::Outcome::Completed);
        EXPECT_EQ(s(processada(none)), "N");
        EXPECT_EQ(s(processada(inactive)), "N");
        EXPECT_EQ(sink.advanced, 2 * cycle); // visited at every cycle
    }
    // Nothing is said in the window for either message, in either cycle, and no file is written.
    EXPECT_TRUE(sink.lines.isEmpty());
    EXPECT_TRUE(filesIn(in).isEmpty());
}

// Three received messages that carry no product line: only a header line, a header with totals but
// no lines, and a null Conteudo. None is written or marked.
TEST_F(ControllerCycleTest, ContentsWithoutProductLinesWriteNothing) {
    addClient(QStringLiteral("0012"), QStringLiteral("0099"), in);
    // section(..., 0, 0) keeps only the text before the first CR LF of the full content.
    const QString header = orderContent(QStringLiteral("A1"), {}).section(QStringLiteral("\r\n"), 0, 0);
    const qint64 onlyHeader =
        addReceived(QStringLiteral("0099"), QStringLiteral("0012"), QStringLiteral("0001"), header);
    const qint64 headerAndTotals = addReceived(QStringLiteral("0099"), QStringLiteral("0012"), QStringLiteral("0001"),
                                               orderContent(QStringLiteral("A1"), {}));
    const qint64 nullContent = addReceivedRaw(QStringLiteral("0099"), QStringLiteral("0012"), QStringLiteral("0001"),
                                              QVariant(), QStringLiteral("2024-01-31"), QVariant());
    ASSERT_EQ(runCycle(), ControllerCycle::Outcome::Completed);
    EXPECT_EQ(s(processada(onlyHeader)), "N");
    EXPECT_EQ(s(processada(headerAndTotals)), "N");
    EXPECT_EQ(s(processada(nullContent)), "N");
    EXPECT_TRUE(filesIn(in).isEmpty());
}

// Five contents that must not decrypt to an order. Each stays "N", no file is written and nothing
// is said in the window.
TEST_F(ControllerCycleTest, DamagedAndWronglyKeyedContentsWriteNothing) {
    addClient(QStringLiteral("0012"), QStringLiteral("0099"), in);
    const QString good = Tessun::Encrypt_Novo(orderContent(QStringLiteral("A1"), kTwoLines));
    // Characters 16 to 31 are each flipped, a "0" to "1" and anything else to "0", so all 16 of
    // them differ from the good text.
    QString garbled = good;
    for (int i = 16; i < 32; ++i) // the block holding the data length
        garbled[i] = garbled[i] == u'0' ? u'1' : u'0';
    QString foreign;
    {
        // Encrypted under another pass phrase set in the variable. The fixture's phrase is then
        // put back, so the cycle itself decrypts with the right one.
        qputenv("ZPONTIVO_PASSPHRASE", "Outra-Frase-17car");
        foreign = Tessun::Encrypt_Novo(orderContent(QStringLiteral("A1"), kTwoLines));
        qputenv("ZPONTIVO_PASSPHRASE", AppDatabase::passPhrase.toUtf8());
    }
    // The other cases cut 16 characters off the end, cut one so the hex length is odd, or put ZZ
    // at characters 40 and 41, where hex digits belong.
    struct Case {
        const char *what;
        QString conteudo;
    } cases[] = {
        {"length block garbled", garbled},          {"cut short", good.left(good.size() - 16)},
        {"odd length", good.left(good.size() - 1)}, {"not hex", good.left(40) + QStringLiteral("ZZ") + good.mid(42)},
        {"another pass phrase", foreign},
    };
    QList<qint64> rows;
    for (const auto &c : cases)
        rows.append(addReceivedRaw(QStringLiteral("0099"), QStringLiteral("0012"), QStringLiteral("0001"), c.conteudo,
                                   QStringLiteral("2024-01-31"), QString()));
    ASSERT_EQ(runCycle(), ControllerCycle::Outcome::Completed);
    for (qsizetype i = 0; i < rows.size(); ++i)
        EXPECT_EQ(s(processada(rows.at(i))), "N") << cases[i].what;
    EXPECT_TRUE(filesIn(in).isEmpty());
    EXPECT_TRUE(sink.lines.isEmpty());

    // With stamped names they never wait for the clock either: a backlog
    // under another pass phrase does not hold the program a second each.
    db.exec(QStringLiteral("update EquivalenciasClientes set NomeFicheiro_DataHora = 'S'"));
    addReceived(QStringLiteral("0099"), QStringLiteral("0012"), QStringLiteral("0001"),
                orderContent(QStringLiteral("A1"), {}));
    addReceived(QStringLiteral("0099"), QStringLiteral("0012"), QStringLiteral("0001"),
                orderContent(QStringLiteral("A2"), kTwoLines));
    ASSERT_EQ(runCycle(), ControllerCycle::Outcome::Completed);
    EXPECT_EQ(clock.waits, 1);
    EXPECT_EQ(filesIn(in), QStringList{"NOTA_2024_01_31_14_05_33.TXT"});
}

// With no pass phrase stored in the database and no usable one in the variable, the cycle fails
// before touching any row and says why once in the window. An empty variable and a five-character
// one are both refused. Once the fixture's phrase is back, the same message goes through.
TEST_F(ControllerCycleTest, WithoutAValidPassPhraseTheCycleSaysWhyAndTouchesNothing) {
    addClient(QStringLiteral("0012"), QStringLiteral("0099"), in);
    const qint64 row = addReceived(QStringLiteral("0099"), QStringLiteral("0012"), QStringLiteral("0001"),
                                   orderContent(QStringLiteral("A1"), kTwoLines));
    ASSERT_TRUE(setMessagePassPhrase(QString())); // none stored either
    for (const QByteArray &phrase : {QByteArray(), QByteArray("curta")}) {
        qputenv("ZPONTIVO_PASSPHRASE", phrase);
        sink.lines.clear();
        EXPECT_EQ(runCycle(), ControllerCycle::Outcome::Failed);
        ASSERT_EQ(sink.lines.size(), 1);
        EXPECT_TRUE(sink.lines.at(0).startsWith(QStringLiteral("<< ATENÇÃO >> (A frase-chave"))) << s(sink.lines.at(0));
        EXPECT_EQ(s(processada(row)), "N");
        EXPECT_TRUE(filesIn(in).isEmpty());
    }
    qputenv("ZPONTIVO_PASSPHRASE", AppDatabase::passPhrase.toUtf8());
    EXPECT_EQ(runCycle(), ControllerCycle::Outcome::Completed);
    EXPECT_EQ(s(processada(row)), "S");
}

// Requests (types 0007 and 0008) that name a received file get a 9012 reply to entity 0000. A
// blank or null name, or a type that is no request, gets none. All six messages are still marked
// "S", even the one whose reply could not be sent.
TEST_F(ControllerCycleTest, RepliesToRequestsWithAReceivedFileName) {
    addEntity(QStringLiteral("0000"));
    // Stamped names: each order gets a file of its own.
    addClient(QStringLiteral("0012"), QStringLiteral("0099"), in, QStringLiteral("NOTA"), QStringLiteral("TXT"),
              QStringLiteral("S"));
    // Entity 0000 gets a client equivalence of its own, so its request is written and marked like
    // the others; only its reply is refused.
    addClient(QStringLiteral("0000"), QStringLiteral("0099"), in, QStringLiteral("ZERO"));
    struct Case {
        const char *receptor;
        const char *tipo;
        QVariant nome;
        const char *reply;
    } cases[] = {
        {"0012", "0007", QStringLiteral("PEDIDO7.XML"), "         - Envio de Resposta ao Pedido (9012)"},
        {"0012", "0008", QStringLiteral("PEDIDO8.XML"), "         - Envio de Resposta ao Pedido (9012)"},
        {"0012", "0008", QStringLiteral("   "), nullptr},
        {"0012", "0007", QVariant(), nullptr},
        {"0012", "0001", QStringLiteral("ORDEM.XML"), nullptr},
        // A reply from "0000" would go to itself: not written.
        {"0000", "0007", QStringLiteral("PEDIDO0.XML"),
         "         - Não foi possível Enviar a Resposta ao Pedido (9012)"},
    };
    QStringList expected;
    // Each message is stored raw with a reception date and the case's file name, which may be null
    // or blank.
    for (const auto &c : cases) {
        addReceivedRaw(QStringLiteral("0099"), QString::fromLatin1(c.receptor), QString::fromLatin1(c.tipo),
                       Tessun::Encrypt_Novo(orderContent(QStringLiteral("A"), kTwoLines)), QStringLiteral("2024-01-31"),
                       c.nome);
    }
    ASSERT_EQ(runCycle(), ControllerCycle::Outcome::Completed);
    // Six marks: a message without a reply, or with a refused one, is marked all the same.
    EXPECT_EQ(count(QStringLiteral("select count(*) from FicheirosRecebe where Processada = 'S'")), 6);

    // Entities in code order: "0000" first.
    QStringList replies;
    for (const QString &line : sink.lines)
        if (line.contains(QStringLiteral("(9012)")))
            replies.append(line);
    // Replies in window order: the refusal for 0000's request comes first, then 0012's two replies
    // in the order their rows were added.
    EXPECT_EQ(replies, QStringList({cases[5].reply, cases[0].reply, cases[1].reply}));
    // Each reply line follows its document line.
    for (qsizetype i = 0; i < sink.lines.size(); ++i) {
        if (sink.lines.at(i).contains(QStringLiteral("(9012)"))) {
            EXPECT_TRUE(sink.lines.at(i - 1).startsWith(QStringLiteral("   - Documento recebido de ")));
        }
    }

    // Only the two replies from 0012 reach FicheirosEnviar, each from 0012 to 0000 with type 9012.
    std::unique_ptr<db::Connection> conn = db.open();
    db::Reader rows = conn->query(QStringLiteral("select Emissor, Contribuinte, Receptor, Tipo, Conteudo from "
                                                 "FicheirosEnviar order by NumRegisto"));
    QStringList names;
    while (rows.next()) {
        EXPECT_EQ(s(rows.value(0).toString()), "0012");
        EXPECT_EQ(s(rows.value(1).toString()), "501234567");
        EXPECT_EQ(s(rows.value(2).toString()), "0000");
        EXPECT_EQ(s(rows.value(3).toString()), "9012");
        QString hex = rows.value(4).toString();
        const QString content = Tessun::Decrypt_Novo(hex);
        // The decrypted reply begins with emitter, receptor and type in ten-character columns. The
        // requested name is read from character 34 on and must match PEDIDO7.XML and then
        // PEDIDO8.XML, in row order.
        EXPECT_TRUE(content.startsWith(QStringLiteral("0012      0000      9012"))) << s(content);
        names.append(content.mid(34));
    }
    EXPECT_EQ(names, QStringList({"PEDIDO7.XML", "PEDIDO8.XML"}));
}

// The reply is written inside the transaction that marks its message: no
// window event runs there (a click would wait on the rows it holds). A timer
// posted just before the transaction fires only once it is committed.
TEST_F(ControllerCycleTest, NoWindowEventRunsInsideTheMarkAndReplyTransaction) {
    addEntity(QStringLiteral("0000"));
    addClient(QStringLiteral("0012"), QStringLiteral("0099"), in);
    addReceived(QStringLiteral("0099"), QStringLiteral("0012"), QStringLiteral("0007"),
                orderContent(QStringLiteral("A"), kTwoLines), QStringLiteral("2024-01-31"),
                QStringLiteral("PEDIDO7.XML"));
    // fired is set by a zero-delay timer that only runs when events are processed.
    // firedBeforeCommit copies it at the AfterCommit step, so a false there means no event pass
    // ran between the ready rename and the commit.
    bool fired = false;
    bool firedBeforeCommit = false;
    // A cycle of its own, built with the test clock, the sink and the comma separator, so the step
    // hook can be set; setReceivers gives the entities to serve directly.
    ControllerCycle cycle(opener.opener(), clock, sink, QStringLiteral(","));
    cycle.setReceivers({QStringLiteral("0012")});
    cycle.setStepHook([&](CycleStep step) {
        if (step == CycleStep::AfterReadyRename)
            QTimer::singleShot(0, [&] { fired = true; });
        if (step == CycleStep::AfterCommit)
            firedBeforeCommit = fired;
    });
    ASSERT_EQ(cycle.run(), ControllerCycle::Outcome::Completed);
    EXPECT_FALSE(firedBeforeCommit);
    EXPECT_TRUE(sink.lines.contains(QStringLiteral("         - Envio de Resposta ao Pedido (9012)")))
        << s(sink.lines.join(u'|'));
    EXPECT_EQ(count(QStringLiteral("select count(*) from FicheirosEnviar where Tipo = '9012'")), 1);
    // letEventsRun returns true here and lets the pending timer fire, showing the timer had been
    // posted and was only held back.
    EXPECT_TRUE(ui::letEventsRun()); // passes run again after it
    EXPECT_TRUE(fired);
}

TEST_F(ControllerCycleTest, ARefusedReplyLeavesItsMessageWaitingWithoutAFileAndTheCycleGoesOn) {
    // Mark, reply and record commit together or not at all: a message whose
    // reply the database refuses stays "N", gets no file and no reply, says
    // why once, and goes through once the database takes replies again.
    addClient(QStringLiteral("0012"), QStringLiteral("0099"), in, QStringLiteral("NOTA"), QStringLiteral("TXT"),
              QStringLiteral("S"));
    QList<qint64> rows;
    for (int i = 1; i <= 3; ++i)
        rows.append(addReceived(QStringLiteral("0099"), QStringLiteral("0012"), QStringLiteral("0007"),
                                orderContent(QStringLiteral("P%1").arg(i), kTwoLines), QStringLiteral("2024-01-31"),
                                QStringLiteral("PEDIDO%1.XML").arg(i)));
    // A staged row already marked "S". Its deletion at the end shows the cycle went past the
    // refusals on to the staging clean-up.
    db.exec(QStringLiteral("insert into Encomendas_Fornecedores (Processada) values ('S')"));
    // Only the first reply gets in.
    db.exec(QStringLiteral("create trigger refuse_reply before insert on FicheirosEnviar "
                           "when (select count(*) from FicheirosEnviar) >= 1 "
                           "begin select raise(abort, 'resposta recusada'); end"));
    {
        // One cycle object is run twice, so both runs share its state. The trigger lets the first
        // reply in and aborts every later insert with "resposta recusada", which the attention
        // lines must repeat.
        ControllerCycle cycle(opener.opener(), clock, sink, QStringLiteral(","));
        cycle.setReceivers({QStringLiteral("0012")});
        for (int round = 0; round < 2; ++round)
            EXPECT_EQ(cycle.run(), ControllerCycle::Outcome::Completed);
    }
    // Only the first request's mark, reply and file survive; the two refused messages stay "N",
    // with no file written for them.
    EXPECT_EQ(s(processada(rows[0])), "S");
    EXPECT_EQ(s(processada(rows[1])), "N");
    EXPECT_EQ(s(processada(rows[2])), "N");
    EXPECT_EQ(count(QStringLiteral("select count(*) from FicheirosEnviar")), 1);
    EXPECT_EQ(filesIn(in), QStringList{"NOTA_2024_01_31_14_05_33.TXT"});
    EXPECT_EQ(count(QStringLiteral("select count(*) from ControladorFicheiros")), 0);
    // Said once per run for each refused message, the rest as always.
    EXPECT_EQ(sink.lines.filter(QStringLiteral("<< ATENÇÃO >> (")).size(), 2) << s(sink.lines.join(u'|'));
    EXPECT_EQ(sink.lines.filter(QStringLiteral("resposta recusada")).size(), 2);
    EXPECT_EQ(sink.lines.filter(QStringLiteral("   - Documento recebido de ")).size(), 1);
    EXPECT_EQ(sink.lines.filter(QStringLiteral("Envio de Resposta ao Pedido (9012)")).size(), 1);
    EXPECT_EQ(count(QStringLiteral("select count(*) from Encomendas_Fornecedores")), 0); // the cycle went on

    // With the trigger gone, the two waiting requests go through: three marks, three replies and
    // three files in all, two new reply lines and no attention line.
    db.exec(QStringLiteral("drop trigger refuse_reply"));
    sink.lines.clear();
    ASSERT_EQ(runCycle(), ControllerCycle::Outcome::Completed);
    EXPECT_EQ(count(QStringLiteral("select count(*) from FicheirosRecebe where Processada = 'S'")), 3);
    EXPECT_EQ(count(QStringLiteral("select count(*) from FicheirosEnviar where Tipo = '9012'")), 3);
    EXPECT_EQ(filesIn(in).size(), 3);
    EXPECT_EQ(sink.lines.filter(QStringLiteral("Envio de Resposta ao Pedido (9012)")).size(), 2);
    EXPECT_TRUE(sink.lines.filter(QStringLiteral("<< ATENÇÃO >>")).isEmpty());
}

namespace {

// Gives an embedded-database connection the SQL function zp_busy(), which
// fails as another program's lock does (SQLITE_BUSY), from the library the
// Qt driver loaded.
void addBusyFunction(db::Connection &conn) {
    using Function = void (*)(void *context, int count, void **values);
    using Create = int (*)(void *db, const char *name, int count, int encoding, void *data, Function function,
                           Function step, void (*final)(void *));
    using ResultError = void (*)(void *context, const char *text, int length);
    using ResultErrorCode = void (*)(void *context, int code);
    // RTLD_NOLOAD only finds a library that is already loaded, so the functions come from the copy
    // the Qt driver uses and work on its handle. The lookups are static, made once per process.
    static void *library = ::dlopen("libsqlite3.so.0", RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(library, nullptr);
    static const auto create = reinterpret_cast<Create>(::dlsym(library, "sqlite3_create_function"));
    static const auto error = reinterpret_cast<ResultError>(::dlsym(library, "sqlite3_result_error"));
    static const auto errorCode = reinterpret_cast<ResultErrorCode>(::dlsym(library, "sqlite3_result_error_code"));
    ASSERT_TRUE(create && error && errorCode);
    // The driver's handle is a QVariant holding the sqlite3 pointer; constData points at that
    // pointer, so one dereference gives the database handle.
    const QVariant handle = QSqlDatabase::database(conn.connectionName(), false).driver()->handle();
    void *const sqlite = *static_cast<void *const *>(handle.constData());
    // A lambda without captures converts to a plain function pointer, as the C interface needs. It
    // reaches error and errorCode because they are statics, not captures. The code is set after
    // the text, replacing the generic error code the text call sets with 5.
    const Function busy = [](void *context, int, void **) {
        error(context, "database is locked", -1);
        errorCode(context, 5);
    };
    // Registered with no arguments and UTF-8 text (1); a zero result is the library's success
    // code.
    ASSERT_EQ(create(sqlite, "zp_busy", 0, 1, nullptr, busy, nullptr, nullptr), 0);
}

} // namespace

TEST_F(ControllerCycleTest, ABusyReplyEndsTheCycleWithItsOneLineAndLeavesEveryMessageWaiting) {
    // Another program's lock met by a reply is no refusal: the cycle ends
    // busy, no message is marked, no reply or file is left, and the next
    // cycle sends them all.
    addClient(QStringLiteral("0012"), QStringLiteral("0099"), in, QStringLiteral("NOTA"), QStringLiteral("TXT"),
              QStringLiteral("S"));
    QList<qint64> rows;
    for (int i = 1; i <= 3; ++i)
        rows.append(addReceived(QStringLiteral("0099"), QStringLiteral("0012"), QStringLiteral("0007"),
                                orderContent(QStringLiteral("P%1").arg(i), kTwoLines), QStringLiteral("2024-01-31"),
                                QStringLiteral("PEDIDO%1.XML").arg(i)));
    // Every connection the opener makes gets zp_busy, so whichever one inserts a reply can call
    // it. The trigger then fails the cycle's first reply insert as a lock would.
    opener.afterOpen = [](int, db::Connection &conn) { addBusyFunction(conn); };
    db.exec(QStringLiteral("create trigger busy_reply before insert on FicheirosEnviar begin select zp_busy(); end"));
    {
        ControllerCycle cycle(opener.opener(), clock, sink, QStringLiteral(","));
        cycle.setReceivers({QStringLiteral("0012")});
        // Keeps the cycle's wait on the lock short, because this lock never clears on its own.
        cycle.setLockWait(200);
        EXPECT_EQ(cycle.run(), ControllerCycle::Outcome::Failed);
    }
    // Exactly one attention line, and it names the lock ("bloqueada") rather than a refusal.
    const QStringList attention = sink.lines.filter(QStringLiteral("<< ATENÇÃO >>"));
    ASSERT_EQ(attention.size(), 1) << s(sink.lines.join(u'|'));
    EXPECT_TRUE(attention.first().contains(QStringLiteral("bloqueada"))) << s(attention.first());
    for (qint64 row : rows)
        EXPECT_EQ(s(processada(row)), "N");
    EXPECT_EQ(count(QStringLiteral("select count(*) from FicheirosEnviar")), 0);
    EXPECT_TRUE(filesIn(in).isEmpty());

    // With the trigger gone, the next cycle marks all three messages and writes three replies and
    // three files.
    db.exec(QStringLiteral("drop trigger busy_reply"));
    sink.lines.clear();
    ASSERT_EQ(runCycle(), ControllerCycle::Outcome::Completed);
    EXPECT_EQ(count(QStringLiteral("select count(*) from FicheirosRecebe where Processada = 'S'")), 3);
    EXPECT_EQ(count(QStringLiteral("select count(*) from FicheirosEnviar where Tipo = '9012'")), 3);
    EXPECT_EQ(filesIn(in).size(), 3);
}

// Three staged rows, two marked "S" and one "N". With no received message waiting, the cycle skips
// the receive phase but still deletes the marked rows and keeps the waiting one.
TEST_F(ControllerCycleTest, StagingCleanUpRunsInEveryCycle) {
    for (const char *flag : {"S", "N", "S"})
        db.exec(QStringLiteral("insert into Encomendas_Fornecedores (Processada, Emissor, Receptor, Numero) "
                               "values (?, '0012', '0077', 'X')"),
                {QString::fromLatin1(flag)});
    ASSERT_EQ(runCycle(), ControllerCycle::Outcome::Completed);
    EXPECT_TRUE(sink.started.isEmpty()); // no waiting message: no receive phase
    EXPECT_EQ(count(QStringLiteral("select count(*) from Encomendas_Fornecedores")), 1);
    EXPECT_EQ(count(QStringLiteral("select count(*) from Encomendas_Fornecedores where Processada = 'N'")), 1);
}

// ------------------------------------------------------------------ suppliers

TEST_F(ControllerCycleTest, SupplierFileIsSentAsAnOrderAndDeleted) {
    // A supplier equivalence with a backslash-ended folder, pattern ORD* and extension TXT. The
    // one matching file is sent as an order and removed from the folder.
    addSupplier(QStringLiteral("0012"), QStringLiteral("0077"), out + u'\\', QStringLiteral("ORD*"),
                QStringLiteral("TXT"), QStringLiteral("S"), QStringLiteral("S"));
    // kSupplierHead supplies the header lines. The two product lines carry quantities 0012 and
    // 1.5, followed by the closing $.$ line.
    db.folder().write(QStringLiteral("fornecedores/ORD1.TXT"), kSupplierHead + "P-001,0012\r\nP-002,1.5\r\n$.$\r\n");

    ASSERT_EQ(runCycle(), ControllerCycle::Outcome::Completed);
    EXPECT_TRUE(filesIn(out).isEmpty());
    // One window line, naming the supplier and the file.
    EXPECT_EQ(sink.lines, QStringList{"         - Envio ao Fornecedor Fornecedor Um (0001)    [ORD1.TXT]"});

    std::unique_ptr<db::Connection> conn = db.open();
    db::Reader rows =
        conn->query(QStringLiteral("select Emissor, Receptor, Tipo, NumDocumento, Conteudo from FicheirosEnviar"));
    ASSERT_TRUE(rows.next());
    EXPECT_EQ(s(rows.value(0).toString()), "0012");
    EXPECT_EQ(s(rows.value(1).toString()), "0077");
    EXPECT_EQ(s(rows.value(2).toString()), "0001");
    EXPECT_EQ(s(rows.value(3).toString()), "4711");
    QString hex = rows.value(4).toString();
    // Splitting the decrypted content on CR LF gives four pieces. Piece 0 holds the date at
    // characters 20 to 29. Pieces 1 and 2 are the products: code in the first 15 characters,
    // quantity in the 20 from character 85 with four decimals, so 0012 becomes 12.0000 and 1.5
    // becomes 1.5000.
    const QStringList records = Tessun::Decrypt_Novo(hex).split(QStringLiteral("\r\n"));
    ASSERT_EQ(records.size(), 4);
    EXPECT_EQ(s(records.at(0).mid(20, 10)), "2024-01-31");
    EXPECT_EQ(s(records.at(1).left(15).trimmed()), "P-001");
    EXPECT_EQ(s(records.at(1).mid(85, 20).trimmed()), "12.0000");
    EXPECT_EQ(s(records.at(2).mid(85, 20).trimmed()), "1.5000");
    EXPECT_FALSE(rows.next());
    rows.close();

    // Staged and marked together; the next cycle cleans them up.
    EXPECT_EQ(count(QStringLiteral("select count(*) from Encomendas_Fornecedores where Processada = 'S'")), 2);
    ASSERT_EQ(runCycle(), ControllerCycle::Outcome::Completed);
    EXPECT_EQ(count(QStringLiteral("select count(*) from Encomendas_Fornecedores")), 0);
}

// Event passes are counted first on an idle cycle, then on one with marked rows over three slices.
// The difference must be at least three, one per slice, while every "S" row goes and every "N" row
// stays.
TEST_F(ControllerCycleTest, MarkedStagedRowsAreDeletedInSlicesWithEventsBetweenAndWaitingOnesStay) {
    // The passes of a cycle with nothing staged, then with marked rows over
    // three slices (with gaps in the key) and waiting rows among them.
    int before = sink.eventRuns;
    ASSERT_EQ(runCycle(), ControllerCycle::Outcome::Completed);
    const int idlePasses = sink.eventRuns - before;

    std::unique_ptr<db::Connection> conn = db.open();
    // All rows are inserted in one transaction, and conn is released before the cycle runs, so the
    // test holds no connection during it.
    db::Transaction tx(*conn);
    const QString insert = QStringLiteral(
        "insert into Encomendas_Fornecedores (NumRegisto, Processada, Emissor, Receptor, Numero) values (?, ?, "
        "'0012', '0077', '1')");
    // Keys run from 1 to 3 * kCleanSlice, jumping by 7 after each multiple of 1000 (1000, then
    // 1007), so six keys are missing at each jump. Each key divisible by 101 (101, 202, ...) is
    // waiting; the rest are marked.
    for (qint64 id = 1; id <= 3 * ControllerCycle::kCleanSlice; id += (id % 1000 == 0 ? 7 : 1))
        conn->execute(insert, {id, id % 101 == 0 ? QStringLiteral("N") : QStringLiteral("S")});
    tx.commit();
    conn.reset();
    // waiting is counted before the cycle so the end can check that exactly these rows remain.
    const int waiting = count(QStringLiteral("select count(*) from Encomendas_Fornecedores where Processada = 'N'"));
    ASSERT_GT(waiting, 0);

    before = sink.eventRuns;
    ASSERT_EQ(runCycle(), ControllerCycle::Outcome::Completed);
    // Passes beyond the idle cycle's count are the ones the clean-up added; three slices need at
    // least three.
    EXPECT_GE(sink.eventRuns - before - idlePasses, 3);
    EXPECT_EQ(count(QStringLiteral("select count(*) from Encomendas_Fornecedores where Processada = 'S'")), 0);
    EXPECT_EQ(count(QStringLiteral("select count(*) from Encomendas_Fornecedores")), waiting);
}

TEST_F(ControllerCycleTest, SparseMarkedKeysAreDeletedARowSliceAtATimeAndAStopEndsTheCleanUpBetweenSlices) {
    // Marked rows far apart in the key cost a statement per slice of rows,
    // not per slice of keys (a walk over the keys would pass the guard); a
    // stop asked for ends the clean-up after its first slice, and the next
    // cycle deletes the rest.
    const qint64 far = 100'000'000'000;
    std::unique_ptr<db::Connection> conn = db.open();
    db::Transaction tx(*conn);
    const QString insert = QStringLiteral(
        "insert into Encomendas_Fornecedores (NumRegisto, Processada, Emissor, Receptor, Numero) values (?, ?, "
        "'0012', '0077', '1')");
    for (const qint64 id : {qint64(1), qint64(2), far, 2 * far})
        conn->execute(insert, {id, QStringLiteral("S")});
    conn->execute(insert, {qint64(3), QStringLiteral("N")});
    for (qint64 id = 10; id <= 10 + ControllerCycle::kCleanSlice; ++id)
        conn->execute(insert, {id, QStringLiteral("S")});
    tx.commit();
    conn.reset();
    const QString marked = QStringLiteral("select count(*) from Encomendas_Fornecedores where Processada = 'S'");
    ASSERT_EQ(count(marked), ControllerCycle::kCleanSlice + 5);

    int passesThisCycle = 0;
    // A guard: more than 1000 event passes in one cycle throws, so a clean-up that stepped through
    // the key range would fail the test instead of running for ever.
    sink.onPass = [&](int) {
        if (++passesThisCycle > 1000)
            throw std::runtime_error("the clean-up does not end");
    };
    int asked = 0;
    // The first question gets false and the second true, so the clean-up ends after one slice.
    // asked being exactly 2 shows the question is not repeated after the yes.
    sink.stop = [&] { return ++asked > 1; };
    ASSERT_EQ(runCycle(), ControllerCycle::Outcome::Completed) << s(sink.lines.join(u'|'));
    EXPECT_EQ(asked, 2);
    // The first slice's rows went: keys 1, 2 and 10 onwards.
    EXPECT_EQ(count(marked), 5);
    EXPECT_EQ(count(QStringLiteral("select count(*) from Encomendas_Fornecedores where Processada = 'S' and "
                                   "NumRegisto in (?, ?)"),
                    {far, 2 * far}),
              2);

    // Without a stop, the next cycle deletes the five left and keeps the waiting row at key 3.
    sink.stop = {};
    passesThisCycle = 0;
    ASSERT_EQ(runCycle(), ControllerCycle::Outcome::Completed) << s(sink.lines.join(u'|'));
    EXPECT_EQ(count(marked), 0);
    EXPECT_EQ(count(QStringLiteral("select count(*) from Encomendas_Fornecedores where NumRegisto = 3")), 1);
}

// Supplier files that must stay untouched: cut short, refused by their equivalence, or holding a
// header that cannot be read. The first seven are passed over without a word; the last four are
// each said once in the window with an attention line.
TEST_F(ControllerCycleTest, SupplierFilesThatStay) {
    struct Case {
        const char *what;
        QByteArray bytes;
        const char *validar;
        const char *activo;
        const char *codigoExterno;
        bool attention;
        // Defaults to the supplier name every other case uses; only the last case sets 60
        // characters, over the 50 its description names.
        QString nome = QStringLiteral("Fornecedor Um");
    } cases[] = {
        {"no line break", QByteArray("ORIGEM:F000123456,4711,"), "", "S", "123456", false},
        {"no closing line", kSupplierHead + "A,1\r\n", "", "S", "123456", false},
        {"closing line without a break", kSupplierHead + "A,1\r\n$.$", "", "S", "123456", false},
        {"identification refused", kSupplierHead + "A,1\r\n$.$\r\n", "S", "S", "0123456", false},
        {"inactive equivalence", kSupplierHead + "A,1\r\n$.$\r\n", "", "N", "123456", false},
        // Only "S" is active, as the dialog's check box shows it.
        {"lower-case activo", kSupplierHead + "A,1\r\n$.$\r\n", "", "s", "123456", false},
        {"blank activo", kSupplierHead + "A,1\r\n$.$\r\n", "", "", "123456", false},
        {"a single line break", QByteArray("ORIGEM:F000123456,4711,\r\nA,1"), "", "S", "123456", true},
        {"number of negative length", QByteArray("ORIGEM:F000123456,\r\n\r\nDATA:\r\n\r\n$.$\r\n"), "", "S", "123456",
         true},
        {"order number over 14 characters",
         QByteArray("ORIGEM:F000123456,123456789012345,\r\n\r\nDATA:\r\n\r\nA,1\r\n$.$\r\n"), "", "S", "123456", true},
        {"supplier name over 50 characters", kSupplierHead + "A,1\r\n$.$\r\n", "", "S", "123456", true,
         QString(60, u'N')},
    };
    // Each case starts with only its own equivalence and an empty window. ORD2.TXT, a good file,
    // sits beside ORD1.TXT and stays too, because ORD1 comes first by name and takes the
    // supplier's one turn in the cycle.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        db.exec(QStringLiteral("delete from EquivalenciasFornecedores"));
        sink.lines.clear();
        addSupplier(QStringLiteral("0012"), QStringLiteral("0077"), out, QStringLiteral("ORD*"), QStringLiteral("TXT"),
                    QString::fromLatin1(c.activo), QString::fromLatin1(c.validar), QString::fromLatin1(c.codigoExterno),
                    c.nome);
        db.folder().write(QStringLiteral("fornecedores/ORD1.TXT"), c.bytes);
        db.folder().write(QStringLiteral("fornecedores/ORD2.TXT"), kSupplierHead + "B,1\r\n$.$\r\n");
        ASSERT_EQ(runCycle(), ControllerCycle::Outcome::Completed);
        // The file stays untouched; one file per supplier per cycle.
        EXPECT_EQ(filesIn(out), QStringList({"ORD1.TXT", "ORD2.TXT"}));
        // Neither a sent order nor a staged row is left.
        EXPECT_EQ(count(QStringLiteral("select count(*) from FicheirosEnviar")), 0);
        EXPECT_EQ(count(QStringLiteral("select count(*) from Encomendas_Fornecedores")), 0);
        if (c.attention) {
            ASSERT_EQ(sink.lines.size(), 1);
            EXPECT_TRUE(sink.lines.first().startsWith(QStringLiteral("<< ATENÇÃO >> ("))) << s(sink.lines.first());
        } else {
            EXPECT_TRUE(sink.lines.isEmpty()) << s(sink.lines.join(u'|'));
        }
    }
}

namespace {

// The warnings of one logging category ("": of every one) written while the
// object lives.
struct WarningsLogged : test::LoggedWarnings {
    explicit WarningsLogged(const char *category)
        : LoggedWarnings(*category ? QList<QByteArray>{category} : QList<QByteArray>{}) {}
};

} // namespace

// A supplier file whose name is not UTF-8 (Latin-1, as a Windows client
// writes it) stays untouched and is named once per run in the program's log,
// its bytes escaped; the file whose name reads the same as another's lossy
// reading is sent itself, once.
TEST_F(ControllerCycleTest, SupplierFilesNamedInAnotherEncodingAreNamedInTheLogAndNeverTakenForAnother) {
    // Three files named by raw bytes: two in Latin-1, which are not valid UTF-8, and one whose
    // bytes EF BF BD are the UTF-8 form of U+FFFD, the character a lossy reading puts in for an
    // invalid byte. Only the UTF-8 one is sent; the others stay and are each named once in the log
    // over three cycles of one run.
    std::optional<WarningsLogged> logged(std::in_place, "zp.controller");
    addSupplier(QStringLiteral("0012"), QStringLiteral("0077"), out);
    const QByteArray folderBytes = QFile::encodeName(out);
    // Written with open and write on byte names, since a QString path would have to decode them.
    auto writeNamed = [&](const QByteArray &name, const QByteArray &bytes) {
        const int fd = ::open((folderBytes + '/' + name).constData(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, bytes.constData(), std::size_t(bytes.size())), ssize_t(bytes.size()));
        ::close(fd);
    };
    auto exists = [&](const QByteArray &name) { return ::access((folderBytes + '/' + name).constData(), F_OK) == 0; };
    writeNamed("ORD_JOS\xC9.TXT", kSupplierHead + "A,1\r\n$.$\r\n");
    writeNamed("ORD\xFF.TXT", kSupplierHead + "B,1\r\n$.$\r\n");
    writeNamed("ORD\xEF\xBF\xBD.TXT", kSupplierHead + "C,1\r\n$.$\r\n");
    // QTemporaryDir reads names as text and cannot remove these.
    const auto removed = qScopeGuard([&] {
        for (const char *name : {"ORD_JOS\xC9.TXT", "ORD\xFF.TXT"})
            ::unlink((folderBytes + '/' + name).constData());
    });
    // Three cycles in one run: the two stuck files are met in each cycle but logged once per run.
    const ControllerCycle::Outcome outcome = runCyclesOfOneRun(3);
    // The lines are copied before reset ends the capture, so the assertions below add nothing to
    // them.
    const QStringList warnings = logged->lines;
    logged.reset();
    ASSERT_EQ(outcome, ControllerCycle::Outcome::Completed) << s(sink.lines.join(u'|'));

    // Its name is UTF-8, shown escaped in the window as in every log.
    EXPECT_EQ(sink.lines, QStringList{QStringLiteral(
                              "         - Envio ao Fornecedor Fornecedor Um (0001)    [ORD\\xEF\\xBF\\xBD.TXT]")});
    std::unique_ptr<db::Connection> conn = db.open();
    db::Reader rows = conn->query(QStringLiteral("select Conteudo from FicheirosEnviar"));
    ASSERT_TRUE(rows.next());
    QString hex = rows.value(0).toString();
    const QStringList records = Tessun::Decrypt_Novo(hex).split(QStringLiteral("\r\n"));
    ASSERT_GE(records.size(), 2);
    // The sent order is C's, the product of the UTF-8-named file.
    EXPECT_EQ(s(records.at(1).left(15).trimmed()), "C");
    EXPECT_FALSE(rows.next());
    rows.close();
    EXPECT_FALSE(exists("ORD\xEF\xBF\xBD.TXT"));
    EXPECT_TRUE(exists("ORD_JOS\xC9.TXT"));
    EXPECT_TRUE(exists("ORD\xFF.TXT"));
    ASSERT_EQ(warnings.size(), 2) << s(warnings.join(u'\n'));
    // Each name is logged after its folder path, with its invalid byte escaped as \xNN.
    EXPECT_TRUE(warnings[0].contains(out + QStringLiteral("/ORD\\xFF.TXT\" stays"))) << s(warnings[0]);
    EXPECT_TRUE(warnings[1].contains(out + QStringLiteral("/ORD_JOS\\xC9.TXT\" stays"))) << s(warnings[1]);
    for (const QString &line : std::as_const(warnings))
        EXPECT_TRUE(line.contains(QStringLiteral("not UTF-8"))) << s(line);
}

namespace {

// Writes bytes as the file whose name is the bytes name in folder.
void writeNamedFile(const QString &folder, const QByteArray &name, const QByteArray &bytes) {
    const int fd = ::open((QFile::encodeName(folder) + '/' + name).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << name.toStdString();
    ASSERT_EQ(::write(fd, bytes.constData(), std::size_t(bytes.size())), ssize_t(bytes.size()));
    ::close(fd);
}

// The first character a log line must never hold raw (a control, a line or
// paragraph separator, a bidirectional control), or -1.
int rawControlIn(const QString &line) {
    for (const char32_t c : line.toUcs4())
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F || c == 0x2028 ||
            c == 0x2029 || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069))
            return int(c);
    return -1;
}

} // namespace

// A Windows client writes the accented letter of the name the equivalence was
// typed with in Latin-1: the file is matched by its bytes and, its name not
// being UTF-8, is not taken but named once per run, never passed over silently.
TEST_F(ControllerCycleTest, ALatinOneSupplierFileUnderAnAccentedNameIsNamedOnce) {
    // The equivalence pattern holds an accented letter, while the file name carries that letter as
    // one Latin-1 byte, C9.
    std::optional<WarningsLogged> logged(std::in_place, "zp.controller");
    addSupplier(QStringLiteral("0012"), QStringLiteral("0077"), out, QStringLiteral("ENCOMENDA_JOSÉ*"),
                QStringLiteral("TXT"));
    const QByteArray name("ENCOMENDA_JOS\xC9_1.TXT");
    writeNamedFile(out, name, kSupplierHead + "A,1\r\n$.$\r\n");
    const QByteArray path = QFile::encodeName(out) + '/' + name;
    const auto removed = qScopeGuard([&] { ::unlink(path.constData()); });
    // Three cycles of one run give one warning, naming the escaped path and the reason.
    ASSERT_EQ(runCyclesOfOneRun(3), ControllerCycle::Outcome::Completed) << s(sink.lines.join(u'|'));
    const QStringList warnings = logged->lines;
    logged.reset();
    ASSERT_EQ(warnings.size(), 1) << s(warnings.join(u'\n'));
    EXPECT_TRUE(warnings[0].contains(out + QStringLiteral("/ENCOMENDA_JOS\\xC9_1.TXT\" stays"))) << s(warnings[0]);
    EXPECT_TRUE(warnings[0].contains(QStringLiteral("not UTF-8"))) << s(warnings[0]);
    EXPECT_EQ(::access(path.constData(), F_OK), 0);
    EXPECT_TRUE(sink.lines.isEmpty()) << s(sink.lines.join(u'|'));
    EXPECT_EQ(count(QStringLiteral("select count(*) from FicheirosEnviar")), 0);
}

// A supplier folder the program may write in but not list (a drop box)
// shows no file: the program's log says so once per run, and the file in it
// is neither taken nor touched. As root the folder is taken as unreadable
// through the seam.
TEST_F(ControllerCycleTest, ASupplierFolderThatCannotBeListedIsSaidOnce) {
    // The seam fakes the folder as unreadable only for root, which could otherwise read it despite
    // the mode bits; other users meet the real permission.
    struct Unreadable : fs::Faults {
        QString folder;
        bool folderUnreadable(const QString &path) override { return path == folder; }
    } unreadable;
    unreadable.folder = out;
    addSupplier(QStringLiteral("0012"), QStringLiteral("0077"), out);
    writeNamedFile(out, "ORD1.TXT", kSupplierHead + "A,1\r\n$.$\r\n");
    const QByteArray folder = QFile::encodeName(out);
    // 0333 keeps write and search for everyone but takes away read, so the folder cannot be
    // listed. The guard puts 0755 back even if an assertion returns early.
    ASSERT_EQ(::chmod(folder.constData(), 0333), 0);
    const auto readable = qScopeGuard([&] { ::chmod(folder.constData(), 0755); });
    std::optional<WarningsLogged> logged(std::in_place, "zp.controller");
    {
        std::optional<fs::ScopedFaults> seam;
        if (::geteuid() == 0)
            seam.emplace(unreadable);
        ASSERT_EQ(runCyclesOfOneRun(3), ControllerCycle::Outcome::Completed) << s(sink.lines.join(u'|'));
    }
    const QStringList warnings = logged->lines;
    logged.reset();
    ASSERT_EQ(warnings.size(), 1) << s(warnings.join(u'\n'));
    EXPECT_TRUE(warnings[0].contains(out) && warnings[0].contains(QStringLiteral("cannot be listed")))
        << s(warnings[0]);
    ::chmod(folder.constData(), 0755);
    // Read again after the mode is restored: ORD1.TXT is still the only file there.
    EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("ORD1.TXT")});
    EXPECT_EQ(count(QStringLiteral("select count(*) from FicheirosEnviar")), 0);
}

// Products are read from line 5 on: a file missing a header line would lose
// its first line. It is not sent; the window's log says once per run which
// file and line, the program's log why; a file with a closing line is never
// said to have none.
TEST_F(ControllerCycleTest, SupplierFilesMissingAHeaderLineAreNeverSentShort) {
    const QByteArray origem("ORIGEM:F000123456,4711,\r\n"), destino("DESTINO:\\K1\r\n");
    const QByteArray data("DATA:20240131,1015\r\n"), assunto("ASSUNTO:ENCOM,T\r\n");
    const QByteArray products("A,1\r\nB,2\r\n$.$\r\n");
    const struct {
        const char *what;
        QByteArray bytes;
        int line; // the header line named; 0: sent whole
        const char *reason;
    } cases[] = {
        {"no ASSUNTO", origem + destino + data + products, 4, "line 4 holds a product or closing line"},
        {"no DATA", origem + destino + assunto + products, 3, "line 3 is not a \"DATA:\" line"},
        {"no DATA and no ASSUNTO", origem + destino + "A,1\r\n$.$\r\n", 3, "line 3 is not a \"DATA:\" line"},
        {"a closing line where ASSUNTO belongs", origem + destino + data + "$.$\r\n", 4,
         "line 4 holds a product or closing line"},
        {"a normal file", kSupplierHead + products, 0, ""},
        {"a blank line 4 and a lower-case data", origem + destino + "data:20240131\r\n\r\n" + products, 0, ""},
    };
    addSupplier(QStringLiteral("0012"), QStringLiteral("0077"), out);
    const QString file = out + QStringLiteral("/ORD1.TXT");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts with no order, no staged row and an empty window, and gets a fresh
        // capture.
        db.exec(QStringLiteral("delete from FicheirosEnviar"));
        db.exec(QStringLiteral("delete from Encomendas_Fornecedores"));
        sink.lines.clear();
        db.folder().write(QStringLiteral("fornecedores/ORD1.TXT"), c.bytes);
        std::optional<WarningsLogged> logged(std::in_place, "zp.controller");
        // Two cycles of one run: a refused file is said once in the window and logged once.
        ASSERT_EQ(runCyclesOfOneRun(2), ControllerCycle::Outcome::Completed) << s(sink.lines.join(u'|'));
        const QStringList warnings = logged->lines;
        logged.reset();
        if (c.line == 0) {
            // Sent cases: the file is gone, there is one window line and no warning, and the
            // decrypted order's first two product records are A and B.
            EXPECT_FALSE(QFileInfo::exists(file));
            EXPECT_EQ(sink.lines,
                      QStringList{QStringLiteral("         - Envio ao Fornecedor Fornecedor Um (0001)    [ORD1.TXT]")});
            EXPECT_TRUE(warnings.isEmpty()) << s(warnings.join(u'\n'));
            std::unique_ptr<db::Connection> conn = db.open();
            db::Reader rows = conn->query(QStringLiteral("select Conteudo from FicheirosEnviar"));
            ASSERT_TRUE(rows.next());
            QString hex = rows.value(0).toString();
            const QStringList records = Tessun::Decrypt_Novo(hex).split(QStringLiteral("\r\n"));
            ASSERT_GE(records.size(), 4);
            EXPECT_EQ(s(records.at(1).left(15).trimmed()), "A");
            EXPECT_EQ(s(records.at(2).left(15).trimmed()), "B");
            EXPECT_FALSE(rows.next());
            continue;
        }
        EXPECT_TRUE(QFileInfo::exists(file));
        EXPECT_EQ(count(QStringLiteral("select count(*) from FicheirosEnviar")), 0);
        EXPECT_EQ(count(QStringLiteral("select count(*) from Encomendas_Fornecedores")), 0);
        EXPECT_EQ(sink.lines,
                  QStringList{QStringLiteral("         - Ficheiro do Fornecedor Fornecedor Um não enviado"
                                             "    [ORD1.TXT]: a linha %1 não é a linha \"%2\"")
                                  .arg(c.line)
                                  .arg(c.line == 3 ? QStringLiteral("DATA:") : QStringLiteral("ASSUNTO:"))});
        ASSERT_EQ(warnings.size(), 1) << s(warnings.join(u'\n'));
        EXPECT_TRUE(warnings[0].contains(QStringLiteral("\"%1\" stays: ").arg(file))) << s(warnings[0]);
        EXPECT_TRUE(warnings[0].contains(QString::fromUtf8(c.reason))) << s(warnings[0]);
        EXPECT_FALSE(warnings[0].contains(QStringLiteral("no closing line"))) << s(warnings[0]);
        ASSERT_TRUE(QFile::remove(file));
    }
}

// A file name holding a line end and a forged line, terminal commands, C1
// controls, separators and a bidirectional override: every log line that
// names it, the program's and the window's, shows it escaped.
TEST_F(ControllerCycleTest, SupplierFileNamesReachNoLogRaw) {
    // The capture takes every category, so any log line anywhere that names the file is checked.
    std::optional<WarningsLogged> logged(std::in_place, "");
    addSupplier(QStringLiteral("0012"), QStringLiteral("0077"), out);
    const QByteArray hostile("\r\nzp.controller: supplier file of 0077 was sent and deleted\x1B[2J\x1B]0;t\x07"
                             "\xC2\x9B\xC2\x85\xE2\x80\xAE\xE2\x80\xA8");
    const QString shown = QStringLiteral("\\x0D\\x0Azp.controller: supplier file of 0077 was sent and deleted"
                                         "\\x1B[2J\\x1B]0;t\\x07\\u{9B}\\u{85}\\u{202E}\\u{2028}");
    const QByteArray origem("ORIGEM:F000123456,4711,\r\nDESTINO:\\K1\r\nDATA:20240131,1015\r\n");
    // Incomplete (stays), missing its ASSUNTO line (stays, said in the
    // window), complete (sent), a UTF-8 name spelled like an escaped byte
    // (not a plain name: stays): one a cycle.
    writeNamedFile(out, "ORD1" + hostile + ".TXT", kSupplierHead + "A,1\r\n");
    writeNamedFile(out, "ORD2" + hostile + ".TXT", origem + "A,1\r\nB,2\r\n$.$\r\n");
    writeNamedFile(out, "ORD3" + hostile + ".TXT", kSupplierHead + "A,1\r\n$.$\r\n");
    // The name holds a real backslash followed by xFF. In the log its backslash is doubled, so it
    // cannot be mistaken for the escape of a byte.
    writeNamedFile(out, "ORD4\\xFF.TXT", kSupplierHead + "A,1\r\n$.$\r\n");
    ASSERT_EQ(runCyclesOfOneRun(4), ControllerCycle::Outcome::Completed) << s(sink.lines.join(u'|'));
    const QStringList warnings = logged->lines;
    logged.reset();
    EXPECT_EQ(count(QStringLiteral("select count(*) from FicheirosEnviar")), 1);

    EXPECT_EQ(sink.lines,
              QStringList({QStringLiteral("         - Ficheiro do Fornecedor Fornecedor Um não enviado    [ORD2") +
                               shown + QStringLiteral(".TXT]: a linha 4 não é a linha \"ASSUNTO:\""),
                           QStringLiteral("         - Envio ao Fornecedor Fornecedor Um (0001)    [ORD3") + shown +
                               QStringLiteral(".TXT]")}));
    // Three warnings: ORD1 has no closing line, ORD2 misses its ASSUNTO line and ORD4 is not a
    // plain name. ORD3 was sent and appears only in the window.
    ASSERT_EQ(warnings.size(), 3) << s(warnings.join(u'\n'));
    EXPECT_TRUE(warnings[0].contains(out + QStringLiteral("/ORD1") + shown +
                                     QStringLiteral(".TXT\" stays: the file "
                                                    "has no closing line")))
        << s(warnings[0]);
    EXPECT_TRUE(warnings[1].contains(out + QStringLiteral("/ORD2") + shown + QStringLiteral(".TXT\" stays: line 4")))
        << s(warnings[1]);
    EXPECT_TRUE(warnings[2].contains(out + QStringLiteral("/ORD4\\\\xFF.TXT\" stays"))) << s(warnings[2]);
    // Every line, window and log alike, is scanned for a raw control character.
    for (const QString &line : sink.lines + warnings)
        EXPECT_EQ(rawControlIn(line), -1) << s(line);
}

// A supplier file that cannot be renamed out of its listing is never sent, and this is said in the
// window every cycle. A file that was sent but whose work copy cannot be deleted is removed by the
// next cycle without being sent again.
TEST_F(ControllerCycleTest, SupplierFileThatCannotBeMovedIsNotSentAndOneThatCannotBeDeletedIsSentOnce) {
    addSupplier(QStringLiteral("0012"), QStringLiteral("0077"), out);
    db.folder().write(QStringLiteral("fornecedores/ORD1.TXT"), kSupplierHead + "A,1\r\n$.$\r\n");
    {
        // The folder refuses the move out of its listing: never sent.
        fs::FaultPlan plan;
        // renameFails on ORD1.TXT: each of the two cycles adds one attention line and leaves the
        // file where it was.
        plan.pathContains = QStringLiteral("ORD1.TXT");
        plan.renameFails = true;
        fs::ScopedFaults faults(plan);
        for (int cycle = 1; cycle <= 2; ++cycle) {
            ASSERT_EQ(runCycle(), ControllerCycle::Outcome::Completed);
            EXPECT_EQ(count(QStringLiteral("select count(*) from FicheirosEnviar")), 0);
            EXPECT_EQ(count(QStringLiteral("select count(*) from Encomendas_Fornecedores")), 0);
            ASSERT_EQ(sink.lines.size(), cycle);
            EXPECT_TRUE(sink.lines.last().startsWith(QStringLiteral("<< ATENÇÃO >> ("))) << s(sink.lines.last());
        }
        EXPECT_EQ(filesIn(out), QStringList{"ORD1.TXT"});
    }
    {
        // Sent, but its deletion fails: the next cycle deletes it, never sends it again.
        fs::FaultPlan plan;
        // The fault hits paths containing ".send.". Even with that removal failing, one order is
        // recorded and no file is left in the listing filesIn(out, false); plan.hits shows the
        // fault was met.
        plan.pathContains = QStringLiteral(".send.");
        plan.removeFails = true;
        fs::ScopedFaults faults(plan);
        ASSERT_EQ(runCycle(), ControllerCycle::Outcome::Completed);
        EXPECT_GT(plan.hits, 0);
        EXPECT_EQ(count(QStringLiteral("select count(*) from FicheirosEnviar")), 1);
        EXPECT_TRUE(filesIn(out, false).isEmpty());
    }
    // The next cycle removes the leftover and still records a single order.
    ASSERT_EQ(runCycle(), ControllerCycle::Outcome::Completed);
    EXPECT_EQ(count(QStringLiteral("select count(*) from FicheirosEnviar")), 1);
    EXPECT_TRUE(filesIn(out).isEmpty());
    EXPECT_EQ(count(QStringLiteral("select count(*) from ControladorFicheiros")), 0);
}

// Two supplier equivalences, each taking one file a cycle. Files are taken in name order without
// regard to case: ord1.txt comes before ORD2.TXT, which a byte order would reverse, and it matches
// ORD* and TXT in lower case. OTHER.TXT does not match ORD* and stays. The second equivalence's *
// and * take ANY, which has no extension.
TEST_F(ControllerCycleTest, OneFilePerSupplierEquivalencePerCycleInNameOrder) {
    const QString other = folder(QStringLiteral("fornecedor2"));
    addSupplier(QStringLiteral("0012"), QStringLiteral("0077"), out);
    addSupplier(QStringLiteral("0012"), QStringLiteral("0078"), other, QStringLiteral("*"), QStringLiteral("*"),
                QStringLiteral("S"), QString(), QStringLiteral("123456"), QStringLiteral("Fornecedor Dois"));
    db.folder().write(QStringLiteral("fornecedores/ORD3.TXT"), kSupplierHead + "C,3\r\n$.$\r\n");
    db.folder().write(QStringLiteral("fornecedores/ord1.txt"), kSupplierHead + "A,1\r\n$.$\r\n");
    db.folder().write(QStringLiteral("fornecedores/ORD2.TXT"), kSupplierHead + "B,2\r\n$.$\r\n");
    db.folder().write(QStringLiteral("fornecedores/OTHER.TXT"), kSupplierHead + "X,9\r\n$.$\r\n");
    db.folder().write(QStringLiteral("fornecedor2/ANY"), kSupplierHead + "Y,9\r\n$.$\r\n");

    ASSERT_EQ(runCycle(), ControllerCycle::Outcome::Completed);
    EXPECT_EQ(sink.lines, QStringList({"         - Envio ao Fornecedor Fornecedor Um (0001)    [ord1.txt]",
                                       "         - Envio ao Fornecedor Fornecedor Dois (0001)    [ANY]"}));
    // Two more cycles take ORD2.TXT and then ORD3.TXT.
    ASSERT_EQ(runCycle(), ControllerCycle::Outcome::Completed);
    ASSERT_EQ(runCycle(), ControllerCycle::Outcome::Completed);
    EXPECT_EQ(sink.lines.mid(2), QStringList({"         - Envio ao Fornecedor Fornecedor Um (0001)    [ORD2.TXT]",
                                              "         - Envio ao Fornecedor Fornecedor Um (0001)    [ORD3.TXT]"}));
    EXPECT_EQ(filesIn(out), QStringList{"OTHER.TXT"});
    EXPECT_EQ(count(QStringLiteral("select count(*) from FicheirosEnviar")), 4);
}

TEST_F(ControllerCycleTest, AnOrderThatIsNotWrittenKeepsItsFileAndStagesNothing) {
    // Supplier to itself, no product line: the order is not written, so the
    // file is kept rather than deleted (deleting it would lose the order) and
    // nothing is staged.
    struct Case {
        const char *what;
        const char *supplier;
        QByteArray bytes;
        bool sent;
    } cases[] = {
        {"supplier to itself", "0012", kSupplierHead + "A,1\r\n$.$\r\n", false},
        {"no product line", "0077", kSupplierHead + "$.$\r\n", false},
        {"blank order number", "0077", QByteArray("ORIGEM:F000123456,,\r\n\r\nDATA:20240131\r\n\r\nA,1\r\n$.$\r\n"),
         false},
        {"a good file", "0077", kSupplierHead + "A,1\r\n$.$\r\n", true},
    };
    // Each case starts with only its own equivalence and no sent order. A second cycle after each
    // shows that nothing was left staged for the clean-up either.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        db.exec(QStringLiteral("delete from EquivalenciasFornecedores"));
        db.exec(QStringLiteral("delete from FicheirosEnviar"));
        sink.lines.clear();
        addSupplier(QStringLiteral("0012"), QString::fromLatin1(c.supplier), out);
        db.folder().write(QStringLiteral("fornecedores/ORD1.TXT"), c.bytes);
        ASSERT_EQ(runCycle(), ControllerCycle::Outcome::Completed);
        if (c.sent) {
            EXPECT_EQ(sink.lines, QStringList{"         - Envio ao Fornecedor Fornecedor Um (0001)    [ORD1.TXT]"});
            EXPECT_TRUE(filesIn(out).isEmpty());
            EXPECT_EQ(count(QStringLiteral("select count(*) from FicheirosEnviar")), 1);
        } else {
            // A refused order keeps its file byte for byte, and the window says the send failed.
            EXPECT_EQ(sink.lines,
                      QStringList{"         - Não foi possível efectuar o Envio ao Fornecedor Fornecedor Um (0001)"});
            EXPECT_EQ(filesIn(out), QStringList{"ORD1.TXT"});
            EXPECT_EQ(db.folder().read(QStringLiteral("fornecedores/ORD1.TXT")), c.bytes);
            EXPECT_EQ(count(QStringLiteral("select count(*) from FicheirosEnviar")), 0);
        }
        EXPECT_EQ(count(QStringLiteral("select count(*) from Encomendas_Fornecedores where Processada = 'N'")), 0);
        ASSERT_EQ(runCycle(), ControllerCycle::Outcome::Completed);
        EXPECT_EQ(count(QStringLiteral("select count(*) from Encomendas_Fornecedores")), 0);
        QFile::remove(out + QStringLiteral("/ORD1.TXT"));
    }
}

// ------------------------------------------------------------ hostile names

TEST_F(ControllerCycleTest, HostileFolderAndFileNamesWriteNothingOutsideTheFolder) {
    const QString nested = folder(QStringLiteral("clientes/dentro"));
    struct Case {
        const char *directorio;
        const char *base;
        const char *ext;
    } cases[] = {
        {"dentro", "../FORA", "TXT"}, {"dentro", ".", ""},           {"dentro", "", ""},
        {"dentro", "A/B", "TXT"},     {"dentro", "..\\FORA", "TXT"}, {"dentro", "NOTA", "/../FORA"},
        {"", "NOTA", "TXT"},
    };
    int partner = 10;
    QList<qint64> rows;
    for (const auto &c : cases) {
        // QStringLiteral("00%1").arg(10) gives 0010, so the partners run from 0010 to 0016, one
        // per case.
        const QString code = QStringLiteral("00%1").arg(partner++);
        // An empty directorio leaves dir empty rather than a path, for the last case.
        const QString dir = *c.directorio ? nested + u'/' : QString();
        addClient(QStringLiteral("0012"), code, dir, QString::fromLatin1(c.base), QString::fromLatin1(c.ext));
        rows.append(addReceived(code, QStringLiteral("0012"), QStringLiteral("0001"),
                                orderContent(QStringLiteral("A"), kTwoLines)));
    }
    // The fixture folder's entries before the cycle, hidden ones included, are kept to compare
    // afterwards.
    const QStringList before =
        QDir(db.folder().path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    ASSERT_EQ(runCycle(), ControllerCycle::Outcome::Completed);
    for (qsizetype i = 0; i < rows.size(); ++i)
        EXPECT_EQ(s(processada(rows.at(i))), "N") << cases[i].base << " " << cases[i].ext;
    EXPECT_TRUE(filesIn(nested).isEmpty());
    EXPECT_TRUE(filesIn(in).isEmpty());
    EXPECT_EQ(QDir(db.folder().path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
    EXPECT_TRUE(QDir::current().entryList({QStringLiteral("*NOTA*"), QStringLiteral("*FORA*")}).isEmpty());
}

// ------------------------------------------------------------ injected faults

TEST_F(ControllerCycleTest, FileThatCannotBeWrittenLeavesTheMessageWaiting) {
    // A folder named NOTA.TXT stands where the file must go, and a second partner's stamped folder
    // does not exist. Both messages stay "N" without a window line, and the clock is not waited
    // on.
    addClient(QStringLiteral("0012"), QStringLiteral("0099"), in);
    // Stamped: a missing folder does not wait for the clock.
    addClient(QStringLiteral("0012"), QStringLiteral("0098"), in + QStringLiteral("/missing/"), QStringLiteral("NOTA"),
              QStringLiteral("TXT"), QStringLiteral("S"));
    QDir(in).mkdir(QStringLiteral("NOTA.TXT")); // a folder in the file's place
    const qint64 blocked = addReceived(QStringLiteral("0099"), QStringLiteral("0012"), QStringLiteral("0001"),
                                       orderContent(QStringLiteral("A"), kTwoLines));
    const qint64 missing = addReceived(QStringLiteral("0098"), QStringLiteral("0012"), QStringLiteral("0001"),
                                       orderContent(QStringLiteral("B"), kTwoLines));
    ASSERT_EQ(runCycle(), ControllerCycle::Outcome::Completed);
    EXPECT_EQ(s(processada(blocked)), "N");
    EXPECT_EQ(s(processada(missing)), "N");
    EXPECT_TRUE(filesIn(in).isEmpty()); // no partial or temporary file
    EXPECT_TRUE(sink.lines.isEmpty());
    EXPECT_EQ(clock.waits, 0);

    // Once the way is clear the next cycle writes it.
    QDir(in).rmdir(QStringLiteral("NOTA.TXT"));
    // Only the blocked message is checked: its way is now clear and the file is written.
    ASSERT_EQ(runCycle(), ControllerCycle::Outcome::Completed);
    EXPECT_EQ(s(processada(blocked)), "S");
    EXPECT_EQ(filesIn(in), QStringList{"NOTA.TXT"});
}

// Each step of writing an order file asks the fault seam: one that fails
// leaves its message waiting and nothing visible behind.
TEST_F(ControllerCycleTest, AFailingStepOfTheOrderFilesWriteLeavesItsMessageWaiting) {
    addClient(QStringLiteral("0012"), QStringLiteral("0099"), in);
    const qint64 row = addReceived(QStringLiteral("0099"), QStringLiteral("0012"), QStringLiteral("0001"),
                                   orderContent(QStringLiteral("A"), kTwoLines));
    // One case per step: creating the work file, writing past three bytes, syncing, and renaming
    // it into place.
    struct Case {
        const char *what;
        bool createFails;
        qint64 failAfterBytes;
        bool syncFails;
        bool renameFails;
    } cases[] = {
        {"create", true, -1, false, false},
        {"write", false, 3, false, false},
        {"sync", false, -1, true, false},
        {"rename", false, -1, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fs::FaultPlan plan;
        // Faults match paths containing ".zpc.". The sync case matches every path under in
        // instead, so a sync of the folder or of a file in it meets the fault.
        plan.pathContains = QStringLiteral(".zpc.");
        plan.createFails = c.createFails;
        plan.failAfterBytes = c.failAfterBytes;
        plan.renameFails = c.renameFails;
        if (c.syncFails) {
            plan.pathContains = in;
            plan.syncFails = true;
        }
        {
            fs::ScopedFaults faults(plan);
            ASSERT_EQ(runCycle(), ControllerCycle::Outcome::Completed);
        }
        // plan.hits shows each fault was met. Afterwards the message is still "N", no ordinary,
        // .tmp. or .ready. file is left, and nothing is said.
        EXPECT_GE(plan.hits, 1);
        EXPECT_EQ(s(processada(row)), "N");
        EXPECT_TRUE(filesIn(in, false).isEmpty()) << s(filesIn(in).join(u' '));
        EXPECT_TRUE(filesIn(in).filter(QStringLiteral(".tmp.")).isEmpty()) << s(filesIn(in).join(u' '));
        EXPECT_TRUE(filesIn(in).filter(QStringLiteral(".ready.")).isEmpty()) << s(filesIn(in).join(u' '));
        EXPECT_TRUE(sink.lines.isEmpty()) << s(sink.lines.join(u'|'));
    }
    // With no fault left, one more cycle writes NOTA.TXT and marks the message.
    ASSERT_EQ(runCycle(), ControllerCycle::Outcome::Completed);
    EXPECT_EQ(s(processada(row)), "S");
    EXPECT_EQ(filesIn(in, false), QStringList{"NOTA.TXT"});
}

// A trigger refuses every mark on FicheirosRecebe. The cycle fails with one attention line
// carrying the refusal, both messages stay "N", no file is left, and the staged "S" row is still
// there, so the cycle ended before the clean-up.
TEST_F(ControllerCycleTest, FailedMarkEndsTheCycleAndRepeatsTheFileLater) {
    addClient(QStringLiteral("0012"), QStringLiteral("0099"), in, QStringLiteral("NOTA"), QStringLiteral("TXT"),
              QStringLiteral("S"));
    const qint64 first = addReceived(QStringLiteral("0099"), QStringLiteral("0012"), QStringLiteral("0001"),
                                     orderContent(QStringLiteral("A"), kTwoLines));
    const qint64 second = addReceived(QStringLiteral("0099"), QStringLiteral("0012"), QStringLiteral("0001"),
                                      orderContent(QStringLiteral("B"), kTwoLines));
    db.exec(QStringLiteral("insert into Encomendas_Fornecedores (Processada) values ('S')"));
    db.exec(QStringLiteral("create trigger refuse_mark before update on FicheirosRecebe "
                           "begin select raise(abort, 'marca recusada'); end"));

    EXPECT_EQ(runCycle(), ControllerCycle::Outcome::Failed);
    ASSERT_EQ(sink.lines.size(), 1);
    EXPECT_TRUE(sink.lines.first().startsWith(QStringLiteral("<< ATENÇÃO >> ("))) << s(sink.lines.first());
    EXPECT_TRUE(sink.lines.first().contains(QStringLiteral("marca recusada"))) << s(sink.lines.first());
    EXPECT_EQ(s(processada(first)), "N");
    EXPECT_EQ(s(processada(second)), "N");
    EXPECT_TRUE(filesIn(in).isEmpty()); // taken back with their marks: never delivered twice
    EXPECT_EQ(count(QStringLiteral("select count(*) from Encomendas_Fornecedores")), 1); // rest skipped

    // Without the trigger, the next cycle writes and marks both messages, and the clean-up removes
    // the staged row.
    db.exec(QStringLiteral("drop trigger refuse_mark"));
    sink.lines.clear();
    EXPECT_EQ(runCycle(), ControllerCycle::Outcome::Completed);
    EXPECT_EQ(s(processada(first)), "S");
    EXPECT_EQ(s(processada(second)), "S");
    EXPECT_EQ(filesIn(in).size(), 2);
    EXPECT_EQ(count(QStringLiteral("select count(*) from Encomendas_Fornecedores")), 0);
}

// Forty stamped messages. The cycle's own connection is closed once 35 have been read. Every
// message marked before that has its file and one window line, and the next cycle finishes the
// rest.
TEST_F(ControllerCycleTest, ConnectionDroppedMidCycleLosesNoOrder) {
    addClient(QStringLiteral("0012"), QStringLiteral("0099"), in, QStringLiteral("NOTA"), QStringLiteral("TXT"),
              QStringLiteral("S"));
    const int total = 40;
    for (int i = 0; i < total; ++i)
        addReceived(QStringLiteral("0099"), QStringLiteral("0012"), QStringLiteral("0001"),
                    orderContent(QStringLiteral("D%1").arg(i), kTwoLines));
    db::Connection *cycleConnection = nullptr;
    // n == 1 is the first connection opened, the cycle's, kept so the advance hook can close it.
    opener.afterOpen = [&](int n, db::Connection &conn) {
        if (n == 1)
            cycleConnection = &conn;
    };
    // The cycle's connection goes after 35 rows were read.
    sink.onAdvance = [&](int advanced) {
        if (advanced == 35)
            cycleConnection->close();
    };
    const QString marked = QStringLiteral("select count(*) from FicheirosRecebe where Processada = 'S'");
    EXPECT_EQ(runCycle(), ControllerCycle::Outcome::Failed);
    EXPECT_TRUE(sink.lines.last().startsWith(QStringLiteral("<< ATENÇÃO >> ("))) << s(sink.lines.last());
    const int done = count(marked);
    EXPECT_LT(done, total);
    // done window lines for the marks, plus the one attention line.
    EXPECT_EQ(sink.lines.size(), done + 1); // one line per message marked
    // Every marked message has its file; no temporary file is left.
    EXPECT_EQ(filesIn(in, false).size(), done);
    // Both listings, with the second argument false and true, hold exactly the marked messages'
    // files.
    EXPECT_EQ(filesIn(in, true).size(), done);

    // With the hooks cleared, the next cycle reconnects and brings the marked count and the files
    // up to all 40.
    sink.onAdvance = nullptr;
    opener.afterOpen = nullptr;
    EXPECT_EQ(runCycle(), ControllerCycle::Outcome::Completed);
    EXPECT_EQ(count(marked), total);
    EXPECT_EQ(filesIn(in, true).size(), total);
}

// The first connection open fails. The cycle reports NoConnection and leaves the message, the
// folder, the window and the staged row as they were.
TEST_F(ControllerCycleTest, ACycleWithoutConnectionDoesNothing) {
    addClient(QStringLiteral("0012"), QStringLiteral("0099"), in);
    const qint64 a = addReceived(QStringLiteral("0099"), QStringLiteral("0012"), QStringLiteral("0001"),
                                 orderContent(QStringLiteral("A"), kTwoLines));
    db.exec(QStringLiteral("insert into Encomendas_Fornecedores (Processada) values ('S')"));
    opener.failing = {1};
    EXPECT_EQ(runCycle(), ControllerCycle::Outcome::NoConnection);
    EXPECT_EQ(s(processada(a)), "N");
    EXPECT_TRUE(filesIn(in).isEmpty());
    EXPECT_TRUE(sink.lines.isEmpty());
    EXPECT_EQ(count(QStringLiteral("select count(*) from Encomendas_Fornecedores")), 1);
}

// The settings point at a file in a folder that does not exist. The cycle reports NoConnection,
// says nothing in the window, and logs once under zp.db with the reason and the path.
TEST_F(ControllerCycleTest, ADatabaseThatGoesAwayIsWrittenToTheProgramsLog) {
    // The settings name a database that cannot be opened (its folder is gone).
    std::optional<WarningsLogged> logged(std::in_place, "zp.db");
    {
        ConnectionSettingsGuard away(QStringLiteral("sqlite:") + db.folder().file(QStringLiteral("falta/bd.sqlite")));
        ControllerCycle cycle(opener.opener(), clock, sink, QStringLiteral(","));
        cycle.setReceivers({QStringLiteral("0012")});
        EXPECT_EQ(cycle.run(), ControllerCycle::Outcome::NoConnection);
    }
    const QStringList warnings = logged->lines;
    logged.reset();
    EXPECT_TRUE(sink.lines.isEmpty());
    ASSERT_EQ(warnings.size(), 1) << s(warnings.join(u'\n'));
    EXPECT_TRUE(warnings.first().contains(QStringLiteral("could not be opened"))) << s(warnings.first());
    EXPECT_TRUE(warnings.first().contains(QStringLiteral("falta/bd.sqlite"))) << s(warnings.first());
}

// The conversion opens a connection on each call. The first open fails, and the call returns an
// empty line with no file; the second succeeds, writes NOTA.TXT and returns the window line. opens
// == 2 shows one open per call.
TEST_F(ControllerCycleTest, StandaloneConversionOpensItsOwnConnection) {
    addClient(QStringLiteral("0012"), QStringLiteral("0099"), in + u'\\');
    const QString stored = Tessun::Encrypt_Novo(orderContent(QStringLiteral("A"), kTwoLines));
    OrderFileOperations operations(
        opener.opener(), clock, [](const QString &) {}, QStringLiteral(","));
    opener.failing = {1};
    EXPECT_EQ(s(operations.Grava_Ficheiro_Cliente_str(QStringLiteral("0012"), QStringLiteral("0099"),
                                                      QStringLiteral("2024-01-31"), stored)),
              "");
    EXPECT_TRUE(filesIn(in).isEmpty());
    EXPECT_EQ(s(operations.Grava_Ficheiro_Cliente_str(QStringLiteral("0012"), QStringLiteral("0099"),
                                                      QStringLiteral("2024-01-31"), stored)),
              "   - Documento recebido de Cliente Um    [NOTA.TXT]");
    EXPECT_EQ(filesIn(in), QStringList{"NOTA.TXT"});
    EXPECT_EQ(opener.opens, 2);
    // It writes nothing to the database.
    EXPECT_EQ(count(QStringLiteral("select count(*) from FicheirosRecebe")), 0);
}

// Another controller marks the row once this one has written the file. The cycle finds it already
// "S", logs nothing and sends no reply for it.
TEST_F(ControllerCycleTest, ARowMarkedMeanwhileByAnotherControllerIsNotLoggedOrAnswered) {
    addClient(QStringLiteral("0012"), QStringLiteral("0099"), in);
    const qint64 row = addReceived(QStringLiteral("0099"), QStringLiteral("0012"), QStringLiteral("0007"),
                                   orderContent(QStringLiteral("A"), kTwoLines), QStringLiteral("2024-01-31"),
                                   QStringLiteral("PEDIDO.XML"));
    // Once this controller has written the file, another one marks the row.
    sink.onAdvance = [&](int) {
        db.exec(QStringLiteral("update FicheirosRecebe set Processada = 'S' where NumRegisto = ?"), {row});
    };
    ASSERT_EQ(runCycle(), ControllerCycle::Outcome::Completed);
    EXPECT_EQ(s(processada(row)), "S");
    EXPECT_TRUE(sink.lines.isEmpty());
    EXPECT_EQ(count(QStringLiteral("select count(*) from FicheirosEnviar")), 0);
}

// loadReceivers reads the authorised entities once, and a cycle counts waiting messages only for
// those. So 0013, added later, is not counted, and a cycle with nothing else waiting does not
// start the receive phase.
TEST_F(ControllerCycleTest, CountCoversTheEntitiesReadWhenOpened) {
    addClient(QStringLiteral("0012"), QStringLiteral("0099"), in);
    ControllerCycle cycle(opener.opener(), clock, sink);
    cycle.loadReceivers();
    EXPECT_EQ(cycle.receivers(), QStringList{"0012"});

    // An entity added afterwards: not counted, so alone it is not read.
    addEntity(QStringLiteral("0013"));
    addClient(QStringLiteral("0013"), QStringLiteral("0099"), in, QStringLiteral("TREZE"));
    const qint64 late = addReceived(QStringLiteral("0099"), QStringLiteral("0013"), QStringLiteral("0001"),
                                    orderContent(QStringLiteral("A"), kTwoLines));
    ASSERT_EQ(cycle.run(), ControllerCycle::Outcome::Completed);
    EXPECT_EQ(s(processada(late)), "N");
    EXPECT_TRUE(sink.started.isEmpty());

    // With another message waiting it goes in the same pass.
    const qint64 counted = addReceived(QStringLiteral("0099"), QStringLiteral("0012"), QStringLiteral("0001"),
                                       orderContent(QStringLiteral("B"), kTwoLines));
    // 0012's new message makes the count 1, so the phase starts (started {1}). The pass then reads
    // 0013's message too, so advanced is 2 and both messages are marked.
    ASSERT_EQ(cycle.run(), ControllerCycle::Outcome::Completed);
    EXPECT_EQ(s(processada(late)), "S");
    EXPECT_EQ(s(processada(counted)), "S");
    EXPECT_EQ(sink.started, QList<int>{1});
    EXPECT_EQ(sink.advanced, 2);

    // Without any authorised entity read, the count covers every receiver.
    cycle.setReceivers({});
    addReceived(QStringLiteral("0099"), QStringLiteral("0055"), QStringLiteral("0001"),
                orderContent(QStringLiteral("C"), kTwoLines));
    db::Connection conn;
    ASSERT_TRUE(opener.opener()(conn));
    EXPECT_EQ(cycle.countWaiting(conn), 1);
}

// Counts the walks of each folder's path from the root.
class WalkCount : public fs::Faults {
public:
    void walked(const QString &path) override { ++walks[QDir::cleanPath(path)]; }
    QMap<QString, int> walks;
};

TEST_F(ControllerCycleTest, EachFolderIsWalkedAsOftenWhateverTheNumberOfItsMessages) {
    // Many messages into one folder, and as many for a folder that is
    // missing: each path is walked from the root as often for 200 messages
    // as for 10 (the folder is checked once a cycle and the lock tested in
    // the folder the cycle opened).
    const QString missing = in + QStringLiteral("-ausente");
    addClient(QStringLiteral("0012"), QStringLiteral("0099"), in, QStringLiteral("NOTA"), QStringLiteral("TXT"),
              QStringLiteral("S"));
    addClient(QStringLiteral("0012"), QStringLiteral("0098"), missing, QStringLiteral("NOTA"), QStringLiteral("TXT"),
              QStringLiteral("S"));
    QList<int> walksIn, walksMissing;
    // The same cycle runs with 10 and then 200 messages per partner; each round starts with no
    // received rows and no files in in.
    for (const int messages : {10, 200}) {
        SCOPED_TRACE(messages);
        db.exec(QStringLiteral("delete from FicheirosRecebe"));
        for (const QString &name : filesIn(in))
            QFile::remove(in + u'/' + name);
        for (int i = 0; i < messages; ++i)
            for (const char *partner : {"0099", "0098"})
                addReceived(QLatin1String(partner), QStringLiteral("0012"), QStringLiteral("0001"),
                            orderContent(QStringLiteral("D%1").arg(i), kTwoLines));
        // Only the cycle runs under the counting seam.
        WalkCount counted;
        {
            const fs::ScopedFaults faults(counted);
            ASSERT_EQ(runCycle(), ControllerCycle::Outcome::Completed);
        }
        // Every message to in is written; every message to the missing folder stays "N".
        EXPECT_EQ(filesIn(in, false).size(), messages);
        EXPECT_EQ(count(QStringLiteral("select count(*) from FicheirosRecebe where Processada = 'N'")), messages);
        walksIn.append(counted.walks.value(QDir::cleanPath(in)));
        walksMissing.append(counted.walks.value(QDir::cleanPath(missing)));
    }
    EXPECT_GT(walksIn.first(), 0);
    EXPECT_EQ(walksIn.last(), walksIn.first());
    EXPECT_EQ(walksMissing.last(), walksMissing.first());
}

// cycleColumnText turns each column type into text: dates and date-times give yyyy-MM-dd without
// any time of day, a number gives its digits and null gives an empty string. clientFileDate then
// gives 20240131 for each dated case.
TEST(ControllerColumnText, ReceptionDatesOfEveryTypeGiveTheFilesEightDigitDate) {
    struct Case {
        const char *what;
        QVariant value;
        const char *text;
    } cases[] = {
        {"null", QVariant(), ""},
        {"text date", QStringLiteral("2024-01-31"), "2024-01-31"},
        {"date", QDate(2024, 1, 31), "2024-01-31"},
        {"date and time at midnight", QDateTime(QDate(2024, 1, 31), QTime(0, 0)), "2024-01-31"},
        {"date and time of day", QDateTime(QDate(2024, 1, 31), QTime(10, 15, 42)), "2024-01-31"},
        {"number", 42, "42"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(s(cycleColumnText(c.value)), c.text) << c.what;
        // Only dated texts go to clientFileDate: the null case is empty and 42 has no dash. The
        // reference date is far from 2024-01-31, so 20240131 comes from the column's text.
        if (*c.text && QByteArray(c.text).contains('-')) {
            EXPECT_EQ(s(orderfiles::clientFileDate(cycleColumnText(c.value), QDate(2026, 12, 14))), "20240131")
                << c.what;
        }
    }
}

// TempoEnvio sets the interval: null, empty, zero or negative values give 5, and a positive one is
// kept (7, 60).
TEST_F(ControllerCycleTest, IntervalFromTheSettings) {
    struct Case {
        QVariant tempo;
        int interval;
    } cases[] = {
        {QVariant(), 5}, {QStringLiteral(""), 5}, {0, 5}, {-3, 5}, {7, 7}, {60, 60},
    };
    ControllerCycle cycle(opener.opener(), clock, sink);
    // With no ParamGeral row at all the interval is 5 as well; a row holding null is then inserted
    // for the cases to update.
    EXPECT_EQ(cycle.readInterval(), 5); // no row at all
    db.exec(QStringLiteral("insert into ParamGeral (TempoEnvio) values (null)"));
    for (const auto &c : cases) {
        db.exec(QStringLiteral("update ParamGeral set TempoEnvio = ?"), {c.tempo});
        EXPECT_EQ(cycle.readInterval(), c.interval) << s(c.tempo.toString());
    }
}

} // namespace

namespace {

// A transaction manager request's type (7 commit, 8 rollback), after its
// headers; 0 for any other request.
int managerRequest(const FakeTdsServer::Request &r) {
    // raw starts with a little-endian 32-bit length of the headers, and the request type is the
    // little-endian 16-bit value right after them. With a length of 22, the type is read from
    // bytes 22 and 23, and a raw shorter than 24 bytes gives 0.
    if (r.type != 0x0e || r.raw.size() < 4)
        return 0;
    const quint32 headers = qFromLittleEndian<quint32>(r.raw.constData());
    // headers is widened to qsizetype before 2 is added, so a length near the 32-bit limit cannot
    // wrap and pass the bounds check.
    return qsizetype(headers) + 2 <= r.raw.size() ? qFromLittleEndian<quint16>(r.raw.constData() + headers) : 0;
}

// The marks of received messages that the stub's server would have kept: one
// sent outside a transaction, or inside one that a COMMIT ended.
int committedMarks(const FakeTdsServer &server) {
    // A mark sent outside a transaction counts at once. A mark inside one is followed on its own
    // connection. It goes uncounted if the first request that decides it is outside a transaction,
    // a manager rollback (8) or ROLLBACK text; it counts if that request is a manager commit (7)
    // or COMMIT text. A mark with neither after it is not counted.
    const QList<FakeTdsServer::Request> requests = server.requests();
    int committed = 0;
    for (qsizetype i = 0; i < requests.size(); ++i) {
        if (!requests[i].text.contains(QStringLiteral("set Processada = 'S'")))
            continue;
        if (!requests[i].inTransaction) {
            ++committed;
            continue;
        }
        for (qsizetype j = i + 1; j < requests.size(); ++j) {
            const FakeTdsServer::Request &next = requests[j];
            if (next.connection != requests[i].connection)
                continue;
            const int managed = managerRequest(next);
            if (!next.inTransaction || managed == 8 ||
                next.text.contains(QStringLiteral("ROLLBACK"), Qt::CaseInsensitive))
                break; // the server or the program rolled it back
            if (managed == 7 || next.text.startsWith(QStringLiteral("COMMIT"), Qt::CaseInsensitive)) {
                ++committed;
                break;
            }
        }
    }
    return committed;
}

} // namespace

TEST_F(ControllerCycleTest, OnSqlServerADeadlockedThenRefusedReplyLeavesItsMessageUnmarkedAndNoFile) {
    // The cycle's connection is the TDS stub's, answering as SQL Server: one
    // waiting "0007" for an authorised client, its "9012" reply first chosen
    // as a deadlock's victim (the server rolls the transaction back), then
    // refused twice (in the batch and alone), then taken.
    FakeTdsServer server(FakeTdsServer::Logins::Accepted);
    ASSERT_NE(server.port(), 0);
    const QByteArray content = Tessun::Encrypt_Novo(orderContent(QStringLiteral("P1"), kTwoLines)).toLatin1();
    // The stub's answers feed the cycle's reads: one waiting message, client 0012 authorised, row
    // 41 with its encrypted request, the client equivalence writing NOTA.TXT unstamped into in,
    // and Processada still "N" when it is re-read before marking.
    server.answerRowsWhen(QStringLiteral("TotReg=Count"), {QStringLiteral("TotReg")}, {{"1"}});
    server.answerRowsWhen(QStringLiteral("select Codigo, Contribuinte from ClientesBVX"),
                          {QStringLiteral("Codigo"), QStringLiteral("Contribuinte")}, {{"0012", "501234567"}});
    server.answerRowsWhen(QStringLiteral("select NumRegisto from FicheirosRecebe"), {QStringLiteral("NumRegisto")},
                          {{"41"}});
    server.answerRowsWhen(QStringLiteral("RecebidaNomeFicheiro, Conteudo from FicheirosRecebe"),
                          {QStringLiteral("NumRegisto"), QStringLiteral("Emissor"), QStringLiteral("Receptor"),
                           QStringLiteral("Tipo"), QStringLiteral("Processada"), QStringLiteral("RecebidaData"),
                           QStringLiteral("RecebidaNomeFicheiro"), QStringLiteral("Conteudo")},
                          {{"41", "0099", "0012", "0007", "N", "2024-01-31", "PEDIDO1.XML", content}});
    server.answerRowsWhen(QStringLiteral("from EquivalenciasClientes with"),
                          {QStringLiteral("CodigoDestino"), QStringLiteral("NomeBVX"), QStringLiteral("CodigoExterno"),
                           QStringLiteral("Directorio"), QStringLiteral("NomeFicheiro"),
                           QStringLiteral("NomeFicheiro_DataHora"), QStringLiteral("NomeFicheiro_Extensao")},
                          {{"D01", "Cliente Um", "XY12", in.toLocal8Bit(), "NOTA", "N", "TXT"}});
    server.answerRowsWhen(QStringLiteral("select Processada from FicheirosRecebe"), {QStringLiteral("Processada")},
                          {{"N"}});
    // The mark statement reports one row changed, as a real update would.
    server.affectWhen(QStringLiteral("set Processada = 'S'"), 1);
    // The first reply insert fails with the deadlock error and the next two with the constraint
    // error, matching the once and twice in the comment above.
    server.failWhen(QStringLiteral("INSERT INTO FicheirosEnviar"), 1205,
                    QStringLiteral("Transaction (Process ID 53) was deadlocked on lock resources with another process "
                                   "and has been chosen as the deadlock victim. Rerun the transaction."),
                    13, 1);
    server.failWhen(QStringLiteral("INSERT INTO FicheirosEnviar"), 547,
                    QStringLiteral("The INSERT statement conflicted with the CHECK constraint \"CK_Tipo\"."), 16, 2);
    // Every connection the cycle opens goes to the stub's port.
    const OpenConnection open = [&](db::Connection &conn) {
        conn.open(FakeTdsServer::loginOptions(server.port()));
        return true;
    };
    ControllerCycle cycle(open, clock, sink, QStringLiteral(","));
    cycle.setReceivers({QStringLiteral("0012")});
    cycle.setLockWait(200);
    // Three runs of the same cycle. The deadlock ends the first as Failed with a lock message. The
    // refusal lets the second complete with one attention line naming CK_Tipo. The third commits
    // both the mark and the reply.
    const struct {
        const char *what;
        ControllerCycle::Outcome outcome;
        const char *line; // in the one attention line, if any
        int committed;
    } cycles[] = {
        {"deadlocked reply", ControllerCycle::Outcome::Failed, "bloqueada", 0},
        {"refused reply", ControllerCycle::Outcome::Completed, "CK_Tipo", 0},
        {"reply taken", ControllerCycle::Outcome::Completed, nullptr, 1},
    };
    for (const auto &c : cycles) {
        SCOPED_TRACE(c.what);
        sink.lines.clear();
        EXPECT_EQ(cycle.run(), c.outcome);
        const QStringList attention = sink.lines.filter(QStringLiteral("<< ATENÇÃO >>"));
        if (c.line) {
            ASSERT_EQ(attention.size(), 1) << s(sink.lines.join(u'|'));
            EXPECT_TRUE(attention.first().contains(QLatin1String(c.line))) << s(attention.first());
        } else {
            EXPECT_TRUE(attention.isEmpty()) << s(sink.lines.join(u'|'));
        }
        // Never marked without its file, nor a file without its mark.
        EXPECT_EQ(committedMarks(server), c.committed);
        // NOTA.TXT exists only once a mark has been committed.
        EXPECT_EQ(filesIn(in, false), c.committed ? QStringList{QStringLiteral("NOTA.TXT")} : QStringList());
    }
    // Every mark went inside a transaction the server opened.
    for (const FakeTdsServer::Request &r : server.requests()) {
        if (r.text.contains(QStringLiteral("set Processada = 'S'"))) {
            EXPECT_TRUE(r.inTransaction) << r.connection;
        }
    }
}
