// Files stored in a text column as the base64 text of a zip archive: round
// trips on SQLite and through ODBC, the stored form, archives written by
// another zip writer, hostile archives, and AbrirFicheiro.

#include "platform/error.h"
#include "platform/fs/faults.h"
#include "platform/ui/dialogs.h"
#include "printing/storedfiles/AbrirFicheiro.h"
#include "printing/storedfiles/cImportExportFilesDB.h"
#include "printing/storedfiles/storedarchive.h"
#include "support/dbfixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

using namespace zp;
using zp::test::DbPath;

namespace {

// Fills n bytes from a generator seeded with seed, so each case gets the same content on every run
// and a mismatch can be reproduced. Only the low 8 bits of each 32-bit draw are kept.
QByteArray randomBytes(qsizetype n, quint32 seed) {
    QByteArray b(n, Qt::Uninitialized);
    QRandomGenerator g(seed);
    for (qsizetype i = 0; i < n; ++i)
        b[i] = char(g.generate() & 0xFF);
    return b;
}

// Reads a fixture file from the folder that ZP_TEST_DATA_DIR names. A missing file is recorded as
// a failed expectation rather than an abort, so the caller gets an empty array and the test goes
// on to report its own mismatches.
QByteArray dataFile(const char *name) {
    QFile f(QStringLiteral(ZP_TEST_DATA_DIR "/") + QString::fromLatin1(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return f.readAll();
}

// Lists a folder the way the tests compare it: hidden entries included, "." and ".." left out,
// sorted by name. A leftover temporary or dot file therefore shows up in the list and fails the
// comparison.
QStringList filesIn(const QString &folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

// An archive written entry by entry with libzip, for hostile cases.
struct Entry {
    // Bytes passed unchanged to libzip as the entry name, so names that are not UTF-8, or that
    // carry folder parts or "..", reach the archive exactly as given.
    QByteArray name;
    QByteArray content;
    // Unix file type and permission bits; makeArchive puts them in the upper 16 bits of the
    // external attributes, where Unix zip readers look for them, so S_IFLNK marks the entry as a
    // symbolic link.
    zip_uint32_t mode = S_IFREG | 0644;
    // When true the entry is written uncompressed, so its content appears byte for byte in the
    // archive and can be edited there.
    bool stored = false;
    zip_int32_t method = ZIP_CM_DEFLATE; // when not stored
};

// Builds a whole zip archive in memory. The buffer source is kept past zip_close, which writes the
// archive into it, and is then opened and read out into a QByteArray. Entry contents are not
// copied by zip_source_buffer, so they must stay alive until zip_close; the caller's list does.
QByteArray makeArchive(const QList<Entry> &entries) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t *buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_t *za = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    // zip_close releases the archive's reference to its source; this extra reference keeps the
    // written buffer alive so it can be read afterwards.
    zip_source_keep(buffer);
    for (const Entry &e : entries) {
        zip_source_t *src = zip_source_buffer(za, e.content.constData(), zip_uint64_t(e.content.size()), 0);
        // ZIP_FL_ENC_RAW stops libzip from checking or converting the name, which the hostile and
        // odd-name cases need.
        const zip_int64_t i = zip_file_add(za, e.name.constData(), src, ZIP_FL_ENC_RAW);
        EXPECT_GE(i, 0) << e.name.constData();
        // The compression method is set after the file is added; a failed add gives a negative
        // index, which the expectation above records.
        zip_set_file_compression(za, zip_uint64_t(i), e.stored ? ZIP_CM_STORE : e.method, 0);
        zip_file_set_external_attributes(za, zip_uint64_t(i), 0, ZIP_OPSYS_UNIX, e.mode << 16);
    }
    EXPECT_EQ(zip_close(za), 0);
    zip_stat_t st;
    // The size of the finished archive is only known after zip_close, so the output array is sized
    // from this stat.
    zip_source_stat(buffer, &st);
    zip_source_open(buffer);
    QByteArray out(qsizetype(st.size), Qt::Uninitialized);
    zip_source_read(buffer, out.data(), st.size);
    zip_source_close(buffer);
    zip_source_free(buffer);
    zip_error_fini(&error);
    return out;
}

// Runs each test against one database path, creating the Documentos table fresh for each test. The
// helpers select a row by its Codigo with a bound "Codigo = ?" condition and go through one
// cImportExportFilesDB. storeText writes through the fixture's own connection, not through the one
// under test.
class StoredFiles : public zp::test::DbPathFixture {
protected:
    void SetUp() override {
        // NumRegisto autoincrements from 1, which NoRowAddsOneAndSeveralRowsChangeOne relies on
        // when it looks up the added row as NumRegisto 3.
        db.run({QStringLiteral("create table Documentos (NumRegisto INTEGER PRIMARY KEY AUTOINCREMENT, "
                               "Codigo varchar(10) null, Doc text null)")});
    }
    bool import(db::Connection &conn, const QString &file, const QString &codigo) {
        return files.ImportFile(conn, QStringLiteral("Documentos"), QStringLiteral("Doc"), QStringLiteral("Codigo = ?"),
                                file, {codigo});
    }
    bool exportTo(db::Connection &conn, const QString &folder, const QString &codigo) {
        return files.ExportFile(conn, QStringLiteral("Documentos"), QStringLiteral("Doc"), QStringLiteral("Codigo = ?"),
                                folder, {codigo});
    }
    void storeText(const QString &codigo, const QString &text) {
        db.exec(QStringLiteral("insert into Documentos (Codigo, Doc) values (?, ?)"), {codigo, text});
    }
    // Shared by every call in a test, so a result that depends on state left by an earlier call
    // would show up in the tests that call it more than once.
    cImportExportFilesDB files;
    // in holds the files to import and out receives restores; each test gets fresh folders.
    zp::test::TempFolder in, out;
};

} // namespace

// Each case stores an empty row first, imports into it and restores into a folder of its own, so
// every case also checks that the restored folder holds exactly the one file. The long names sit
// just under the 255-byte limit that common file systems put on a name: 122 "é" of 2 bytes each is
// 244 bytes, 127 of them plus "x" is 255, 84 "€" of 3 bytes each is 252, 85 is 255, and 81 plus
// ".txt" is 247.
TEST_P(StoredFiles, FilesRoundTrip) {
    db::Connection conn = db.open();
    const struct {
        QString name;
        QByteArray content;
    } cases[] = {
        {QStringLiteral("vazio.txt"), QByteArray()},
        {QStringLiteral("Acção é já.txt"), QByteArray("linha 1\r\nlinha 2\r\n")},
        {QStringLiteral("grande.bin"), randomBytes(3 * 1024 * 1024, 7)},
        // Long names of two- and three-byte letters: 244 to 255 bytes.
        {QString(122, QChar(0x00E9)), QByteArray("244")},
        {QString(127, QChar(0x00E9)) + u'x', QByteArray("255")},
        {QString(84, QChar(0x20AC)), QByteArray("252")},
        {QString(85, QChar(0x20AC)), QByteArray("255")},
        {QString(81, QChar(0x20AC)) + QStringLiteral(".txt"), QByteArray("247")},
    };
    int n = 0;
    for (const auto &c : cases) {
        const QString codigo = QString::number(++n);
        // The row must exist before the import so that it is updated in place; the count at the
        // end checks that no import added a second row.
        storeText(codigo, QString());
        in.write(c.name, c.content);
        ASSERT_TRUE(import(conn, in.file(c.name), codigo)) << c.name.toStdString();
        QTemporaryDir target;
        ASSERT_TRUE(exportTo(conn, target.path(), codigo)) << c.name.toStdString();
        EXPECT_EQ(filesIn(target.path()), QStringList{c.name});
        QFile restored(QDir(target.path()).filePath(c.name));
        ASSERT_TRUE(restored.open(QIODevice::ReadOnly));
        // QByteArray comparison is used without EXPECT_EQ so a mismatch in the 3 MiB case does not
        // print both arrays.
        EXPECT_TRUE(restored.readAll() == c.content) << c.name.toStdString();
    }
    // n equals the number of cases, one row each: every import updated its own row.
    EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from Documentos")).toInt(), n);
}

// A file dialog hands a name that is not UTF-8 read lossily (U+FFFD): the
// picked file is found by its bytes, and two files that read alike are never
// guessed between.
TEST_P(StoredFiles, APickedFileIsFoundWhateverTheBytesOfItsName) {
    // Creates files whose names are raw bytes that are not valid UTF-8, as some file systems
    // allow. Qt reads such names with U+FFFD in place of the bad byte, so the path handed to
    // import no longer spells the name on disk.
    db::Connection conn = db.open();
    auto writeNamed = [this](const QByteArray &name, const QByteArray &bytes) {
        // POSIX open is used because QFile would encode the name as text, which cannot produce
        // these bytes.
        const int fd = ::open((QFile::encodeName(in.path()) + '/' + name).constData(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, bytes.constData(), std::size_t(bytes.size())), ssize_t(bytes.size()));
        ::close(fd);
    };
    // A lone 0xE9 byte is not valid UTF-8, so this name reads as "fatura" plus U+FFFD plus ".pdf".
    writeNamed("fatura\xE9.pdf", "latin");
    writeNamed("dois\xE9.pdf", "one");
    // 0xE9 and 0xFF both become U+FFFD when read, so these two files read alike and import must
    // refuse to choose between them.
    writeNamed("dois\xFF.pdf", "two");
    // EF BB BF is the UTF-8 byte-order mark placed at the start of the name.
    writeNamed("\xEF\xBB\xBFmarca.pdf", "mark");
    // QTemporaryDir reads names as text and cannot remove these.
    const auto removed = qScopeGuard([this] {
        for (const char *name : {"fatura\xE9.pdf", "dois\xE9.pdf", "dois\xFF.pdf", "\xEF\xBB\xBFmarca.pdf"})
            ::unlink((QFile::encodeName(in.path()) + '/' + name).constData());
    });
    const QString fffd = QString(QChar(QChar::ReplacementCharacter));
    storeText(QStringLiteral("F"), QString());
    // The picked path holds U+FFFD, yet the import succeeds because only one file in the folder
    // reads that way.
    ASSERT_TRUE(import(conn, in.file(QStringLiteral("fatura") + fffd + QStringLiteral(".pdf")), QStringLiteral("F")));
    QTemporaryDir target;
    ASSERT_TRUE(exportTo(conn, target.path(), QStringLiteral("F")));
    // The restore is under the name as read, replacement character included.
    const QString restored = QStringLiteral("fatura") + fffd + QStringLiteral(".pdf");
    EXPECT_EQ(filesIn(target.path()), QStringList{restored});
    QFile file(QDir(target.path()).filePath(restored));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("latin"));

    storeText(QStringLiteral("D"), QString());
    // Captures the message boxes shown while it lives, so the test can check what the user would
    // have seen.
    ui::DialogScript script;
    // The refusal reaches the user as a single critical box numbered 5, as the checks below
    // require.
    EXPECT_FALSE(import(conn, in.file(QStringLiteral("dois") + fffd + QStringLiteral(".pdf")), QStringLiteral("D")));
    ASSERT_EQ(script.shown().size(), 1u);
    EXPECT_EQ(script.shown()[0].style, ui::mb::Critical);
    EXPECT_TRUE(script.shown()[0].text.startsWith(QStringLiteral("5 - ")));
    EXPECT_TRUE(script.shown()[0].text.contains(QStringLiteral("Há nesta pasta mais de um ficheiro")))
        << script.shown()[0].text.toStdString();
    // Only row F has content; the refused import left row D empty.
    EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from Documentos where Doc is not null and Doc <> ''")).toInt(),
              1);

