// The address book read from vCard files, and the contact picker driven on a
// fake book and once through Tessun::BrowseForOutLookContacts.

#include "listviewfixture.h"

#include "listview/BrowseForOutLookContacts.h"
#include "listview/ZBrowseForOutLookContacts.h"
#include "platform/contacts/fakecontacts.h"
#include "platform/contacts/vcard.h"
#include "platform/fs/reading.h"
#include "platform/ui/settings.h"
#include "platform/ui/twips.h"
#include "support/locales.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QPushButton>
#include <QTest>
#include <sys/stat.h>
#include <unistd.h>

namespace zp::test {
namespace {

using contacts::Address;
using contacts::ContactBook;
using contacts::Entry;
using ui::ReportListView;

QString dataFile(const char *name) { return QStringLiteral(ZP_TEST_DATA_DIR "/") + QString::fromUtf8(name); }

ContactBook readBook(const QString &path) { return contacts::VCardSource(path).read(); }

Address smtp(const QString &a) { return Address{QStringLiteral("SMTP"), a}; }

TEST(VCard, Version3WithGroupsFoldingPreferenceAndLists) {
    const ContactBook book = readBook(dataFile("contactos30.vcf"));
    EXPECT_TRUE(book.skipped.isEmpty());
    ASSERT_EQ(book.entries.size(), 5);
    const Entry &maria = book.entries.at(0);
    EXPECT_EQ(maria.kind, Entry::Contact);
    EXPECT_EQ(maria.name, "Maria Sousa");
    ASSERT_EQ(maria.addresses.size(), 2);
    EXPECT_EQ(maria.addresses.at(0).address, "maria.sousa@empresa.pt"); // TYPE=pref first
    EXPECT_EQ(maria.addresses.at(1).address, "maria@casa.pt");
    const Entry &jo = book.entries.at(1);
    EXPECT_EQ(jo.name, "Jo, a Antiga");
    ASSERT_EQ(jo.addresses.size(), 2);
    EXPECT_EQ(jo.addresses.at(0).type, "X400");
    EXPECT_EQ(jo.addresses.at(0).address, "c=PT;o=Velha");
    EXPECT_EQ(jo.addresses.at(1).type, "SMTP");
    EXPECT_TRUE(book.entries.at(2).addresses.isEmpty());
    const Entry &vendas = book.entries.at(3);
    EXPECT_EQ(vendas.kind, Entry::List);
    EXPECT_EQ(vendas.members, (QStringList{"maria.sousa@empresa.pt", "vendas@empresa.pt"}));
    EXPECT_EQ(book.entries.at(4).kind, Entry::List);
    EXPECT_TRUE(book.entries.at(4).members.isEmpty());
}

TEST(VCard, Version4WithKindsPrefAndUtf8) {
    const ContactBook book = readBook(dataFile("contactos40.vcf"));
    ASSERT_EQ(book.entries.size(), 3);
    EXPECT_EQ(book.entries.at(0).name, QStringLiteral("Zé Ninguém"));
    ASSERT_EQ(book.entries.at(0).addresses.size(), 2);
    EXPECT_EQ(book.entries.at(0).addresses.at(0).address, "ze@pessoal.pt");
    EXPECT_EQ(book.entries.at(0).addresses.at(1).address, "ze@trabalho.pt"); // unfolded
    EXPECT_EQ(book.entries.at(1).kind, Entry::List);
    EXPECT_EQ(book.entries.at(1).name, QStringLiteral("Direcção"));
    EXPECT_EQ(book.entries.at(1).members, (QStringList{"ze@pessoal.pt", "direccao@empresa.pt"}));
    EXPECT_EQ(book.entries.at(2).kind, Entry::Other);
}

TEST(VCard, MalformedCardsAreSkippedWithTheirLine) {
    const ContactBook book = readBook(dataFile("malformados.vcf"));
    QStringList names;
    for (const Entry &e : book.entries)
        names << e.name;
    EXPECT_EQ(names, (QStringList{"Bom Contacto", "Antigo", "Depois"})); // 2.1 is read
    QList<int> lines;
    QStringList reasons;
    for (const contacts::Skipped &s : book.skipped) {
        lines << s.line;
        reasons << s.reason;
        EXPECT_EQ(s.file, "malformados.vcf");
    }
    EXPECT_EQ(lines, (QList<int>{11, 16, 21, 25, 34}));
    EXPECT_EQ(reasons, (QStringList{QStringLiteral("linha sem \":\""), QStringLiteral("texto que não é UTF-8"),
                                    QStringLiteral("sem FN"), QStringLiteral("sem END:VCARD"),
                                    QStringLiteral("sem END:VCARD")}));
}

// A book's bytes read as one file of a folder.
ContactBook parseBook(const QByteArray &bytes) {
    TempFolder folder;
    folder.write("livro.vcf", bytes);
    return readBook(folder.file("livro.vcf"));
}

QStringList namesOf(const ContactBook &book) {
    QStringList names;
    for (const Entry &e : book.entries)
        names << e.name;
    return names;
}

QStringList addressesOf(const ContactBook &book) {
    QStringList out;
    for (const Entry &e : book.entries) {
        for (const Address &a : e.addresses)
            out << a.address;
        out << e.members;
    }
    return out;
}

TEST(VCard, AddressBooksAsPeopleExportThem) {
    struct Case {
        const char *what;
        QByteArray bytes;
        QStringList names;
        QStringList addresses;
    };
    const Case cases[] = {
        {"UTF-8 byte-order mark",
         "\xEF\xBB\xBF"
         "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Primeira\r\nEMAIL:p@x.pt\r\nEND:VCARD\r\n"
         "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Segunda\r\nEMAIL:s@x.pt\r\nEND:VCARD\r\n",
         {"Primeira", "Segunda"},
         {"p@x.pt", "s@x.pt"}},
        {"2.1 quoted-printable UTF-8 with soft breaks",
         "BEGIN:VCARD\r\nVERSION:2.1\r\nN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:Gon=C3=A7alves;Jo=C3=A3o;;;\r\n"
         "FN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:Jo=C3=A3o Gon=C3=A7alves da Concei=\r\n=C3=A7=C3=A3o\r\n"
         "EMAIL;INTERNET;PREF:joao@x.pt\r\nEMAIL;INTERNET:casa@x.pt\r\nEND:VCARD\r\n",
         {QStringLiteral("João Gonçalves da Conceição")},
         {"joao@x.pt", "casa@x.pt"}},
        {"2.1 quoted-printable Windows-1252, bare QUOTED-PRINTABLE",
         "BEGIN:VCARD\nVERSION:2.1\nFN;CHARSET=Windows-1252;QUOTED-PRINTABLE:Andr=E9 =80 L=F3pez=\n s\n"
         "EMAIL;PREF;INTERNET:andre@x.pt\nEND:VCARD\n",
         {QStringLiteral("André € López s")},
         {"andre@x.pt"}},
        {"2.1 ISO-8859-1 as raw bytes, an undecoded photo in lines of its own",
         "BEGIN:VCARD\nVERSION:2.1\nN;CHARSET=ISO-8859-1:S\xE1;In\xEAs\nEMAIL;INTERNET:ines@x.pt\n"
         "PHOTO;ENCODING=BASE64;TYPE=JPEG:/9j/4AAQSkZJRgABAQEASABIAAD\n2wBDAAMCAgMCAgMDAwMEAwMEBQgFBQQEBQoH\n\n"
         "NOTE;CHARSET=ISO-8859-1:n\xE3o usado\nEND:VCARD\n",
         {QStringLiteral("Inês Sá")},
         {"ines@x.pt"}},
    };
    for (const Case &c : cases) {
        const ContactBook book = parseBook(c.bytes);
        EXPECT_EQ(namesOf(book), c.names) << c.what;
        EXPECT_EQ(addressesOf(book), c.addresses) << c.what;
        EXPECT_TRUE(book.skipped.isEmpty()) << c.what << ": " << book.skipped.value(0).reason.toStdString();
    }
}

TEST(VCard, CardsReallySkippedSayWhy) {
    struct Case {
        const char *what;
        QByteArray card; // between BEGIN and END
        QString reason;  // a part of it
    } const cases[] = {
        {"an unknown character set", "VERSION:2.1\nFN;CHARSET=X-NADA:a\nEMAIL:a@x.pt\n", "texto que não é X-NADA"},
        {"UTF-8 that is not", "VERSION:2.1\nFN;CHARSET=UTF-8:\xE9\nEMAIL:a@x.pt\n", "texto que não é UTF-8"},
        {"a line feed in an address", "VERSION:3.0\nFN:Eva\nEMAIL:eva@x.pt\\nBcc: todos@x.pt\n", "controlo"},
        {"NUL through quoted-printable", "VERSION:2.1\nFN:Eva\nEMAIL;QUOTED-PRINTABLE:eva@x.pt=00\n", "controlo"},
        {"an escaped comma", "VERSION:3.0\nFN:Eva\nEMAIL:eva\\,rui@x.pt\n", "separador"},
        {"a semicolon", "VERSION:4.0\nFN:Eva\nEMAIL:eva@x.pt;rui@x.pt\n", "separador"},
        {"a list member with a comma",
         "VERSION:4.0\nKIND:group\nFN:L\nMEMBER:mailto:a@x.pt\nMEMBER:mailto:b@x.pt,c@x.pt\n", "separador"},
        {"no name at all", "VERSION:2.1\nEMAIL:a@x.pt\n", "sem FN"},
        {"another version", "VERSION:1.0\nFN:a\n", "versão 1.0"},
    };
    for (const Case &c : cases) {
        const ContactBook book = parseBook("BEGIN:VCARD\n" + c.card + "END:VCARD\n" +
                                           "BEGIN:VCARD\nVERSION:3.0\nFN:Boa\nEMAIL:boa@x.pt\nEND:VCARD\n");
        EXPECT_EQ(namesOf(book), QStringList{"Boa"}) << c.what;
        ASSERT_EQ(book.skipped.size(), 1) << c.what;
        EXPECT_EQ(book.skipped.at(0).line, 1) << c.what;
        EXPECT_TRUE(book.skipped.at(0).reason.contains(c.reason))
            << c.what << ": " << book.skipped.at(0).reason.toStdString();
    }
    // An X.400 address keeps its ";".
    const ContactBook x400 = parseBook("BEGIN:VCARD\nVERSION:3.0\nFN:Jo\nEMAIL;TYPE=X400:c=PT\\;o=Velha\nEND:VCARD\n");
    EXPECT_EQ(addressesOf(x400), QStringList{"c=PT;o=Velha"});
}

// The card's own text in a reason (its version, its character set, an
// address) is one line of at most 60 characters, controls as "?", a pair
// never cut: a value of a million characters or of line ends gives a short
// line, not a box as long or as tall.
TEST(VCard, ACardsOwnTextInAReasonIsOneShortLine) {
    const QByteArray million(1000000, 'y');
    struct Case {
        const char *what;
        QByteArray card; // between BEGIN and END
        QString reason;
    } const cases[] = {
        {"a version of a million characters", "VERSION:" + million + "\nFN:a\n", u("versão ") + QString(60, u'y')},
        {"a quoted-printable version of line feeds",
         "VERSION;ENCODING=QUOTED-PRINTABLE:" + QByteArray("x=0A").repeated(200000) + "\nFN:a\n",
         u("versão ") + QStringLiteral("x?").repeated(30)},
        {"a version with C1 control and a pair across the cut",
         "VERSION:a\xC2\x85" + QByteArray(57, 'v') + "\xF0\x9F\x98\x80\nFN:a\n", u("versão a?") + QString(57, u'v')},
        {"a character set of a million characters with a carriage return",
         "VERSION:2.1\nFN;CHARSET=x\ry" + million + ":a\n", u("texto que não é x?") + QString(58, u'y')},
        {"an address of a million characters with a line feed",
         "VERSION:3.0\nFN:Eva\nEMAIL:eva@x.pt\\n" + million + "\n",
         u("endereço \"eva@x.pt?") + QString(51, u'y') + u("\" com caracteres de controlo")},
    };
    for (const Case &c : cases) {
        const ContactBook book = parseBook("BEGIN:VCARD\n" + c.card + "END:VCARD\n" +
                                           "BEGIN:VCARD\nVERSION:3.0\nFN:Boa\nEMAIL:boa@x.pt\nEND:VCARD\n");
        EXPECT_EQ(namesOf(book), QStringList{"Boa"}) << c.what;
        ASSERT_EQ(book.skipped.size(), 1) << c.what;
        EXPECT_EQ(book.skipped.at(0).reason, c.reason)
            << c.what << ": " << book.skipped.at(0).reason.left(200).toStdString();
    }
}

// What shows nothing before BEGIN:VCARD and END:VCARD (a second byte-order
// mark, blanks, default-ignorable characters, NUL, a UTF-16 mark's bytes)
// is dropped and the card read; a line outside a card that still holds
// BEGIN:VCARD among other text is a card skipped, said at its line: no card
// is dropped without a word.
TEST(VCard, NoCardIsDroppedForWhatComesBeforeItsBegin) {
    const QString read = QStringLiteral("Ana, Rui, Eva"), notRead = QStringLiteral("Ana, Eva");
    const QString reason = QStringLiteral("livro.vcf:6 BEGIN:VCARD com outro texto na linha");
    struct Case {
        const char *what;
        QByteArray before;
        QString names;
        QString skipped;
    } const cases[] = {
        {"a second byte-order mark", "\xEF\xBB\xBF\xEF\xBB\xBF", read, {}},
        {"a zero-width space", "\xE2\x80\x8B", read, {}},
        {"a no-break space", "\xC2\xA0", read, {}},
        {"an ideographic space", "\xE3\x80\x80", read, {}},
        {"a word joiner", "\xE2\x81\xA0", read, {}},
        {"a left-to-right mark", "\xE2\x80\x8E", read, {}},
        {"a right-to-left mark", "\xE2\x80\x8F", read, {}},
        {"a soft hyphen", "\xC2\xAD", read, {}},
        {"a NUL", QByteArray("\0", 1), read, {}},
        {"a UTF-16 byte-order mark's bytes", "\xFF\xFE", read, {}},
        {"several of them", QByteArray("\xC2\xA0\0\xE2\x80\x8B \xEF\xBB\xBF\xFE\xFF", 12), read, {}},
        {"a control character", "\x01", notRead, reason},
        {"a letter", "x", notRead, reason},
        {"a visible sign and a blank", "\xC2\xBB ", notRead, reason},
    };
    for (const Case &c : cases) {
        const ContactBook book = parseBook("BEGIN:VCARD\nVERSION:3.0\nFN:Ana\nEMAIL:ana@x.pt\nEND:VCARD\n" + c.before +
                                           "BEGIN:VCARD\nVERSION:4.0\nFN:Rui\nEMAIL:rui@x.pt\n" + c.before +
                                           "END:VCARD\nBEGIN:VCARD\nVERSION:3.0\nFN:Eva\nEMAIL:eva@x.pt\nEND:VCARD\n");
        EXPECT_EQ(namesOf(book).join(QStringLiteral(", ")), c.names) << c.what;
        QStringList skipped;
        for (const contacts::Skipped &s : book.skipped)
            skipped << QStringLiteral("%1:%2 %3").arg(s.file).arg(s.line).arg(s.reason);
        EXPECT_EQ(skipped.join(u'\n'), c.skipped) << c.what;
    }
    // A book whose only card has such a line is a book, its card named.
    try {
        const ContactBook book = parseBook("\x01"
                                           "BEGIN:VCARD\nVERSION:3.0\nFN:Ana\nEND:VCARD\n");
        EXPECT_TRUE(book.entries.isEmpty());
        ASSERT_EQ(book.skipped.size(), 1);
        EXPECT_EQ(book.skipped.at(0).line, 1);
    } catch (const Error &e) {
        ADD_FAILURE() << e.description().toStdString();
    }
}

TEST(VCard, OnlyRegularFilesWithinTheLimitAreRead) {
    TempFolder folder;
    folder.write("a.vcf", "BEGIN:VCARD\nVERSION:3.0\nFN:Alfa\nEMAIL:alfa@x.pt\nEND:VCARD\n");
    folder.write("m.vcf", "\xEF\xBB\xBF"
                          "BEGIN:VCARD\nVERSION:2.1\nFN:Meio\nEMAIL:meio@x.pt\nEND:VCARD\n");
    folder.write("n.vcf", "nada disto é vCard");
    folder.write("z.vcf", "BEGIN:VCARD\nVERSION:4.0\nFN:Zulu\nEMAIL:zulu@x.pt\nEND:VCARD\n");
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder.file("fila.vcf")).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), folder.file("zero.vcf")));
    ASSERT_TRUE(QFile::link(folder.file("nao-existe"), folder.file("partida.vcf")));
    {
        QFile big(folder.file("grande.vcf")); // sparse: nothing is written
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        ASSERT_TRUE(big.resize(contacts::VCardSource::MaxFileSize + 1));
    }
    const ContactBook book = readBook(folder.path());
    EXPECT_EQ(namesOf(book), (QStringList{"Alfa", "Meio", "Zulu"}));
    QStringList skipped;
    for (const contacts::Skipped &s : book.skipped)
        skipped << s.file + QStringLiteral(": ") + s.reason;
    ASSERT_EQ(skipped.size(), 5) << skipped.join(u'\n').toStdString();
    const QStringList expected{"fila.vcf: não é um ficheiro regular", "grande.vcf: tem mais de 64 MiB",
                               "n.vcf: não é um ficheiro vCard", "partida.vcf: não é possível abrir",
                               "zero.vcf: não é um ficheiro regular"};
    for (int i = 0; i < expected.size(); ++i)
        EXPECT_TRUE(skipped.at(i).startsWith(expected.at(i))) << skipped.at(i).toStdString();

    // Named alone, such a file fails the read and never blocks it.
    for (const char *name : {"fila.vcf", "zero.vcf", "grande.vcf"}) {
        try {
            readBook(folder.file(name));
            ADD_FAILURE() << name;
        } catch (const Error &e) {
            EXPECT_EQ(e.number(), errors::PermissionDenied) << name;
            EXPECT_TRUE(e.description().contains(QStringLiteral("[Contactos] Origem"))) << name;
        }
    }
}