    // A leading byte-order mark is part of the name picked; it restores without it.
    storeText(QStringLiteral("M"), QString());
    // In text the three bytes read as U+FEFF at the start of the name; the picked path must carry
    // it to find the file.
    ASSERT_TRUE(import(conn, in.file(QString(QChar(0xFEFF)) + QStringLiteral("marca.pdf")), QStringLiteral("M")));
    QTemporaryDir marked;
    ASSERT_TRUE(exportTo(conn, marked.path(), QStringLiteral("M")));
    EXPECT_EQ(filesIn(marked.path()), QStringList{QStringLiteral("marca.pdf")});
    QFile markedFile(QDir(marked.path()).filePath(QStringLiteral("marca.pdf")));
    ASSERT_TRUE(markedFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(markedFile.readAll(), QByteArray("mark"));
}

// Two rows share Codigo X and hold "antigo" before the import. Afterwards exactly one of them
// still does, so import changed one row and did not touch the other or add a third. An import for
// a code that has no row adds one.
TEST_P(StoredFiles, NoRowAddsOneAndSeveralRowsChangeOne) {
    storeText(QStringLiteral("X"), QStringLiteral("antigo"));
    storeText(QStringLiteral("X"), QStringLiteral("antigo"));
    in.write(QStringLiteral("a.txt"), "conteudo");
    db::Connection conn = db.open();
    ASSERT_TRUE(import(conn, in.file(QStringLiteral("a.txt")), QStringLiteral("X")));
    EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from Documentos where Doc = 'antigo'")).toInt(), 1);
    EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from Documentos")).toInt(), 2);
    // No row has Codigo "Novo", so a row is added; the count goes from 2 to 3.
    ASSERT_TRUE(import(conn, in.file(QStringLiteral("a.txt")), QStringLiteral("Novo")));
    EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from Documentos")).toInt(), 3);
    // The added row is NumRegisto 3; its Codigo is null because only the file column is filled,
    // and its Doc is not empty.
    EXPECT_FALSE(db.scalar(QStringLiteral("select Doc from Documentos where NumRegisto = 3 and Codigo is null"))
                     .toString()
                     .isEmpty())
        << "the added row holds the column only";
}

// Checks the stored form directly: base64 in lines of 76 characters, each ending in CR LF, of a
// zip archive that holds the file under its own name. The 5000 random bytes hardly compress, so
// the text runs to many lines.
TEST_P(StoredFiles, TheStoredTextIsBase64InLinesOfAZipOfTheFile) {
    const QByteArray content = randomBytes(5000, 3);
    in.write(QStringLiteral("Relatório.pdf"), content);
    db::Connection conn = db.open();
    ASSERT_TRUE(import(conn, in.file(QStringLiteral("Relatório.pdf")), QStringLiteral("A")));
    const QString text = db.scalar(QStringLiteral("select Doc from Documentos")).toString();
    // Because the text ends in CR LF, splitting leaves an empty last item; the item before it is
    // the only line that may be shorter than 76.
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    ASSERT_GE(lines.size(), 3);
    EXPECT_TRUE(lines.last().isEmpty()) << "every line ends with CR LF";
    for (qsizetype i = 0; i + 2 < lines.size(); ++i)
        EXPECT_EQ(lines.at(i).size(), 76);
    // QByteArray::fromBase64 ignores the CR LF between lines, so the whole text decodes in one
    // call.
    const auto file = storedfiles::unzipSingleFile(QByteArray::fromBase64(text.toLatin1()));
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(file->name, QStringLiteral("Relatório.pdf"));
    EXPECT_EQ(file->content, content);
}

// Points TMPDIR at an empty folder of its own, so any temporary file that import or export creates
// there shows up, and restores the old value before comparing. The restored file must be the only
// entry in the output folder.
TEST_P(StoredFiles, NothingGoesToTheTemporaryFolder) {
    QTemporaryDir tmp;
    const QByteArray oldTmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", tmp.path().toLocal8Bit());
    in.write(QStringLiteral("a.txt"), "conteudo");
    storeText(QStringLiteral("A"), QString());
    db::Connection conn = db.open();
    EXPECT_TRUE(import(conn, in.file(QStringLiteral("a.txt")), QStringLiteral("A")));
    EXPECT_TRUE(exportTo(conn, out.path(), QStringLiteral("A")));
    // Restored before the checks below, so a failing expectation does not leave TMPDIR pointing at
    // this folder for later tests.
    qputenv("TMPDIR", oldTmp);
    EXPECT_TRUE(filesIn(tmp.path()).isEmpty());
    EXPECT_EQ(filesIn(out.path()), QStringList{QStringLiteral("a.txt")});
}

// Restores two fixture archives made by other writers: one stored wrapped in quotes with a
// trailing CR LF, one whose entry name is not UTF-8. Both go into the same output folder, which
// must end up with the two expected names and their exact bytes.
TEST_P(StoredFiles, ArchivesOfAnotherZipWriterRestore) {
    // The literal is split after \xFA because a hex escape would otherwise run on into the "ca"
    // that follows.
    const QByteArray expected = QByteArray("Encomenda 7\r\nArtigo: A\xE7\xFA"
                                           "car amarelo\r\nQuantidade: 12\r\n$.$\r\n");
    // As another program stores it: one base64 record in quotes, then CR LF.
    storeText(QStringLiteral("A"), u'"' + QString::fromLatin1(dataFile("storedfiles_other_writer.zip").toBase64()) +
                                       QStringLiteral("\"\r\n"));
    // Stored in the same base64 form that import writes, unlike row A.
    storeText(QStringLiteral("B"), storedfiles::encodeBase64Lines(dataFile("storedfiles_cp850_name.zip")));
    db::Connection conn = db.open();
    ASSERT_TRUE(exportTo(conn, out.path(), QStringLiteral("A")));
    ASSERT_TRUE(exportTo(conn, out.path(), QStringLiteral("B")));
    // The restored names show how each archive's entry name was read; filesIn sorts them by name.
    EXPECT_EQ(filesIn(out.path()),
              (QStringList{QStringLiteral("Encomenda nº 7.txt"), QStringLiteral("Relatório.txt")}));
    EXPECT_EQ(out.read(QStringLiteral("Encomenda nº 7.txt")), expected);
    EXPECT_EQ(out.read(QStringLiteral("Relatório.txt")), QByteArray("linha 1\r\nlinha 2\r\n"));
}

// Each case restores into a folder that already holds keep.txt with "antigo". Whether the restore
// fails quietly or raises an Error, the file must keep its content, no other entry may appear in
// the folder or beside it, and cases that raise must carry the stored-archive number and message.
TEST_P(StoredFiles, HostileArchivesWriteNothingAndKeepAnExistingFile) {
    // Stored without compression so the content appears literally in the archive; replacing it
    // with text of the same length changes the data without changing the CRC recorded for it.
    QByteArray badCrc = makeArchive({{"keep.txt", "conteudo novo e diferente", S_IFREG | 0644, true}});
    badCrc.replace("conteudo novo", "CONTEUDO NOVO");
    // Half of the valid text is a truncated base64 of a truncated archive.
    const QString good = storedfiles::encodeBase64Lines(makeArchive({{"keep.txt", "novo"}}));
    // raises tells the cases that throw an Error from those where export returns false.
    const struct {
        const char *what;
        QString text;
        bool raises;
    } cases[] = {
        {"only a parent folder entry", storedfiles::encodeBase64Lines(makeArchive({{"../", ""}})), false},
        {"a symbolic link", storedfiles::encodeBase64Lines(makeArchive({{"keep.txt", "/etc/passwd", S_IFLNK | 0777}})),
         false},
        {"two files", storedfiles::encodeBase64Lines(makeArchive({{"keep.txt", "a"}, {"outro.txt", "b"}})), false},
        {"a bad CRC", storedfiles::encodeBase64Lines(badCrc), true},
        {"a cut text", good.left(good.size() / 2), true},
        {"not base64 of a zip", QStringLiteral("SGVsbG8gd29ybGQ="), true},
    };
    db::Connection conn = db.open();
    int n = 0;
    for (const auto &c : cases) {
        const QString codigo = QString::number(++n);
        // Each case gets its own row, numbered from 1.
        storeText(codigo, c.text);
        zp::test::TempFolder parent;
        // The output folder is made inside a folder of its own, so an entry written beside it or
        // above it shows up in parent.
        const QString target = parent.file(QStringLiteral("saida"));
        ASSERT_TRUE(QDir().mkdir(target));
        QFile keep(target + QStringLiteral("/keep.txt"));
        ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
        keep.write("antigo");
        keep.close();
        if (c.raises) {
            try {
                exportTo(conn, target, codigo);
                ADD_FAILURE() << c.what << ": nothing raised";
            } catch (const Error &e) {
                // Its own number, not 5, and the table's text once.
                EXPECT_EQ(e.number(), int(0x80070570u)) << c.what;
                EXPECT_TRUE(e.description().startsWith(QString::fromUtf8("O arquivo zip guardado não se pode ler (")))
                    << c.what << ": " << e.description().toStdString();
            }
        } else
            EXPECT_FALSE(exportTo(conn, target, codigo)) << c.what;
        EXPECT_EQ(filesIn(target), QStringList{QStringLiteral("keep.txt")}) << c.what;
        // Nothing written beside the output folder, such as a temporary file or a path that
        // climbed out of it.
        EXPECT_EQ(filesIn(parent.path()), QStringList{QStringLiteral("saida")}) << c.what;
        ASSERT_TRUE(keep.open(QIODevice::ReadOnly));
        EXPECT_EQ(keep.readAll(), QByteArray("antigo")) << c.what;
    }
    // A folder part is dropped: the file lands in the output folder.
    storeText(QStringLiteral("U"), storedfiles::encodeBase64Lines(makeArchive({{"../../fora.txt", "x"}})));
    // The output folder sits inside in, so a file that escaped upward would show up in the listing
    // of in.
    const QString target = in.file(QStringLiteral("saida"));
    ASSERT_TRUE(QDir().mkdir(target));
    EXPECT_TRUE(exportTo(conn, target, QStringLiteral("U")));
    EXPECT_EQ(filesIn(target), QStringList{QStringLiteral("fora.txt")});
    // "../../fora.txt" lost its folder parts and landed inside saida, not two levels up.
    EXPECT_EQ(filesIn(in.path()), QStringList{QStringLiteral("saida")});
}

// Invisible characters and leading dots go; a base of only invisible
// characters is refused, as without them the name would lose its dot. A file
// stored under a refused name all the same (by an earlier version, another
// program) is restored under a safe name that shows what it holds.
TEST_P(StoredFiles, RestoredNamesAreNeitherHiddenNorReordered) {
    // U+202E is the right-to-left override, which can make a name display in a different order.
    const QString rlo = QString(QChar(0x202E));
    // Each case stores one entry named by stored and gives either the name it restores under, or,
    // if the name is refused, the safe name used instead. A refused name is written with each
    // offending character as "[U+XXXX]", so the safe name shows what the stored name held. The
    // last two cases cut the name to 255 characters, keeping the extension: 300 "a" plus ".pdf"
    // becomes 251 "a" plus ".pdf".
    const struct {
        const char *what;
        QByteArray stored;
        QString restored; // "" = refused
        QString safe;     // restored under, where refused
    } cases[] = {
        {"hidden", ".bashrc", QStringLiteral("bashrc"), {}},
        {"hidden under a folder", "pasta/..profile", QStringLiteral("profile"), {}},
        {"right-to-left override", (rlo + QStringLiteral("fdp.exe")).toUtf8(), QStringLiteral("fdp.exe"), {}},
        {"isolates and marks", QStringLiteral("a\u2066b\u2069\u200Fc.txt").toUtf8(), QStringLiteral("abc.txt"), {}},
        {"override then a dot", (rlo + QStringLiteral(".ssh")).toUtf8(), QString(), QStringLiteral("[U+202E].ssh")},
        {"only dots and marks", (QStringLiteral("...") + rlo).toUtf8(), QString(), QStringLiteral("[U+202E]")},
        {"zero-width space", QStringLiteral("\u200B.bashrc").toUtf8(), QString(), QStringLiteral("[U+200B].bashrc")},
        // At the start, UTF-8's byte-order mark is read as that, not as part of the name.
        {"byte-order mark", QStringLiteral("\uFEFF.bashrc").toUtf8(), QStringLiteral("bashrc"), {}},
        {"byte-order mark after a letter", QStringLiteral("a\uFEFF.bashrc").toUtf8(), QStringLiteral("a.bashrc"), {}},
        {"invisible base and an extension", QStringLiteral("\u200B\u200C.txt").toUtf8(), QString(),
         QStringLiteral("[U+200B][U+200C].txt")},
        {"invisible base under a folder", QStringLiteral("pasta/\u200B.txt").toUtf8(), QString(),
         QStringLiteral("[U+200B].txt")},
        {"an invisible character in a visible base",
         QStringLiteral("a\u200B.txt").toUtf8(),
         QStringLiteral("a.txt"),
         {}},
        {"hidden, then an invisible character", QStringLiteral(".\u200B.txt").toUtf8(), QStringLiteral("txt"), {}},
        {"soft hyphen", QStringLiteral(".\u00ADprofile").toUtf8(), QStringLiteral("profile"), {}},
        {"a tag beyond the first plane", QStringLiteral("\U000E0001.profile\U000E007F").toUtf8(), QString(),
         QStringLiteral("[U+E0001].profile[U+E007F]")},
        {"a tag after a hidden name", QStringLiteral(".profile\U000E007F").toUtf8(), QStringLiteral("profile"), {}},
        {"letters beyond the first plane stay",
         QStringLiteral("\U0001D400.txt").toUtf8(),
         QStringLiteral("\U0001D400.txt"),
         {}},
        {"a tab", "a\tb.txt", QString(), QStringLiteral("a[U+0009]b.txt")},
        {"a control character", "a\x01.txt", QString(), QStringLiteral("a[U+0001].txt")},
        {"a name that is only ..", "a\\..", QString(), QStringLiteral("[U+002E][U+002E]")},
        {"a name ending in a backslash", "pasta\\", QString(), QStringLiteral("pasta[U+005C]")},
        {"Hangul filler", QStringLiteral("\u3164.bashrc").toUtf8(), QString(), QStringLiteral("[U+3164].bashrc")},
        {"other Hangul fillers", QStringLiteral("\uFFA0\u115F\u1160.profile").toUtf8(), QString(),
         QStringLiteral("[U+FFA0][U+115F][U+1160].profile")},
        {"variation selectors", QStringLiteral("a\uFE0F\u180Bb\U000E0100.txt").toUtf8(), QStringLiteral("ab.txt"), {}},
        {"grapheme joiner and inherent vowels", QStringLiteral("\u034F\u17B4\u17B5.ssh").toUtf8(), QString(),
         QStringLiteral("[U+034F][U+17B4][U+17B5].ssh")},
        {"line and paragraph separators",
         QStringLiteral("a\u2028b\u2029c.txt").toUtf8(),
         QStringLiteral("a b c.txt"),
         {}},
        {"one blank", " ", QString(), QStringLiteral("[U+0020]")},
        {"one combining mark", QStringLiteral("\u0301").toUtf8(), QString(), QStringLiteral("[U+0301]")},
        {"blanks, marks and a separator", QStringLiteral(". \u3000\u20DD\u2028\u3164").toUtf8(), QString(),
         QStringLiteral(" \u3000\u20DD[U+2028][U+3164]")},
        {"a mark on a letter stays", QStringLiteral("e\u0301.txt").toUtf8(), QStringLiteral("e\u0301.txt"), {}},
        {"longer than a file name can be", QByteArray(256, 'a'), QString(), QString(255, u'a')},
        {"longer, with an extension", QByteArray(300, 'a') + ".pdf", QString(),
         QString(251, u'a') + QStringLiteral(".pdf")},
    };
    db::Connection conn = db.open();
    int n = 0;
    for (const auto &c : cases) {
        const QString codigo = QString::number(++n);
        // Each case stores a single entry of content "novo" under the raw name.
        storeText(codigo, storedfiles::encodeBase64Lines(makeArchive({{c.stored, "novo"}})));
        zp::test::TempFolder target;
        // An existing hidden file that a restore of ".bashrc" must not overwrite; every case
        // checks it still reads "antigo".
        target.write(QStringLiteral(".bashrc"), "antigo");
        EXPECT_TRUE(exportTo(conn, target.path(), codigo)) << c.what;
        // A refused name is still restored, under its safe name, so the export succeeds in every
        // case.
        const QString restored = c.restored.isEmpty() ? c.safe : c.restored;
        QStringList expected{QStringLiteral(".bashrc"), restored}, found = filesIn(target.path());
        expected.sort();
        found.sort();
        EXPECT_EQ(found, expected) << c.what;
        EXPECT_EQ(target.read(restored), QByteArray("novo")) << c.what;
        EXPECT_EQ(target.read(QStringLiteral(".bashrc")), QByteArray("antigo")) << c.what;
        // The regular expression splits on slash or backslash, leaving the last part of the stored
        // name, which is what restoreName judges.
        const QString lastPart = QString::fromUtf8(c.stored).section(QRegularExpression(QStringLiteral("[/\\\\]")), -1);
        // restoreName gives no value for a refused name, which value_or turns into the empty
        // string that marks refusal in the table.
        EXPECT_EQ(storedfiles::restoreName(lastPart).value_or(QString()), c.restored) << c.what;
        // For a name ending in a separator the last part is empty, so restoredName gets the whole
        // stored name; "pasta\\" gives "pasta[U+005C]".
        EXPECT_EQ(storedfiles::restoredName(lastPart.isEmpty() ? QString::fromUtf8(c.stored) : lastPart), restored)
            << c.what;
    }
}

// A restore that cannot write reaches the caller with the file, the folder
// and the system's reason, and leaves the folder as it was: a read-only
// folder (as root, for whom the mode does not hold, a creation the seam
// fails as the system would), a disk that fills, a rename that fails.
TEST_P(StoredFiles, ARestoreThatCannotWriteReachesTheCallerWithItsCause) {
    // One archive with keep.txt serves every case, so each restore would overwrite the "antigo"
    // file in the output folder. The expected numbers come from errors, and the text must name the
    // file, the quoted folder and the cause.
    db::Connection conn = db.open();
    storeText(QStringLiteral("A"), storedfiles::encodeBase64Lines(makeArchive({{"keep.txt", "conteudo novo"}})));
    // Each case sets up one way for the write to fail: a folder without write permission, a byte
    // limit so the 13-byte content cannot be written in full, or a rename that fails. reason is
    // the text expected in the message: the system's text for EACCES, or "(injected)" where the
    // fault plan fails the call.
    const struct {
        const char *what;
        bool readOnly;
        qint64 failAfterBytes;
        bool renameFails;
        int number;
        QString reason;
    } cases[] = {
        {"a read-only folder", true, -1, false, errors::PermissionDenied, QString::fromLocal8Bit(strerror(EACCES))},
        {"a disk that fills", false, 4, false, errors::DeviceIoError, QStringLiteral("(injected)")},
        {"a rename that fails", false, -1, true, errors::DeviceIoError, QStringLiteral("(injected)")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        zp::test::TempFolder parent;
        const QString target = parent.file(QStringLiteral("partilha"));
        ASSERT_TRUE(QDir().mkdir(target));
        QFile keep(target + QStringLiteral("/keep.txt"));
        ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
        keep.write("antigo");
        keep.close();
        fs::FaultPlan plan;
        plan.pathContains = target;
        // The root user can write in a folder of mode 0555, so for root the fault plan fails the
        // file creation in its place.
        plan.createFails = c.readOnly && ::geteuid() == 0;
        plan.failAfterBytes = c.failAfterBytes;
        plan.renameFails = c.renameFails;
        if (c.readOnly) {
            // 0555 takes away write permission from everyone, so the restore cannot create a file
            // in the folder.
            ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0555), 0);
        }
        try {
            // The faults apply only while this object lives, and only to paths that contain
            // target.
            const fs::ScopedFaults faults(plan);
            exportTo(conn, target, QStringLiteral("A"));
            ADD_FAILURE() << "nothing raised";
        } catch (const Error &e) {
            EXPECT_EQ(e.number(), c.number);
            const QString text = e.description();
            EXPECT_TRUE(text.contains(QStringLiteral("\"%1\"").arg(target)) && text.contains(c.reason) &&
                        text.contains(QStringLiteral("Não foi possível restaurar o ficheiro \"keep.txt\"")))
                << text.toStdString();
        }
        ::chmod(QFile::encodeName(target).constData(), 0700);
        // The mode is set back to 0700 beforehand so the folder can be listed, keep.txt reopened
        // and the folder removed.
        EXPECT_EQ(filesIn(target), QStringList{QStringLiteral("keep.txt")});
        ASSERT_TRUE(keep.open(QIODevice::ReadOnly));
        EXPECT_EQ(keep.readAll(), QByteArray("antigo"));
        keep.close();
    }
}