// A 2.1 value in quoted-printable, soft-broken over half a million lines
// behind a parameter head of a mebibyte: read in one pass (reading the head
// again for every line would not end within the test's time), the value whole.
TEST(VCard, SoftBreaksBehindALongParameterHeadAreReadInOnePass) {
    constexpr int kLines = 512 * 1024;
    QByteArray text = "BEGIN:VCARD\r\nVERSION:2.1\r\nFN;X-NOTA=" + QByteArray(1024 * 1024, 'x') +
                      ";CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:Jo=C3=A3o =\r\n";
    text.reserve(text.size() + kLines * 3 + 200);
    for (int i = 0; i < kLines; ++i)
        text += "a=\r\n";
    text += " Silva\r\nEMAIL;INTERNET:joao@x.pt\r\nEND:VCARD\r\n"
            "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Lopes;Rui\r\nEND:VCARD\r\n"
            "BEGIN:VCARD\r\nVERSION:2.1\r\nEND:VCARD\r\n";
    TempFolder folder;
    folder.write("longo.vcf", text);
    const ContactBook book = readBook(folder.file("longo.vcf"));
    ASSERT_EQ(book.entries.size(), 2);
    EXPECT_EQ(book.entries.at(0).name, QStringLiteral("João ") + QString(kLines, u'a') + QStringLiteral(" Silva"));
    ASSERT_EQ(book.entries.at(0).addresses.size(), 1);
    EXPECT_EQ(book.entries.at(0).addresses.at(0).address, QStringLiteral("joao@x.pt"));
    EXPECT_EQ(book.entries.at(1).name, QStringLiteral("Rui Lopes"));
    // The lines are still counted one by one.
    ASSERT_EQ(book.skipped.size(), 1);
    EXPECT_EQ(book.skipped.at(0).line, kLines + 11);
}

// The whole of a book as text: each entry, then each card skipped.
QString described(const ContactBook &book) {
    QStringList out;
    for (const Entry &e : book.entries) {
        QStringList addresses;
        for (const Address &a : e.addresses)
            addresses << a.type + u':' + a.address;
        out << QStringLiteral("%1 [%2] %3 {%4}")
                   .arg(e.name)
                   .arg(int(e.kind))
                   .arg(addresses.join(u' '), e.members.join(u' '));
    }
    for (const contacts::Skipped &s : book.skipped)
        out << QStringLiteral("%1:%2 %3").arg(s.file).arg(s.line).arg(s.reason);
    return out.join(u'\n');
}

ContactBook readInPieces(const QString &path, qsizetype pieceSize) {
    fs::RegularFile file;
    EXPECT_EQ(file.open(path), fs::RegularFile::OpenResult::Opened);
    contacts::VCardParser parser(pieceSize);
    EXPECT_EQ(parser.read(file, contacts::VCardSource::MaxFileSize, QStringLiteral("livro.vcf")),
              contacts::VCardParser::Outcome::Read)
        << pieceSize;
    return parser.finish();
}

// A file is read a piece at a time: wherever a piece ends (inside a mark, a
// line end, a folded or soft-broken line, a line longer than a piece, a card
// left open, a card over many pieces), the book and the skipped lines are
// those of the file read whole. A byte-order mark starts each export of a
// book joined from two: both are read whole.
TEST(VCard, ABookReadsTheSameWhereverItsPiecesEnd) {
    QByteArray text = "\xEF\xBB\xBF"
                      "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:c-1\r\nFN:Ana\r\n  Maria\r\nEMAIL;TYPE=pref:ana@x.pt\r\n"
                      "END:VCARD\r\ntexto entre cartões\n"
                      "BEGIN:VCARD\nVERSION:2.1\nFN;X-O=";
    text += QByteArray(300, 'o') +
            ";CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:Jo=C3=A3o =\r\n=\r\nSilva=\r\n Lopes\r\n"
            "PHOTO;ENCODING=BASE64:" +
            QByteArray(5000, 'A') +
            "\r\n AAAA\r\n\r\nEMAIL;INTERNET:joao@x.pt\r\nEND:VCARD\r\n"
            "BEGIN:VCARD\nVERSION:4.0\nFN:Sem Fim\nBEGIN:VCARD\nVERSION:4.0\nKIND:group\nFN:Todos\n"
            "MEMBER:urn:uuid:c-1\nMEMBER:mailto:rui@x.pt\nEND:VCARD\n"
            "BEGIN:VCARD\nVERSION:3.0\nFN:Linha sem dois pontos\nnada\nEND:VCARD\n"
            "BEGIN:VCARD\r\nVERSION:2.1\r\nFN:Foto Grande\r\nPHOTO;ENCODING=BASE64;TYPE=JPEG:";
    // A 2.1 photo: base64 lines of their own, the card over many pieces.
    for (int i = 0; i < 200; ++i)
        text += QByteArray(75, char('A' + i % 26)) + "\r\n";
    text += "\r\nEMAIL;INTERNET:foto@x.pt\r\nEND:VCARD\r\n"
            // A second export joined on, with its own byte-order mark.
            "\xEF\xBB\xBF"
            "BEGIN:VCARD\nVERSION:4.0\nFN:Último\nEMAIL:ultimo@x.pt\nEND:VCARD";
    TempFolder folder;
    folder.write("livro.vcf", text);

    const ContactBook whole = readInPieces(folder.file("livro.vcf"), text.size() + 1);
    EXPECT_EQ(described(whole), u("Ana Maria [0] SMTP:ana@x.pt {}\n"
                                  "João Silva Lopes [0] SMTP:joao@x.pt {}\n"
                                  "Todos [1]  {ana@x.pt rui@x.pt}\n"
                                  "Foto Grande [0] SMTP:foto@x.pt {}\n"
                                  "Último [0] SMTP:ultimo@x.pt {}\n"
                                  "livro.vcf:20 sem END:VCARD\n"
                                  "livro.vcf:30 linha sem \":\""));
    for (const qsizetype piece : {1, 2, 3, 5, 8, 13, 64, 77, 301, 4096})
        EXPECT_EQ(described(readInPieces(folder.file("livro.vcf"), piece)), described(whole)) << piece;
    EXPECT_EQ(described(readBook(folder.file("livro.vcf"))), described(whole));
}