// Deflate of 32 MiB of zeros is first shown to restore in full, by size and by content. bzip2
// compresses the same zeros far more, past kMaxExpansion, and that archive must restore nothing.
TEST_P(StoredFiles, HighlyExpandingArchivesAreRefusedAndLargeOnesStream) {
    db::Connection conn = db.open();
    // Deflate stays within the bound: 32 MiB of zeros restore.
    const QByteArray zeros(32 * 1024 * 1024, '\0');
    // The whole 32 MiB restores, showing that deflate's ratio stays within kMaxExpansion for this
    // content.
    storeText(QStringLiteral("D"), storedfiles::encodeBase64Lines(makeArchive({{"zeros.bin", zeros}})));
    ASSERT_TRUE(exportTo(conn, out.path(), QStringLiteral("D")));
    EXPECT_EQ(QFileInfo(out.file(QStringLiteral("zeros.bin"))).size(), zeros.size());
    EXPECT_TRUE(out.read(QStringLiteral("zeros.bin")) == zeros);

    // The deflate part has already run when libzip lacks bzip2; only the expansion check is
    // skipped.
    if (!zip_compression_method_supported(ZIP_CM_BZIP2, 1))
        GTEST_SKIP() << "libzip without bzip2";
    Entry bomb{"bomba.bin", zeros};
    bomb.method = ZIP_CM_BZIP2;
    const QByteArray archive = makeArchive({bomb});
    // Proves the archive expands by more than kMaxExpansion, so the refusal below is due to the
    // ratio: 32 MiB must exceed the archive's size times kMaxExpansion.
    ASSERT_GT(zeros.size(), archive.size() * storedfiles::kMaxExpansion);
    storeText(QStringLiteral("B"), storedfiles::encodeBase64Lines(archive));
    zp::test::TempFolder target;
    // Refused quietly, with false, and nothing left in the folder.
    EXPECT_FALSE(exportTo(conn, target.path(), QStringLiteral("B")));
    EXPECT_TRUE(filesIn(target.path()).isEmpty());
    // unzipSingleFile refuses the same archive on its own, without the database.
    EXPECT_FALSE(storedfiles::unzipSingleFile(archive).has_value());
}

// Names that could not be restored as they are, and a file over the size limit, are refused at
// import with one critical box numbered 5, and the row keeps its old content. Each refusal must
// name its reason, and a name with invisible characters is shown with them as "<U+XXXX>".
TEST_P(StoredFiles, ImportRefusesWhatCouldNeverBeRestored) {
    db::Connection conn = db.open();
    storeText(QStringLiteral("A"), QStringLiteral("antigo"));
    in.write(QStringLiteral("a\tb.txt"), "x");
    in.write(QStringLiteral("linha\nnova.txt"), "x");
    in.write(QStringLiteral(" "), "x");
    in.write(QStringLiteral("\u3164"), "x");
    in.write(QStringLiteral("\u200B\u200C.txt"), "x");
    // A sparse file one byte over the limit: refused before it is read.
    {
        // resize extends the file without writing its content, so it takes almost no disk yet
        // reports kMaxFileSize + 1 bytes.
        QFile big(in.file(QStringLiteral("grande.bin")));
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        ASSERT_TRUE(big.resize(storedfiles::kMaxFileSize + 1));
    }
    const struct {
        const char *name;
        const char *says;
    } refused[] = {
        {"a\tb.txt", "caracteres de controlo"},
        {"linha\nnova.txt", "caracteres de controlo"},
        {" ", "não pode ser restaurado com este nome"},
        {"\u3164", "O ficheiro \"<U+3164>\" não pode ser restaurado com este nome"},
        {"\u200B\u200C.txt", "O ficheiro \"<U+200B><U+200C>.txt\" não pode ser restaurado com este nome"},
        {"grande.bin", "bytes"},
    };
    for (const auto &c : refused) {
        ui::DialogScript script;
        EXPECT_FALSE(import(conn, in.file(QString::fromUtf8(c.name)), QStringLiteral("A"))) << c.name;
        ASSERT_EQ(script.shown().size(), 1u) << c.name;
        EXPECT_EQ(script.shown()[0].style, ui::mb::Critical);
        EXPECT_TRUE(script.shown()[0].text.startsWith(QStringLiteral("5 - "))) << c.name;
        EXPECT_TRUE(script.shown()[0].text.contains(QString::fromUtf8(c.says))) << script.shown()[0].text.toStdString();
    }
    // None of the refused imports changed row A or added a row.
    EXPECT_EQ(db.scalar(QStringLiteral("select Doc from Documentos")).toString(), QStringLiteral("antigo"));
    EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from Documentos")).toInt(), 1);

    // A hidden name is stored as it is; it restores without its dot.
    in.write(QStringLiteral(".bashrc"), "x");
    // A leading dot is accepted at import; it is only dropped when the file is restored.
    ASSERT_TRUE(import(conn, in.file(QStringLiteral(".bashrc")), QStringLiteral("A")));
    ASSERT_TRUE(exportTo(conn, out.path(), QStringLiteral("A")));
    EXPECT_EQ(filesIn(out.path()), QStringList{QStringLiteral("bashrc")});
}