// A file that fails part way leaves none of its cards, skipped lines or UIDs
// behind: a later file's list names the later card of that UID.
TEST(VCard, AFileThatFailsPartWayLeavesNothingBehind) {
    TempFolder folder;
    folder.write("a.vcf", "BEGIN:VCARD\nVERSION:4.0\nUID:c-1\nFN:Alfa\nEMAIL:alfa@x.pt\nEND:VCARD\n");
    QByteArray long_ = "BEGIN:VCARD\nVERSION:4.0\nFN:Mal\nnada\nEND:VCARD\n"
                       "BEGIN:VCARD\nVERSION:4.0\nUID:c-2\nFN:Beta\nEMAIL:beta@x.pt\nEND:VCARD\n";
    for (int i = 0; i < 20; ++i)
        long_ += "BEGIN:VCARD\nVERSION:4.0\nFN:Mais " + QByteArray::number(i) + "\nEND:VCARD\n";
    folder.write("b.vcf", long_);
    folder.write("n.vcf", "nada disto é vCard\n");
    folder.write("c.vcf", "BEGIN:VCARD\nVERSION:4.0\nKIND:group\nFN:Todos\nMEMBER:urn:uuid:c-1\n"
                          "MEMBER:urn:uuid:c-2\nEND:VCARD\n"
                          "BEGIN:VCARD\nVERSION:4.0\nUID:c-2\nFN:Gama\nEMAIL:gama@x.pt\nEND:VCARD\n");

    contacts::VCardParser parser(16);
    using Outcome = contacts::VCardParser::Outcome;
    const struct {
        const char *name;
        qint64 limit;
        Outcome outcome;
        qint64 bytes; // read, whatever the outcome
    } steps[] = {
        {"a.vcf", 1000, Outcome::Read, 66},
        {"b.vcf", 300, Outcome::TooLarge, 301},
        {"n.vcf", 1000, Outcome::NotVCard, 20},
        {"c.vcf", 1000, Outcome::Read, 160},
    };
    for (const auto &step : steps) {
        fs::RegularFile file;
        ASSERT_EQ(file.open(folder.file(QString::fromLatin1(step.name))), fs::RegularFile::OpenResult::Opened);
        qint64 bytes = -1;
        EXPECT_EQ(parser.read(file, step.limit, QString::fromLatin1(step.name), nullptr, &bytes), step.outcome)
            << step.name;
        EXPECT_EQ(bytes, step.bytes) << step.name;
    }
    EXPECT_EQ(described(parser.finish()), u("Alfa [0] SMTP:alfa@x.pt {}\n"
                                            "Todos [1]  {alfa@x.pt gama@x.pt}\n"
                                            "Gama [0] SMTP:gama@x.pt {}"));
}