// The trigger makes SQLite skip every update without an error, so the update reports no row
// changed though the row exists. Import must report that nothing was saved rather than add a
// second row; with no row at all, it adds one.
TEST_P(StoredFiles, AnUpdateThatChangedNothingIsAFailureNotAnInsert) {
    // A trigger that drops every update: the row is there, nothing is stored.
    db.run({QStringLiteral("create trigger SoLeitura before update on Documentos "
                           "begin select raise(ignore); end")});
    storeText(QStringLiteral("A"), QStringLiteral("antigo"));
    in.write(QStringLiteral("a.txt"), "conteudo");
    db::Connection conn = db.open();
    {
        ui::DialogScript script;
        // The one box shown says the file was not saved.
        EXPECT_FALSE(import(conn, in.file(QStringLiteral("a.txt")), QStringLiteral("A")));
        ASSERT_EQ(script.shown().size(), 1u);
        EXPECT_TRUE(script.shown()[0].text.contains(QStringLiteral("não foi guardado")));
    }
    // An update that changed nothing must not lead to an insert.
    EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from Documentos")).toInt(), 1) << "no row added";
    EXPECT_EQ(db.scalar(QStringLiteral("select Doc from Documentos")).toString(), QStringLiteral("antigo"));

    // A row that is not there is added, and only once.
    ASSERT_TRUE(import(conn, in.file(QStringLiteral("a.txt")), QStringLiteral("B")));
    EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from Documentos")).toInt(), 2);
}