// A folder is read as one book: each file once however many names or links
// lead to it, and no more than a file's limit in all; what is left out is
// named with the reason.
TEST(VCard, AFolderReadsEachFileOnceAndWithinATotal) {
    TempFolder folder;
    folder.write("a.vcf", "BEGIN:VCARD\nVERSION:3.0\nFN:Alfa\nEMAIL:alfa@x.pt\nEND:VCARD\n");
    ASSERT_TRUE(QFile::link(folder.file("a.vcf"), folder.file("b.vcf")));
    ASSERT_EQ(::link(QFile::encodeName(folder.file("a.vcf")).constData(),
                     QFile::encodeName(folder.file("c.vcf")).constData()),
              0);
    folder.write("d.vcf", "BEGIN:VCARD\nVERSION:3.0\nFN:Delta\nEND:VCARD\n");
    // Two sparse files of 40 MiB: the first is read (and is no vCard), the
    // second would pass the folder's total.
    for (const char *name : {"e.vcf", "f.vcf"}) {
        QFile big(folder.file(name));
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        ASSERT_TRUE(big.resize(40 * 1024 * 1024));
    }
    folder.write("g.vcf", "BEGIN:VCARD\nVERSION:4.0\nFN:Gama\nEND:VCARD\n");
    ASSERT_TRUE(QFile::link(folder.file("g.vcf"), folder.file("h.vcf")));

    const ContactBook book = readBook(folder.path());
    EXPECT_EQ(namesOf(book), (QStringList{"Alfa", "Delta", "Gama"}));
    QStringList skipped;
    for (const contacts::Skipped &s : book.skipped)
        skipped << s.file + QStringLiteral(": ") + s.reason;
    EXPECT_EQ(skipped, (QStringList{"b.vcf: é o mesmo ficheiro que a.vcf, já lido",
                                    "c.vcf: é o mesmo ficheiro que a.vcf, já lido", "e.vcf: não é um ficheiro vCard",
                                    "f.vcf: deixado de fora: a pasta passaria o total de 64 MiB",
                                    "h.vcf: é o mesmo ficheiro que g.vcf, já lido"}));
}

// A file whose size at open is less than it reads (a /proc file has size 0)
// counts what was read towards the folder's total: it is left out, and so is
// every file once the total is reached.
TEST(VCard, AFolderCountsEveryByteReadTowardsItsTotal) {
    TempFolder folder;
    {
        // Zeros read whole (no vCard), leaving less than the link reads.
        QFile big(folder.file("a.vcf"));
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        ASSERT_TRUE(big.resize(contacts::VCardSource::MaxFolderSize - 100));
    }
    ASSERT_TRUE(QFile::link(QStringLiteral("/proc/self/maps"), folder.file("b.vcf")));
    folder.write("c.vcf", "BEGIN:VCARD\nVERSION:4.0\nFN:Gama\nEND:VCARD\n");

    const ContactBook book = readBook(folder.path());
    EXPECT_EQ(namesOf(book), QStringList());
    QStringList skipped;
    for (const contacts::Skipped &s : book.skipped)
        skipped << s.file + QStringLiteral(": ") + s.reason;
    EXPECT_EQ(skipped, (QStringList{"a.vcf: não é um ficheiro vCard",
                                    "b.vcf: deixado de fora: a pasta passaria o total de 64 MiB",
                                    "c.vcf: deixado de fora: a pasta passaria o total de 64 MiB"}));
}

TEST(VCard, AFolderReadsItsCardsInNameOrderAcrossFiles) {
    TempFolder folder;
    folder.write("b.vcf", "BEGIN:VCARD\nVERSION:4.0\nKIND:group\nFN:Todos\nMEMBER:urn:uuid:c-1\nEND:VCARD\n");
    folder.write("a.vcf", "BEGIN:VCARD\nVERSION:4.0\nFN:Alfa\nEMAIL:alfa@x.pt\nEND:VCARD\n");
    folder.write("c.VCF", "BEGIN:VCARD\nVERSION:4.0\nUID:c-1\nFN:Gama\nEMAIL;TYPE=x400:g=1\n"
                          "EMAIL:gama@x.pt\nEND:VCARD\n");
    folder.write("notas.txt", "nada");
    folder.write("vazio.vcf", "\n\n");
    const ContactBook book = readBook(folder.path());
    ASSERT_EQ(book.entries.size(), 3);
    EXPECT_EQ(book.entries.at(0).name, "Alfa");
    EXPECT_EQ(book.entries.at(1).members, QStringList{"gama@x.pt"});
}

// A source that cannot be read fails the read; the picker's first box says
// why, naming the path and the setting, with no bracket inside the error's
// own bracket.
TEST(VCard, UnreadableSourcesFail) {
    TempFolder folder;
    const QString missing = folder.file("nao-existe.vcf"), notVCard = dataFile("naovcard.vcf"),
                  fifo = folder.file("fila.vcf");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    struct Case {
        QString path;
        int number;
        QString box;
    } cases[] = {
        {missing, errors::FileNotFound,
         u("53 - Ficheiro não encontrado (A origem dos contactos \"%1\", da definição [Contactos] Origem, não "
           "existe)")
             .arg(missing)},
        {notVCard, 321,
         u("321 - Formato de ficheiro inválido (O ficheiro \"%1\", da definição [Contactos] Origem, não é um "
           "ficheiro vCard)")
             .arg(notVCard)},
        {fifo, errors::PermissionDenied,
         u("70 - Permissão negada (Não é possível ler o ficheiro de contactos \"%1\", da definição [Contactos] "
           "Origem: não é um ficheiro regular)")
             .arg(fifo)},
        {QString(), errors::FileNotFound,
         u("53 - Ficheiro não encontrado (A origem dos contactos \"\", da definição [Contactos] Origem, não existe)")},
    };
    for (const Case &c : cases) {
        try {
            readBook(c.path);
            ADD_FAILURE() << c.path.toStdString();
        } catch (const Error &e) {
            EXPECT_EQ(e.number(), c.number) << c.path.toStdString();
        }
        ui::DialogScript script;
        contacts::VCardSource source(c.path);
        ZBrowseForOutLookContacts picker(source);
        EXPECT_EQ(picker.ShowForm(), QString());
        ASSERT_EQ(script.shown().size(), 2u) << c.path.toStdString();
        EXPECT_EQ(script.shown().at(0).text, c.box);
        EXPECT_EQ(script.shown().at(1).text, QStringLiteral("Não foi possível ler os contactos!"));
    }
}

// ---- the picker ------------------------------------------------------------

class Picker : public ::testing::Test {
protected:
    contacts::FakeContactSource book;
    ui::DialogScript script;

    static ReportListView *listOf(QDialog &d) { return d.findChild<ReportListView *>("lvwContacts"); }
    static void click(QDialog &d, const char *button) { d.findChild<QPushButton *>(button)->click(); }
    static QStringList rows(QDialog &d, int cell) { return cellColumn(*listOf(d), cell); }
};