// The fake server answers the update with no row count, so the driver reports -1. Import must
// treat that as nothing saved and show one critical box, not take it as success or add a row.
TEST(StoredFilesRowCounts, ADriverThatReportsUnknownCountsStoresNothingAndSaysSo) {
    // FreeTDS reports -1 rows for a statement the server answers without a
    // count (SQL Server with NOCOUNT on); this server stores nothing.
    zp::test::FakeTdsServer server(zp::test::FakeTdsServer::Logins::Accepted);
    ASSERT_NE(server.port(), 0);
    db::ConnectionOptions o = zp::test::FakeTdsServer::loginOptions(server.port());
    db::Connection conn;
    ASSERT_NO_THROW(conn.open(o));
    ASSERT_EQ(conn.dialect().type(), db::DatabaseType::SqlServer);
    // Checks what the driver returns before relying on it in the import below.
    ASSERT_EQ(conn.execute(QStringLiteral("update Documentos set Doc = 'x' where Codigo = 'A'")), -1);

    zp::test::TempFolder in;
    in.write(QStringLiteral("a.txt"), "conteudo");
    ui::DialogScript script;
    cImportExportFilesDB files;
    EXPECT_FALSE(files.ImportFile(conn, QStringLiteral("Documentos"), QStringLiteral("Doc"),
                                  QStringLiteral("Codigo = ?"), in.file(QStringLiteral("a.txt")),
                                  {QStringLiteral("A")}));
    ASSERT_EQ(script.shown().size(), 1u);
    EXPECT_EQ(script.shown()[0].style, ui::mb::Critical);
    EXPECT_TRUE(script.shown()[0].text.contains(QStringLiteral("não foi guardado")))
        << script.shown()[0].text.toStdString();
    conn.close();
}

// Checks the boxes shown for a missing file and a missing folder, for a missing table and a blank
// condition, and the false results for an empty column and a missing row. None of these adds a row
// or restores a file.
TEST_P(StoredFiles, MessagesAndFalseResults) {
    db::Connection conn = db.open();
    {
        ui::DialogScript script;
        EXPECT_FALSE(import(conn, in.file(QStringLiteral("nao.txt")), QStringLiteral("A")));
        // Never opened; export fails on the missing folder first, so the closed connection is
        // never used.
        db::Connection closed;
        EXPECT_FALSE(exportTo(closed, in.file(QStringLiteral("nao")), QStringLiteral("A")))
            << "stops before any statement";
        ASSERT_EQ(script.shown().size(), 2u);
        EXPECT_EQ(script.shown()[0].text, QStringLiteral("Ficheiro Inválido ou Não Encontrado!"));
        EXPECT_EQ(script.shown()[1].text, QStringLiteral("Directório Não Encontrado!"));
        // The two boxes for a missing file or folder are informational and share the title
        // "Atenção:".
        for (const ui::ShownBox &box : script.shown()) {
            EXPECT_EQ(box.title, QStringLiteral("Atenção:"));
            EXPECT_EQ(box.style, ui::mb::Information);
        }
    }
    in.write(QStringLiteral("a.txt"), "conteudo");
    {
        ui::DialogScript script;
        // Binding an int for Codigo shows that the condition's values are taken as given; the
        // missing table is what is refused.
        EXPECT_FALSE(files.ImportFile(conn, QStringLiteral("NaoExiste"), QStringLiteral("Doc"),
                                      QStringLiteral("Codigo = ?"), in.file(QStringLiteral("a.txt")), {1}));
        // The box for the blank condition is numbered 5, not with the database's number.
        EXPECT_FALSE(files.ImportFile(conn, QStringLiteral("Documentos"), QStringLiteral("Doc"), QString(),
                                      in.file(QStringLiteral("a.txt"))))
            << "a blank condition is refused";
        ASSERT_EQ(script.shown().size(), 2u);
        EXPECT_EQ(script.shown()[0].style, ui::mb::Critical);
        EXPECT_TRUE(
            script.shown()[0].text.startsWith(QString::number(db::errnum::MissingObject) + QStringLiteral(" - ")))
            << script.shown()[0].text.toStdString();
        EXPECT_TRUE(script.shown()[1].text.startsWith(QStringLiteral("5 - ")));
    }
    // None of the failed imports added a row.
    EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from Documentos")).toInt(), 0);
    storeText(QStringLiteral("V"), QString());
    // A row whose column is empty and a code with no row both give false and restore nothing.
    EXPECT_FALSE(exportTo(conn, out.path(), QStringLiteral("V"))) << "empty column";
    EXPECT_FALSE(exportTo(conn, out.path(), QStringLiteral("Z"))) << "no row";
    EXPECT_TRUE(filesIn(out.path()).isEmpty());
}