TEST_F(Picker, ListsContactsAndListsWithAddressesAllTickedInNameOrder) {
    book.other("Reunião")
        .contact("Rui", {{QStringLiteral("X400"), QStringLiteral("c=PT")}, smtp("rui@x.pt")})
        .contact("Sem SMTP", {{QStringLiteral("X400"), QStringLiteral("c=PT")}})
        .list("Equipa", {"a@x.pt", "b@x.pt", "c@x.pt"})
        .list("Vazia", {})
        .contact("ana", {smtp("ana@x.pt")});
    QStringList names, emails;
    script.onDialog([&](QDialog &d) {
        names = rows(d, 0);
        emails = rows(d, 1);
        for (int r = 1; r <= listOf(d)->itemCount(); ++r)
            EXPECT_TRUE(ReportListView::isChecked(listOf(d)->listItem(r)));
        EXPECT_EQ(listOf(d)->columnCaption(1), "Nome (Asc.)");
        click(d, "cmdSelecionar");
        return d.result();
    });
    ZBrowseForOutLookContacts picker(book);
    EXPECT_EQ(picker.ShowForm(), QStringLiteral("ana@x.pt, a@x.pt, b@x.pt, c@x.pt, rui@x.pt"));
    EXPECT_EQ(names, (QStringList{"ana", "Equipa", "Rui"}));
    EXPECT_EQ(emails, (QStringList{"ana@x.pt", "a@x.pt, b@x.pt, c@x.pt", "rui@x.pt"}));
    EXPECT_EQ(script.count(ui::ShownBox::Message), 0);
    EXPECT_EQ(script.count(ui::ShownBox::Dialog), 1);
}

// Under Portuguese, names with an accented first letter take their place in
// the alphabet instead of coming after "Z", as loaded and after header clicks.
TEST_F(Picker, NamesSortInDictionaryOrder) {
    ASSERT_TRUE(localeInstalled("pt_PT.UTF-8"));
    const LocaleScope scope("pt_PT.UTF-8");
    ASSERT_TRUE(scope.active());
    for (const char *name : {"José Conceição", "Rui Gonçalves", "Ângela Brás", "Maria João Sousa", "Úrsula", "élio"})
        book.contact(u(name), {smtp(QStringLiteral("x@x.pt"))});
    const QStringList ascending{u("Ângela Brás"),      u("élio"),          u("José Conceição"),
                                u("Maria João Sousa"), u("Rui Gonçalves"), u("Úrsula")};
    QStringList loaded, descending;
    script.onDialog([&](QDialog &d) {
        loaded = rows(d, 0);
        emit listOf(d)->header()->sectionClicked(0);
        descending = rows(d, 0);
        return int(QDialog::Rejected);
    });
    ZBrowseForOutLookContacts picker(book);
    picker.ShowForm();
    EXPECT_EQ(loaded, ascending);
    QStringList reversed(ascending.rbegin(), ascending.rend());
    EXPECT_EQ(descending, reversed);
}

TEST_F(Picker, AFailedReadShowsTwoMessagesAndNoWindow) {
    book.failWith(Error(errors::OtherNumber(429), QStringLiteral("O componente não pode criar o objecto")));
    ZBrowseForOutLookContacts picker(book);
    EXPECT_EQ(picker.ShowForm(), QString());
    ASSERT_EQ(script.shown().size(), 2u);
    EXPECT_EQ(script.shown().at(0).text, QStringLiteral("429 - O componente não pode criar o objecto"));
    EXPECT_EQ(script.shown().at(0).style, ui::mb::Critical);
    EXPECT_EQ(script.shown().at(1).text, QStringLiteral("Não foi possível ler os contactos!"));
    EXPECT_EQ(script.shown().at(1).style, ui::mb::Critical);
}

TEST_F(Picker, NothingTickedKeepsTheWindowOpenAndCancelGivesNothing) {
    book.contact("Ana", {smtp("ana@x.pt")}).contact("Rui", {smtp("rui@x.pt")});
    script.onDialog([&](QDialog &d) {
        d.show();
        d.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&d));
        ReportListView *list = listOf(d);
        list->setFocus();
        for (int r = 1; r <= list->itemCount(); ++r)
            list->listItem(r)->setCheckState(0, Qt::Unchecked);
        // Ctrl+T selects every row but ticks none.
        QTest::keyClick(list, Qt::Key_T, Qt::ControlModifier);
        EXPECT_EQ(list->selectedCount(), 2);
        click(d, "cmdSelecionar");
        EXPECT_TRUE(d.isVisible());
        // Esc in the list does nothing.
        QTest::keyClick(list, Qt::Key_Escape);
        EXPECT_TRUE(d.isVisible());
        // Ticking a row makes it current, its name bold.
        list->listItem(2)->setCheckState(0, Qt::Checked);
        EXPECT_EQ(boldCells(list->listItem(2), 2), QList<int>{0});
        EXPECT_EQ(boldCells(list->listItem(1), 2), QList<int>{});
        click(d, "cmdCancelar");
        EXPECT_FALSE(d.isVisible());
        return d.result();
    });
    ZBrowseForOutLookContacts picker(book);
    EXPECT_EQ(picker.ShowForm(), QString());
    ASSERT_EQ(script.count(ui::ShownBox::Message), 1);
    for (const ui::ShownBox &box : script.shown()) {
        if (box.kind != ui::ShownBox::Message)
            continue;
        EXPECT_EQ(box.text, QStringLiteral("Não Seleccionou Nenhum Contacto!"));
        EXPECT_EQ(box.style, ui::mb::Exclamation);
    }
}

TEST_F(Picker, DoubleClickSelectsTheTickedRowsAndEachOpeningStartsAfresh) {
    book.contact("Ana", {smtp("ana@x.pt")}).contact("Rui", {smtp("rui@x.pt")});
    ZBrowseForOutLookContacts picker(book);
    script.onDialog([&](QDialog &d) {
        ReportListView *list = listOf(d);
        list->listItem(1)->setCheckState(0, Qt::Unchecked);
        emit list->itemDoubleClicked(list->listItem(1), 0);
        return d.result();
    });
    EXPECT_EQ(picker.ShowForm(), QStringLiteral("rui@x.pt"));
    script.onDialog([&](QDialog &d) {
        EXPECT_EQ(listOf(d)->itemCount(), 2);
        d.close(); // the close box
        return d.result();
    });
    EXPECT_EQ(picker.ShowForm(), QString());
}

TEST_F(Picker, KeepsItsMinimumSizeAndPlacesItsControls) {
    book.contact("Ana", {smtp("ana@x.pt")});
    ZBrowseForOutLookContacts picker(book);
    picker.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker));
    const int minW = ui::twipsToPixelsX(6480, &picker), minH = ui::twipsToPixelsY(4380, &picker);
    EXPECT_GE(picker.width(), minW);
    EXPECT_EQ(picker.height(), minH); // designed lower, opened at the minimum
    picker.resize(100, 100);
    EXPECT_EQ(picker.size(), QSize(minW, minH));
    picker.resize(minW + 200, minH + 150);
    auto *list = picker.findChild<ReportListView *>("lvwContacts");
    auto *frame = picker.findChild<QWidget *>("fraBotoes");
    EXPECT_EQ(list->geometry(), QRect(0, 0, picker.width() - ui::twipsToPixelsX(100, &picker),
                                      picker.height() - ui::twipsToPixelsY(1000, &picker)));
    EXPECT_EQ(frame->y(), list->height() + ui::twipsToPixelsY(100, &picker));
    EXPECT_EQ(frame->x() + frame->width(), picker.width() - ui::twipsToPixelsX(150, &picker));
    EXPECT_EQ(picker.windowTitle(), "Contactos OutLook");
    EXPECT_EQ(picker.findChild<QPushButton *>("cmdSelecionar")->text(), "&Selecionar");
    EXPECT_EQ(picker.findChild<QPushButton *>("cmdCancelar")->text(), "&Cancelar");
}