// Sets XDG_RUNTIME_DIR to a folder of its own, so every folder AbrirFicheiro creates shows up
// there. Each successful call restores into a fresh folder directly inside it, closed to group and
// others, and leaves the file readable by its owner only. Names that do not match the stored file,
// and record 0, give an empty path and leave nothing behind.
TEST_P(StoredFiles, AbrirFicheiroRestoresIntoAPrivateFolderReadOnly) {
    QTemporaryDir runtime;
    const QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    in.write(QStringLiteral("Factura.PDF"), "%PDF-1.4 conteudo");
    db::Connection conn = db.open();
    ASSERT_TRUE(import(conn, in.file(QStringLiteral("Factura.PDF")), QStringLiteral("A")));
    const int record = db.scalar(QStringLiteral("select NumRegisto from Documentos")).toInt();

    // vai is written by each call; it must be true after a successful one and false after the call
    // with record 0.
    bool vai = false;
    // Asked for "factura.pdf", the file comes back under the stored name "Factura.PDF" checked
    // below, so the name asked for matches regardless of case.
    const QString first = Gerex::AbrirFicheiro(conn, nullptr, vai, QStringLiteral("factura.pdf"), QString(),
                                               QStringLiteral("Documentos"), QStringLiteral("Doc"), record);
    EXPECT_TRUE(vai);
    const QString second = Gerex::AbrirFicheiro(conn, nullptr, vai, QStringLiteral("Factura.PDF"), QString(),
                                                QStringLiteral("Documentos"), QStringLiteral("Doc"), record);
    ASSERT_FALSE(first.isEmpty());
    ASSERT_FALSE(second.isEmpty());
    // Two calls for the same record get different folders, so one call never overwrites the file
    // of another.
    EXPECT_NE(QFileInfo(first).absolutePath(), QFileInfo(second).absolutePath()) << "a fresh folder each time";
    for (const QString &path : {first, second}) {
        const QFileInfo info(path);
        EXPECT_EQ(info.fileName(), QStringLiteral("Factura.PDF"));
        // The file's folder lies directly inside the runtime folder.
        EXPECT_EQ(QFileInfo(info.absolutePath()).absolutePath(), QDir(runtime.path()).absolutePath());
        // The mask keeps Qt's owner, group and other flags and drops the User flags, which only
        // repeat owner for the current user.
        const auto modeBits = [](const QString &p) { return int(QFileInfo(p).permissions()) & 0x7077; };
        EXPECT_EQ(modeBits(path), int(QFile::ReadOwner)) << "0400";
        // 0x0077 keeps the group and other flags of the folder; none may be set.
        EXPECT_EQ(modeBits(info.absolutePath()) & 0x0077, 0) << "folder closed to others";
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), QByteArray("%PDF-1.4 conteudo"));
    }

    const QStringList before = filesIn(runtime.path());
    // A name with a folder part and a name unlike the stored one both give an empty path, and the
    // runtime folder is left as it was.
    EXPECT_TRUE(Gerex::AbrirFicheiro(conn, nullptr, vai, QStringLiteral("../Factura.PDF"), QString(),
                                     QStringLiteral("Documentos"), QStringLiteral("Doc"), record)
                    .isEmpty());
    EXPECT_TRUE(Gerex::AbrirFicheiro(conn, nullptr, vai, QStringLiteral("outro.pdf"), QString(),
                                     QStringLiteral("Documentos"), QStringLiteral("Doc"), record)
                    .isEmpty());
    EXPECT_EQ(filesIn(runtime.path()), before) << "nothing left behind";
    // Record 0 gives an empty path and sets vai to false.
    EXPECT_TRUE(Gerex::AbrirFicheiro(conn, nullptr, vai, QStringLiteral("Factura.PDF"), QStringLiteral("/x"),
                                     QStringLiteral("Documentos"), QStringLiteral("Doc"), 0)
                    .isEmpty());
    EXPECT_FALSE(vai);
    EXPECT_EQ(filesIn(runtime.path()), before);
    // Set back at the end; a failed ASSERT above leaves the test before this line.
    qputenv("XDG_RUNTIME_DIR", oldRuntime);
}

// Every TEST_P above runs twice, once on SQLite and once through ODBC, named by dbPathName.
INSTANTIATE_TEST_SUITE_P(Paths, StoredFiles, ::testing::Values(DbPath::Sqlite, DbPath::Odbc), zp::test::dbPathName);