TEST_F(Picker, AddressesThroughTickedListsComeOnceEach) {
    book.contact("Ana", {smtp("ana@x.pt")})
        .list("Equipa", {"ana@x.pt", "rui@x.pt", "eva@x.pt"})
        .list("Gerência", {"RUI@x.pt", "zeca@x.pt", "ana@x.pt"})
        .contact("Zeca", {smtp("zeca@x.pt")})
        .contact("Mau", {smtp("mau@x.pt\nBcc: todos@x.pt")})
        .contact("Dois", {smtp("um@x.pt, dois@x.pt")});
    QStringList names;
    script.onDialog([&](QDialog &d) {
        names = rows(d, 0);
        click(d, "cmdSelecionar");
        return d.result();
    });
    ZBrowseForOutLookContacts picker(book);
    EXPECT_EQ(picker.ShowForm(), QStringLiteral("ana@x.pt, rui@x.pt, eva@x.pt, zeca@x.pt"));
    EXPECT_EQ(names, (QStringList{"Ana", "Equipa", QStringLiteral("Gerência"), "Zeca"}))
        << "an address that is not one recipient is left out";
}

// A name is listed as one line, cut to a bounded length: a name of 8 MB
// makes a row of ShownNameLength characters, a line end in a name a "?".
// The addresses picked are whole.
TEST_F(Picker, NamesAreListedAsOneBoundedLine) {
    const QString huge = QString(8 * 1024 * 1024, u'n');
    book.contact(huge, {smtp("grande@x.pt")})
        .contact(u("Ana\nBcc: todos\u2028x"), {smtp("ana@x.pt")})
        .list(u("Equipa\r\u0085"), {"a@x.pt", "b@x.pt"})
        .contact(QString(contacts::ShownNameLength - 1, u'm') + u("\U0001F600"), {smtp("m@x.pt")});
    QStringList names;
    script.onDialog([&](QDialog &d) {
        names = rows(d, 0);
        click(d, "cmdSelecionar");
        return d.result();
    });
    ZBrowseForOutLookContacts picker(book);
    EXPECT_EQ(picker.ShowForm(), QStringLiteral("ana@x.pt, a@x.pt, b@x.pt, m@x.pt, grande@x.pt"));
    ASSERT_EQ(names.size(), 4);
    EXPECT_EQ(names.at(0), u("Ana?Bcc: todos?x"));
    EXPECT_EQ(names.at(1), u("Equipa??"));
    EXPECT_EQ(names.at(2), QString(contacts::ShownNameLength - 1, u'm')) << "a pair is never cut";
    EXPECT_EQ(names.at(3), huge.left(contacts::ShownNameLength));
}

// A card's own text makes no line of the box longer than a reason's cut,
// nor more lines: one line per card.
TEST(PickerSkipped, ACardsOwnTextKeepsItsLineShort) {
    TempFolder folder;
    folder.write("livro.vcf", "BEGIN:VCARD\nVERSION:" + QByteArray(1000000, '9') + "\nFN:a\nEND:VCARD\n" +
                                  "BEGIN:VCARD\nVERSION;QUOTED-PRINTABLE:" + QByteArray("1=0A").repeated(100000) +
                                  "\nFN:b\nEND:VCARD\n" +
                                  "BEGIN:VCARD\nVERSION:2.1\nFN;CHARSET=" + QByteArray(1000000, 'c') +
                                  ":c\nEND:VCARD\n" + "BEGIN:VCARD\nVERSION:3.0\nFN:Ana\nEMAIL:ana@x.pt\nEND:VCARD\n");
    contacts::VCardSource source(folder.file("livro.vcf"));
    ui::DialogScript script;
    ZBrowseForOutLookContacts picker(source);
    EXPECT_EQ(picker.ShowForm(), QString());
    ASSERT_EQ(script.count(ui::ShownBox::Message), 1);
    const QStringList lines = script.shown().at(0).text.split(u'\n');
    ASSERT_EQ(lines.size(), 4) << script.shown().at(0).text.left(300).toStdString();
    EXPECT_EQ(lines.at(1), u("livro.vcf, linha 1: versão ") + QString(60, u'9'));
    EXPECT_EQ(lines.at(2), u("livro.vcf, linha 5: versão ") + QStringLiteral("1?").repeated(30));
    EXPECT_EQ(lines.at(3), u("livro.vcf, linha 9: texto que não é ") + QString(60, u'c'));
}

TEST(PickerSkipped, CardsAreNamedByLineAndWholeFilesByName) {
    ContactBook withSkipped;
    withSkipped.skipped = {{"a.vcf", 7, "sem FN"}, {"fila.vcf", 0, QStringLiteral("não é um ficheiro regular")}};
    contacts::FakeContactSource source(withSkipped);
    source.contact("Ana", {smtp("ana@x.pt")});
    ui::DialogScript script;
    ZBrowseForOutLookContacts picker(source);
    EXPECT_EQ(picker.ShowForm(), QString()); // the window is answered by closing it
    ASSERT_EQ(script.count(ui::ShownBox::Message), 1);
    EXPECT_EQ(script.shown().at(0).text, QStringLiteral("Contactos ignorados por estarem mal formados:\n"
                                                        "a.vcf, linha 7: sem FN\n"
                                                        "fila.vcf: não é um ficheiro regular"));
}

// A folder of 200,000 malformed cards and files that are not books: the box
// names the first twenty and counts the rest, its length whatever the book's,
// and the picker opens well within the bound (joining a line per card into
// one box froze it for many seconds).
TEST(PickerSkipped, ManyMalformedCardsGiveABoxOfBoundedLength) {
    constexpr int kCards = 200000, kFifos = 10;
    TempFolder folder;
    folder.write("a.vcf", "BEGIN:VCARD\nVERSION:3.0\nFN:Ana\nEMAIL:ana@x.pt\nEND:VCARD\n");
    QByteArray text;
    text.reserve(kCards * 50);
    for (int i = 0; i < kCards; ++i)
        text += "BEGIN:VCARD\nVERSION:3.0\nFN sem dois pontos\nEND:VCARD\n";
    folder.write("b.vcf", text);
    for (int i = 0; i < kFifos; ++i)
        ASSERT_EQ(::mkfifo(QFile::encodeName(folder.file(QStringLiteral("fila%1.vcf").arg(i, 2, 10, QLatin1Char('0'))))
                               .constData(),
                           0600),
                  0);
    ui::DialogScript script;
    QStringList names;
    script.onDialog([&](QDialog &d) {
        names = cellColumn(*d.findChild<ReportListView *>("lvwContacts"), 0);
        return int(QDialog::Rejected);
    });
    contacts::VCardSource source(folder.path());
    ZBrowseForOutLookContacts picker(source);
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(picker.ShowForm(), QString());
    EXPECT_LT(clock.elapsed(), 15000) << "a generous bound: it takes well under a second";
    EXPECT_EQ(names, QStringList{"Ana"});
    ASSERT_EQ(script.count(ui::ShownBox::Message), 1);
    const QString box = script.shown().at(0).text;
    const QStringList lines = box.split(u'\n');
    ASSERT_EQ(lines.size(), 22) << box.left(2000).toStdString();
    EXPECT_EQ(lines.at(0), QStringLiteral("Contactos ignorados por estarem mal formados:"));
    EXPECT_EQ(lines.at(1), QStringLiteral("fila00.vcf: não é um ficheiro regular"));
    EXPECT_EQ(lines.at(kFifos), QStringLiteral("fila09.vcf: não é um ficheiro regular"));
    EXPECT_EQ(lines.at(kFifos + 1), u("b.vcf, linha 1: linha sem \":\""));
    EXPECT_EQ(lines.at(20), u("b.vcf, linha 37: linha sem \":\""));
    EXPECT_EQ(lines.at(21),
              u("… e mais %1. Ao todo, ficaram de fora 200000 cartões e 10 ficheiros.").arg(kCards + kFifos - 20));
    EXPECT_LT(box.size(), 1500);
}

TEST_F(Picker, LoadingIsOnePassOverEntriesAndMembers) {
    // A list of 20,000 members and 20,000 contacts without an address. The
    // list's model tells how often a row was added, removed or changed: once
    // per shown row, however many members or empty contacts there are.
    constexpr int kMembers = 20000;
    QStringList members;
    for (int i = 0; i < kMembers; ++i)
        members << QStringLiteral("m%1@x.pt").arg(i);
    book.list("Todos", members);
    for (int i = 0; i < kMembers; ++i)
        book.contact(QStringLiteral("Sem %1").arg(i), {{QStringLiteral("X400"), QStringLiteral("c=PT")}});
    book.contact("Ana", {smtp("ana@x.pt")});

    ZBrowseForOutLookContacts picker(book);
    QAbstractItemModel *model = listOf(picker)->model();
    int inserted = 0, removed = 0, changed = 0;
    QObject::connect(model, &QAbstractItemModel::rowsInserted,
                     [&](const QModelIndex &, int first, int last) { inserted += last - first + 1; });
    QObject::connect(model, &QAbstractItemModel::rowsRemoved,
                     [&](const QModelIndex &, int first, int last) { removed += last - first + 1; });
    QObject::connect(model, &QAbstractItemModel::dataChanged, [&] { ++changed; });
    QString emailOfList;
    script.onDialog([&](QDialog &d) {
        EXPECT_EQ(rows(d, 0), (QStringList{"Ana", "Todos"}));
        emailOfList = rows(d, 1).value(1);
        click(d, "cmdSelecionar");
        return d.result();
    });
    const QString result = picker.ShowForm();
    EXPECT_EQ(book.reads(), 1);
    // Two rows shown; the sort may take them out and put them back once.
    EXPECT_LE(inserted, 2 * 2);
    EXPECT_LE(removed, 2);
    EXPECT_LE(changed, 20) << "cell writes do not grow with the members";
    EXPECT_EQ(emailOfList, members.join(QStringLiteral(", ")));
    EXPECT_EQ(result, QStringLiteral("ana@x.pt, ") + members.join(QStringLiteral(", ")));
}

TEST_F(Picker, LaidOutAsItOpensAndEnterOnSelecionarChooses) {
    book.contact("Ana", {smtp("ana@x.pt")}).contact("Rui", {smtp("rui@x.pt")});
    ZBrowseForOutLookContacts picker(book);
    QRect listGeometry, frameGeometry;
    QSize size;
    script.onDialog([&](QDialog &d) {
        d.show();
        d.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&d));
        size = d.size();
        listGeometry = listOf(d)->geometry();
        frameGeometry = d.findChild<QWidget *>("fraBotoes")->geometry();
        auto *select = d.findChild<QPushButton *>("cmdSelecionar");
        select->setFocus();
        EXPECT_EQ(QApplication::focusWidget(), select);
        QTest::keyClick(select, Qt::Key_Return);
        EXPECT_FALSE(d.isVisible());
        return d.result();
    });
    EXPECT_EQ(picker.ShowForm(), QStringLiteral("ana@x.pt, rui@x.pt"));
    EXPECT_EQ(size.height(), ui::twipsToPixelsY(4380, &picker));
    EXPECT_EQ(listGeometry, QRect(0, 0, size.width() - ui::twipsToPixelsX(100, &picker),
                                  size.height() - ui::twipsToPixelsY(1000, &picker)));
    EXPECT_EQ(frameGeometry.y(), listGeometry.height() + ui::twipsToPixelsY(100, &picker));
    EXPECT_EQ(frameGeometry.right() + 1, size.width() - ui::twipsToPixelsX(150, &picker));
}

TEST(BrowseForOutLookContacts, ReadsTheBookOfTheSetting) {
    ui::DialogScript script;
    ASSERT_TRUE(ui::saveSetting(QStringLiteral("Contactos"), QStringLiteral("Origem"), dataFile("contactos40.vcf")));
    QPointer<QDialog> window;
    script.onDialog([&](QDialog &d) {
        window = &d;
        d.findChild<QPushButton *>("cmdSelecionar")->click();
        return d.result();
    });
    // ze@pessoal.pt is ticked through the list and on its own: once.
    EXPECT_EQ(Tessun::BrowseForOutLookContacts(), QStringLiteral("ze@pessoal.pt, direccao@empresa.pt"));
    EXPECT_TRUE(window.isNull()); // gone before the call returned

    // Malformed cards: one box naming them, then the window.
    ui::saveSetting(QStringLiteral("Contactos"), QStringLiteral("Origem"), dataFile("malformados.vcf"));
    script.clear();
    script.onDialog([&](QDialog &d) {
        d.findChild<QPushButton *>("cmdSelecionar")->click();
        return d.result();
    });
    EXPECT_EQ(Tessun::BrowseForOutLookContacts(),
              QStringLiteral("antigo@exemplo.pt, bom@exemplo.pt, depois@exemplo.pt"));
    ASSERT_EQ(script.count(ui::ShownBox::Message), 1);
    EXPECT_EQ(script.shown().at(0).style, ui::mb::Exclamation);
    EXPECT_TRUE(script.shown().at(0).text.contains(QStringLiteral("malformados.vcf, linha 16")));

    // A missing book: both messages, the first naming the path and the setting; no window.
    ui::saveSetting(QStringLiteral("Contactos"), QStringLiteral("Origem"), QString());
    script.clear();
    EXPECT_EQ(Tessun::BrowseForOutLookContacts(), QString());
    ASSERT_EQ(script.shown().size(), 2u);
    EXPECT_TRUE(script.shown().at(0).text.contains(QStringLiteral("contactos.vcf")));
    EXPECT_TRUE(script.shown().at(0).text.contains(QStringLiteral("[Contactos] Origem")));
    EXPECT_EQ(script.count(ui::ShownBox::Dialog), 0);
}

} // namespace
} // namespace zp::test
