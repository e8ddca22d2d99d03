// The file layer: containment, wildcard search, durable writing through the
// fault seam, bounded reading and advisory locks.

#include "platform/fs/files.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <future>
#include <grp.h>
#include <gtest/gtest.h>
#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace zp;
using namespace zp::fs;

namespace {

QStringList everyFile(const QString &folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

TEST(FileLayer, PathsStayInsideTheFolder) {
    EXPECT_EQ(folderOf(QStringLiteral("/srv/in\\")), QStringLiteral("/srv/in"));
    EXPECT_EQ(folderOf(QStringLiteral("/srv/in/")), QStringLiteral("/srv/in"));
    EXPECT_EQ(folderOf(QStringLiteral("/srv/in")), QStringLiteral("/srv/in"));
    EXPECT_EQ(folderOf(QStringLiteral("   ")), QString());
    EXPECT_EQ(folderOf(QStringLiteral("/")), QStringLiteral("/"));

    struct Case {
        const char *name;
        bool plain;
    } cases[] = {
        {"NOTA.TXT", true}, {".hidden", true},       {"", false},
        {".", false},       {"..", false},           {"../NOTA.TXT", false},
        {"a/b", false},     {"..\\NOTA.TXT", false}, {"x\\y", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(isPlainFileName(QString::fromLatin1(c.name)), c.plain) << c.name;
    EXPECT_FALSE(isPlainFileName(QStringLiteral("a") + QChar(0) + QStringLiteral("b")));

    EXPECT_EQ(pathInFolder(QStringLiteral("/srv/in\\"), QStringLiteral("NOTA.TXT")),
              QStringLiteral("/srv/in/NOTA.TXT"));
    EXPECT_EQ(pathInFolder(QStringLiteral("/srv/in"), QStringLiteral("../NOTA.TXT")), QString());
    EXPECT_EQ(pathInFolder(QString(), QStringLiteral("NOTA.TXT")), QString());
}

TEST(FileLayer, WildcardsIgnoreCase) {
    struct Case {
        const char *name;
        const char *pattern;
        bool match;
    } cases[] = {
        {"ORD1.TXT", "ORD*.TXT", true},
        {"ordabc.txt", "ORD*.TXT", true},
        {"ORD.TXT", "ORD*.TXT", true},
        {"XORD1.TXT", "ORD*.TXT", false},
        {"ORD1.TXTX", "ORD*.TXT", false},
        {"A1.TXT", "A?.TXT", true},
        {"A12.TXT", "A?.TXT", false},
        {"[x].TXT", "[x].TXT", true},
        {"x.TXT", "[x].TXT", false},
        {"NOTA", "NOTA.", true},
        {"NOTA", "*.*", true},
        {"NOTA.TXT", "*.*", true},
        {"NOTA.TXT", "NOTA.", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(matchesWildcard(QString::fromLatin1(c.name), QString::fromLatin1(c.pattern)), c.match)
            << c.name << " ~ " << c.pattern;
}

// Writes bytes as the file whose name is the bytes name in folder.
void writeNamed(const QString &folder, const QByteArray &name, const QByteArray &bytes) {
    const int fd = ::open((QFile::encodeName(folder) + '/' + name).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << name.toStdString();
    ASSERT_EQ(::write(fd, bytes.constData(), std::size_t(bytes.size())), ssize_t(bytes.size()));
    ::close(fd);
}

// Removes names that are not UTF-8 when it goes: QTemporaryDir, which reads
// names as text, cannot remove them.
struct RemovedAtEnd {
    QString folder;
    QList<QByteArray> names;
    ~RemovedAtEnd() {
        for (const QByteArray &name : std::as_const(names))
            ::unlink((QFile::encodeName(folder) + '/' + name).constData());
    }
};

bool existsNamed(const QString &folder, const QByteArray &name) {
    struct stat st {};
    return ::lstat((QFile::encodeName(folder) + '/' + name).constData(), &st) == 0;
}

// The listing the controller reads its folders with: regular files only, in
// name order; a name is listed only where its text is its bytes, so what is
// listed is what is read and removed, and a name that is not UTF-8 is left
// out and handed back escaped, never taken for another file.
TEST(FileLayer, FirstMatchingRegularFileInNameOrder) {
    test::TempFolder folder;
    folder.write(QStringLiteral("ord3.txt"), "3");
    folder.write(QStringLiteral("ORD2.TXT"), "2");
    folder.write(QStringLiteral(".ORD0.TXT"), "hidden");
    folder.write(QStringLiteral("OTHER.TXT"), "x");
    QDir(folder.path()).mkdir(QStringLiteral("ORD1.TXT"));
    QFile::link(folder.file(QStringLiteral("OTHER.TXT")), folder.file(QStringLiteral("ORD0.TXT")));
    // Latin-1 as a Windows client writes it, a byte no encoding gives, the
    // encoded U+FFFD a lossy reading of that byte would give, a hidden one.
    writeNamed(folder.path(), "ENCOMENDA_JOS\xC9.TXT", "latin");
    writeNamed(folder.path(), "ENC\xFF.TXT", "ff");
    writeNamed(folder.path(), "ENC\xEF\xBF\xBD.TXT", "fffd");
    writeNamed(folder.path(), "ENCA.TXT", "a");
    writeNamed(folder.path(), ".ENC\xFF.TXT", "hidden");
    const RemovedAtEnd removed{folder.path(), {"ENCOMENDA_JOS\xC9.TXT", "ENC\xFF.TXT", ".ENC\xFF.TXT"}};
    Folder dir;
    ASSERT_TRUE(dir.open(folder.path()));
    const QString replaced = QStringLiteral("ENC") + QChar(QChar::ReplacementCharacter) + QStringLiteral(".TXT");

    const struct {
        const char *pattern;
        QStringList found, undecodable;
    } cases[] = {
        {"ORD*.TXT", {"ORD2.TXT", "ord3.txt"}, {}},
        {"none*.TXT", {}, {}},
        {"../*.TXT", {}, {}},
        {"ENC*.TXT", {"ENCA.TXT", replaced}, {"ENC\\xFF.TXT", "ENCOMENDA_JOS\\xC9.TXT"}},
        {"ENC?.TXT", {"ENCA.TXT", replaced}, {"ENC\\xFF.TXT"}},
        {"ENCOMENDA*", {}, {"ENCOMENDA_JOS\\xC9.TXT"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pattern);
        QStringList undecodable{QStringLiteral("stale")};
        EXPECT_EQ(matchingFiles(dir, QString::fromLatin1(c.pattern), &undecodable), c.found);
        EXPECT_EQ(undecodable, c.undecodable);
    }
    QStringList names;
    QList<QByteArray> undecodable;
    ASSERT_TRUE(namesIn(dir, names, nullptr, &undecodable));
    EXPECT_EQ(names.count(replaced), 1);
    std::sort(undecodable.begin(), undecodable.end());
    EXPECT_EQ(undecodable, QList<QByteArray>({".ENC\xFF.TXT", "ENCOMENDA_JOS\xC9.TXT", "ENC\xFF.TXT"}));

    // The name listed reads, moves and removes its own file, never the other.
    QByteArray bytes;
    ASSERT_EQ(readFile(dir, replaced, 100, bytes), ReadResult::Read);
    EXPECT_EQ(bytes, QByteArray("fffd"));
    ASSERT_TRUE(renameIn(dir, replaced, QStringLiteral(".taken")));
    EXPECT_TRUE(removeIn(dir, QStringLiteral(".taken")));
    EXPECT_FALSE(existsNamed(folder.path(), "ENC\xEF\xBF\xBD.TXT"));
    EXPECT_TRUE(existsNamed(folder.path(), "ENC\xFF.TXT"));
    EXPECT_EQ(matchingFiles(dir, QStringLiteral("ENC*.TXT")), QStringList{"ENCA.TXT"});

    ASSERT_TRUE(QFile::remove(folder.file(QStringLiteral("ORD2.TXT"))));
    EXPECT_EQ(matchingFiles(dir, QStringLiteral("ORD*.TXT")), QStringList{"ord3.txt"});
    Folder closed;
    EXPECT_EQ(matchingFiles(closed, QStringLiteral("*.*")), QStringList());
}

// A name that is not UTF-8 is matched by its bytes, each byte that is not
// UTF-8 its Latin-1 character: a Windows client's "JOS\xC9" falls under an
// accented pattern and is handed back to be named, never passed over silently.
TEST(FileLayer, NamesThatAreNotUtf8AreMatchedByTheirBytes) {
    test::TempFolder folder;
    writeNamed(folder.path(), "ENCOMENDA_JOS\xC9_1.TXT", "latin");
    writeNamed(folder.path(), "ENCOMENDA_JOS\xC3\x89_\xFF.TXT", "mixed");
    writeNamed(folder.path(), "ENCOMENDA_JOS\xC3\x89_2.TXT", "utf8");
    const RemovedAtEnd removed{folder.path(), {"ENCOMENDA_JOS\xC9_1.TXT", "ENCOMENDA_JOS\xC3\x89_\xFF.TXT"}};
    Folder dir;
    ASSERT_TRUE(dir.open(folder.path()));
    const QString utf8 = QStringLiteral("ENCOMENDA_JOSÉ_2.TXT");
    const QString latin = QStringLiteral("ENCOMENDA_JOS\\xC9_1.TXT");
    const QString mixed = QStringLiteral("ENCOMENDA_JOSÉ_\\xFF.TXT");
    const struct {
        const char *pattern;
        QStringList found, undecodable;
    } cases[] = {
        {"ENCOMENDA_JOSÉ*.TXT", {utf8}, {latin, mixed}},
        {"encomenda_josé*.txt", {utf8}, {latin, mixed}},
        {"ENCOMENDA_JOSÉ_?.TXT", {utf8}, {latin, mixed}},
        {"ENCOMENDA_JOS?_1.TXT", {}, {latin}},
        {"ENCOMENDA_JOSÉ_1.*", {}, {latin}},
        {"ENCOMENDA_JOSÉ_ÿ.TXT", {}, {mixed}},
        {"ENCOMENDA_JOSE*", {}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pattern);
        QStringList undecodable;
        EXPECT_EQ(matchingFiles(dir, QString::fromUtf8(c.pattern), &undecodable), c.found);
        EXPECT_EQ(undecodable, c.undecodable);
    }
}

TEST(FileLayer, NamesAreEscapedForTheLog) {
    const struct {
        QByteArray name;
        const char *shown;
    } cases[] = {
        {"NOTA.TXT", "NOTA.TXT"},
        {"JOS\xC3\x89.TXT", "JOS\xC3\x89.TXT"},
        {"JOS\xC9.TXT", "JOS\\xC9.TXT"},
        {"\xEF\xBF\xBD", "\\xEF\\xBF\\xBD"},
        {"a\\b\tc\x7F", "a\\\\b\\x09c\\x7F"},
        {"\xE2\x82", "\\xE2\\x82"},
        {"\xC0\xAF", "\\xC0\\xAF"},
        // A line end and the line it would forge after it.
        {"ORD\r\nzp.controller: supplier file of 0077 was sent and deleted.TXT",
         "ORD\\x0D\\x0Azp.controller: supplier file of 0077 was sent and deleted.TXT"},
        // A terminal's clear screen and title.
        {"A\x1B[2J\x1B]0;owned\x07.TXT", "A\\x1B[2J\\x1B]0;owned\\x07.TXT"},
        // C1 controls (one-byte CSI, next line), separators, bidirectional controls.
        {"A\xC2\x9B"
         "2J.TXT",
         "A\\u{9B}2J.TXT"},
        {"A\xC2\x85"
         "B.TXT",
         "A\\u{85}B.TXT"},
        {"A\xE2\x80\xA8"
         "B\xE2\x80\xA9.TXT",
         "A\\u{2028}B\\u{2029}.TXT"},
        {"ORD\xE2\x80\xAETXT.EXE", "ORD\\u{202E}TXT.EXE"},
        {"\xE2\x80\x8E\xE2\x80\x8F\xE2\x80\xAA\xE2\x81\xA6\xE2\x81\xA9\xD8\x9C",
         "\\u{200E}\\u{200F}\\u{202A}\\u{2066}\\u{2069}\\u{61C}"},
        // Characters next to those stay as they are.
        {"\xC2\xA0\xE2\x80\x8D\xE2\x80\xAF\xE2\x81\xAA", "\xC2\xA0\xE2\x80\x8D\xE2\x80\xAF\xE2\x81\xAA"},
        // A UTF-8 name spelled as an escape never reads as the escaped byte.
        {"ORD\\xFF.TXT", "ORD\\\\xFF.TXT"},
        {"ORD\xFF.TXT", "ORD\\xFF.TXT"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(escapedName(c.name), QString::fromUtf8(c.shown)) << c.name.toStdString();
        // Held as text, a UTF-8 name is shown the same.
        if (QString::fromUtf8(c.name).toUtf8() == c.name) {
            EXPECT_EQ(escapedName(QString::fromUtf8(c.name)), QString::fromUtf8(c.shown)) << c.name.toStdString();
        }
    }
}

// A file dialog reads a name that is not UTF-8 as U+FFFD; the picked file is
// found by its bytes where one entry reads so, and never guessed between two.
TEST(FileLayer, APickedFileIsFoundByItsBytes) {
    test::TempFolder folder;
    writeNamed(folder.path(), "fatura\xE9.pdf", "latin");
    writeNamed(folder.path(), "dois\xE9.pdf", "one");
    writeNamed(folder.path(), "dois\xFF.pdf", "two");
    writeNamed(folder.path(), "simples.pdf", "plain");
    const RemovedAtEnd removed{folder.path(), {"fatura\xE9.pdf", "dois\xE9.pdf", "dois\xFF.pdf"}};
    const QString fffd = QString(QChar(QChar::ReplacementCharacter));
    const struct {
        QString picked;
        Picked result;
        QByteArray bytes;
    } cases[] = {
        {folder.file(QStringLiteral("fatura") + fffd + QStringLiteral(".pdf")), Picked::Found, "latin"},
        {folder.file(QStringLiteral("simples.pdf")), Picked::Found, "plain"},
        {folder.file(QStringLiteral("dois") + fffd + QStringLiteral(".pdf")), Picked::Ambiguous, {}},
        {folder.file(QStringLiteral("falta.pdf")), Picked::Missing, {}},
        {folder.file(QStringLiteral("nada/simples.pdf")), Picked::Missing, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.picked.toStdString());
        QByteArray native = "stale";
        ASSERT_EQ(pickedFile(c.picked, native), c.result);
        if (c.result != Picked::Found) {
            EXPECT_TRUE(native.isEmpty());
            continue;
        }
        RegularFile file;
        ASSERT_EQ(file.openNative(native), RegularFile::OpenResult::Opened);
        QByteArray bytes;
        ASSERT_EQ(file.readAll(100, bytes), ReadResult::Read);
        EXPECT_EQ(bytes, c.bytes);
        EXPECT_TRUE(file.lastModified().isValid());
    }
}

// A name that starts with a byte-order mark is valid UTF-8 and a name of its
// own: listed, matched and read as itself, and picked by its bytes, apart
// from a twin without the mark.
TEST(FileLayer, ANameWithALeadingByteOrderMarkIsItsOwn) {
    test::TempFolder folder;
    const QString mark = QString(QChar(0xFEFF));
    writeNamed(folder.path(), "\xEF\xBB\xBFORD1.TXT", "marked");
    writeNamed(folder.path(), "\xEF\xBB\xBFORD2.TXT", "marked twin");
    writeNamed(folder.path(), "ORD2.TXT", "plain twin");
    const RemovedAtEnd removed{folder.path(), {"\xEF\xBB\xBFORD1.TXT", "\xEF\xBB\xBFORD2.TXT"}};
    Folder dir;
    ASSERT_TRUE(dir.open(folder.path()));
    QStringList undecodable{QStringLiteral("stale")};
    EXPECT_EQ(matchingFiles(dir, QStringLiteral("*.TXT"), &undecodable),
              (QStringList{QStringLiteral("ORD2.TXT"), mark + QStringLiteral("ORD1.TXT"),
                           mark + QStringLiteral("ORD2.TXT")}));
    EXPECT_EQ(undecodable, QStringList());
    QByteArray bytes;
    ASSERT_EQ(readFile(dir, mark + QStringLiteral("ORD1.TXT"), 100, bytes), ReadResult::Read);
    EXPECT_EQ(bytes, QByteArray("marked"));

    const struct {
        QString picked;
        QByteArray bytes; // "" for none found
    } cases[] = {
        {mark + QStringLiteral("ORD1.TXT"), "marked"},
        {mark + QStringLiteral("ORD2.TXT"), "marked twin"},
        {QStringLiteral("ORD2.TXT"), "plain twin"},
        // As QFile::decodeName reads it, without its mark.
        {QStringLiteral("ORD1.TXT"), "marked"},
        {mark + QStringLiteral("ORD3.TXT"), {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.picked.toStdString());
        QByteArray native;
        ASSERT_EQ(pickedFile(folder.file(c.picked), native), c.bytes.isEmpty() ? Picked::Missing : Picked::Found);
        if (c.bytes.isEmpty())
            continue;
        RegularFile file;
        ASSERT_EQ(file.openNative(native), RegularFile::OpenResult::Opened);
        ASSERT_EQ(file.readAll(100, bytes), ReadResult::Read);
        EXPECT_EQ(bytes, c.bytes);
    }
}

TEST(FileLayer, DurableWriteNeverReplacesAWaitingFile) {
    test::TempFolder folder;
    const QString path = folder.file(QStringLiteral("NOTA.TXT"));
    ASSERT_TRUE(writeFileDurably(path, "first"));
    QString error;
    EXPECT_FALSE(writeFileDurably(path, "second", &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(folder.read(QStringLiteral("NOTA.TXT")), QByteArray("first"));
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);

    // Once its reader has taken the file, the name is free again.
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(writeFileDurably(path, "second"));
    EXPECT_EQ(folder.read(QStringLiteral("NOTA.TXT")), QByteArray("second"));

    // A link in the file's place is neither followed nor replaced.
    test::TempFolder outside;
    outside.write(QStringLiteral("target"), "untouched");
    ASSERT_TRUE(QFile::link(outside.file(QStringLiteral("target")), folder.file(QStringLiteral("LINK.TXT"))));
    EXPECT_FALSE(writeFileDurably(folder.file(QStringLiteral("LINK.TXT")), "new"));
    EXPECT_EQ(outside.read(QStringLiteral("target")), QByteArray("untouched"));
    EXPECT_TRUE(QFileInfo(folder.file(QStringLiteral("LINK.TXT"))).isSymLink());
}

TEST(FileLayer, DurableWriteFailsCleanlyAtEveryStep) {
    test::TempFolder folder;
    QString error;
    EXPECT_FALSE(writeFileDurably(folder.file(QStringLiteral("missing/NOTA.TXT")), "x", &error));
    EXPECT_FALSE(error.isEmpty());

    // A folder in the file's place: the rename fails, nothing is left behind.
    QDir(folder.path()).mkdir(QStringLiteral("NOTA.TXT"));
    EXPECT_FALSE(writeFileDurably(folder.file(QStringLiteral("NOTA.TXT")), "x"));
    EXPECT_TRUE(everyFile(folder.path()).isEmpty());
    QDir(folder.path()).rmdir(QStringLiteral("NOTA.TXT"));

    // Injected faults: a write that stops after N bytes, a sync or a rename
    // that fails. Nothing is placed and no temporary file stays.
    struct Case {
        const char *what;
        qint64 failAfterBytes;
        bool syncFails;
        bool renameFails;
    } cases[] = {
        {"write fails at once", 0, false, false},
        {"write fails after 3 bytes", 3, false, false},
        {"sync fails", -1, true, false},
        {"rename fails", -1, false, true},
    };
    for (const auto &c : cases) {
        FaultPlan plan;
        plan.failAfterBytes = c.failAfterBytes;
        plan.syncFails = c.syncFails;
        plan.renameFails = c.renameFails;
        ScopedFaults faults(plan);
        error.clear();
        EXPECT_FALSE(writeFileDurably(folder.file(QStringLiteral("NOTA.TXT")), "whole order", &error)) << c.what;
        EXPECT_FALSE(error.isEmpty()) << c.what;
        EXPECT_GE(plan.hits, 1) << c.what;
        EXPECT_TRUE(everyFile(folder.path()).isEmpty()) << c.what;
    }
    // Without faults the same write succeeds.
    EXPECT_TRUE(writeFileDurably(folder.file(QStringLiteral("NOTA.TXT")), "whole order"));
    EXPECT_EQ(folder.read(QStringLiteral("NOTA.TXT")), QByteArray("whole order"));

    // A fault for other paths leaves this one alone; a failing removal says so.
    FaultPlan elsewhere;
    elsewhere.pathContains = QStringLiteral("OUTRO");
    elsewhere.removeFails = true;
    elsewhere.renameFails = true;
    ScopedFaults faults(elsewhere);
    EXPECT_TRUE(writeFileDurably(folder.file(QStringLiteral("MAIS.TXT")), "x"));
    folder.write(QStringLiteral("OUTRO.TXT"), "y");
    Folder dir;
    ASSERT_TRUE(dir.open(folder.path()));
    EXPECT_FALSE(removeIn(dir, QStringLiteral("OUTRO.TXT"), &error));
    EXPECT_TRUE(QFileInfo::exists(folder.file(QStringLiteral("OUTRO.TXT"))));
    EXPECT_TRUE(removeIn(dir, QStringLiteral("MAIS.TXT")));
    EXPECT_TRUE(removeIn(dir, QStringLiteral("never-there")));
}

// Made, moved, read and removed relative to an open folder: never over a
// name that is taken, never through a link at a name, each step told to the
// seam under the file's path.
TEST(FileLayer, FilesInAnOpenFolderNeverGoThroughALink) {
    test::TempFolder folder, outside;
    outside.write(QStringLiteral("precious.txt"), "untouched");
    folder.write(QStringLiteral("ORD1.TXT"), "order");
    folder.write(QStringLiteral(".ORD0.TXT"), "hidden");
    ASSERT_TRUE(QFile::link(outside.file(QStringLiteral("precious.txt")), folder.file(QStringLiteral("ORD2.TXT"))));
    Folder dir;
    ASSERT_TRUE(dir.open(folder.path()));

    struct Told : Faults {
        QStringList steps;
        void wrote(const QString &path, const QByteArray &) override { steps << QStringLiteral("wrote ") + path; }
        void renamed(const QString &from, const QString &to) override {
            steps << QStringLiteral("renamed ") + from + u' ' + to;
        }
        void removed(const QString &path) override { steps << QStringLiteral("removed ") + path; }
    } told;
    ScopedFaults faults(told);

    const QString made = createIn(dir, QStringLiteral(".zpc.t."), QStringLiteral(".zpc"), "bytes");
    ASSERT_FALSE(made.isEmpty());
    EXPECT_EQ(folder.read(made), QByteArray("bytes"));
    EXPECT_EQ(matchingFiles(dir, QStringLiteral("ORD*.TXT")), QStringList{"ORD1.TXT"});
    const struct {
        const char *what;
        QString from, to;
        bool moved;
    } renames[] = {
        {"onto a file", made, QStringLiteral("ORD1.TXT"), false},
        {"onto a link", made, QStringLiteral("ORD2.TXT"), false},
        {"to a free name", made, QStringLiteral("ORD3.TXT"), true},
    };
    for (const auto &r : renames) {
        QString error;
        EXPECT_EQ(renameIn(dir, r.from, r.to, &error), r.moved) << r.what;
        EXPECT_EQ(error.isEmpty(), r.moved) << r.what;
    }
    EXPECT_EQ(folder.read(QStringLiteral("ORD1.TXT")), QByteArray("order"));
    EXPECT_EQ(linkCountIn(dir, QStringLiteral("ORD3.TXT")), 1u);
    EXPECT_EQ(linkCountIn(dir, QStringLiteral("ORD2.TXT")), 0u);
    QByteArray bytes;
    EXPECT_EQ(readFile(dir, QStringLiteral("ORD3.TXT"), 100, bytes), ReadResult::Read);
    EXPECT_EQ(bytes, QByteArray("bytes"));
    EXPECT_EQ(readFile(dir, QStringLiteral("ORD2.TXT"), 100, bytes), ReadResult::Failed);
    EXPECT_FALSE(sameFileIn(dir, QStringLiteral("ORD1.TXT"), QStringLiteral("ORD3.TXT")));
    // A link is removed itself, never what it leads to.
    EXPECT_TRUE(removeIn(dir, QStringLiteral("ORD2.TXT")));
    EXPECT_FALSE(existsIn(dir, QStringLiteral("ORD2.TXT")));
    EXPECT_EQ(outside.read(QStringLiteral("precious.txt")), QByteArray("untouched"));
    EXPECT_EQ(told.steps, QStringList({QStringLiteral("wrote ") + folder.file(made),
                                       QStringLiteral("renamed ") + folder.file(made) + u' ' +
                                           folder.file(QStringLiteral("ORD3.TXT")),
                                       QStringLiteral("removed ") + folder.file(QStringLiteral("ORD2.TXT"))}));
}

TEST(FileLayer, FolderProblemsAreNamed) {
    test::TempFolder folder;
    folder.write(QStringLiteral("file"), "x");
    struct Case {
        const char *what;
        QString directorio;
        bool fine;
    } cases[] = {
        {"blank", QStringLiteral("  "), false},
        {"windows form", QStringLiteral("C:\\Encomendas\\"), false},
        {"backslashes inside", folder.path() + QStringLiteral("\\sub\\"), false},
        {"relative", QStringLiteral("encomendas/"), false},
        {"missing", folder.file(QStringLiteral("missing")) + u'/', false},
        {"a file", folder.file(QStringLiteral("file")) + u'\\', false},
        {"a folder", folder.path() + u'\\', true},
        {"through a link others could replace", folder.file(QStringLiteral("pub/loja")) + u'/', false},
        {"through the user's own link", folder.file(QStringLiteral("casa/loja")) + u'/', true},
    };
    for (const char *holder : {"pub", "casa"}) {
        ASSERT_TRUE(QDir(folder.path()).mkdir(QLatin1String(holder)));
        ASSERT_TRUE(QFile::link(folder.path(), folder.file(QLatin1String(holder) + QStringLiteral("/loja"))));
    }
    ASSERT_EQ(::chmod(QFile::encodeName(folder.file(QStringLiteral("pub"))).constData(), 0777), 0);
    for (const auto &c : cases) {
        bool refused = true;
        EXPECT_EQ(folderProblem(c.directorio, &refused).isEmpty(), c.fine) << c.what;
        EXPECT_EQ(refused, QLatin1String(c.what).startsWith(QLatin1String("through a link"))) << c.what;
    }
}

// A write of a few KiB stays in the save file's buffer until the commit; a
// disk that refuses those last bytes (here a file size limit) must not leave a
// cut file in place of the old one.
TEST(FileLayer, SaveFileCommitSeesAFailedLastWrite) {
    test::TempFolder folder;
    folder.write(QStringLiteral("target"), "old");
    const QString target = folder.file(QStringLiteral("target"));
    struct Case {
        const char *name;
        qsizetype size;
        bool limited;
        bool committed;
    };
    const Case cases[] = {{"fits", 8000, false, true}, {"cut by the disk", 8000, true, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        folder.write(QStringLiteral("target"), "old");
        const QByteArray bytes(c.size, 'x');
        rlimit old{};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        if (c.limited) {
            rlimit small = old;
            small.rlim_cur = 4096;
            ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        }
        SaveFile file(target);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        EXPECT_EQ(file.write(bytes), bytes.size());
        QString error;
        const bool committed = file.commit(&error);
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);
        EXPECT_EQ(committed, c.committed);
        EXPECT_EQ(error.isEmpty(), c.committed);
        QFile check(target);
        ASSERT_TRUE(check.open(QIODevice::ReadOnly));
        EXPECT_EQ(check.readAll(), c.committed ? bytes : QByteArray("old"));
        EXPECT_EQ(everyFile(folder.path()), QStringList{QStringLiteral("target")});
    }
}

TEST(FileLayer, ReadsAtMostTheLimit) {
    test::TempFolder folder;
    folder.write(QStringLiteral("small"), "12345");
    QByteArray bytes;
    EXPECT_EQ(readFile(folder.file(QStringLiteral("small")), 5, bytes), ReadResult::Read);
    EXPECT_EQ(bytes, QByteArray("12345"));
    EXPECT_EQ(readFile(folder.file(QStringLiteral("small")), 4, bytes), ReadResult::TooLarge);
    EXPECT_TRUE(bytes.isEmpty());
    QString error;
    EXPECT_EQ(readFile(folder.file(QStringLiteral("none")), 4, bytes, &error), ReadResult::Failed);
    EXPECT_FALSE(error.isEmpty());
}

TEST(FileLayer, LockFilesConflictInsideOneProcessAndGoWithTheirHolder) {
    test::TempFolder folder;
    const QString path = folder.file(QStringLiteral(".lock"));
    LockFile first, second;
    EXPECT_EQ(second.tryLock(path, false), LockFile::Result::Missing);
    EXPECT_EQ(first.tryLock(path, true), LockFile::Result::Locked);
    EXPECT_EQ(second.tryLock(path, false), LockFile::Result::Busy);
    first.release();
    EXPECT_EQ(second.tryLock(path, false), LockFile::Result::Locked);
    second.release(true);
    EXPECT_FALSE(QFileInfo::exists(path));
}

} // namespace

// A private file is made only where nothing stands, never through a link
// (also a dangling one), mode 0600 whatever the umask.
TEST(FileLayer, PrivateFileIsCreatedExclusivelyAndNeverThroughALink) {
    test::TempFolder folder, outside;
    outside.write(QStringLiteral("precious.txt"), "mine");
    folder.write(QStringLiteral("taken.dat"), "earlier");
    ASSERT_TRUE(QFile::link(outside.file(QStringLiteral("precious.txt")), folder.file(QStringLiteral("link.dat"))));
    ASSERT_TRUE(QFile::link(outside.file(QStringLiteral("none.txt")), folder.file(QStringLiteral("dangling.dat"))));
    const struct {
        const char *name;
        bool created;
    } cases[] = {{"new.dat", true}, {"taken.dat", false}, {"link.dat", false}, {"dangling.dat", false}};
    const mode_t oldMask = ::umask(0);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        PrivateFile file;
        QString error;
        EXPECT_EQ(file.create(folder.file(QString::fromLatin1(c.name)), &error), c.created);
        EXPECT_EQ(error.isEmpty(), c.created);
        if (c.created) {
            EXPECT_TRUE(file.write(QByteArray("abc")));
            EXPECT_TRUE(file.sync());
            EXPECT_EQ(file.size(), 3);
        }
    }
    ::umask(oldMask);
    EXPECT_EQ(QFileInfo(folder.file(QStringLiteral("new.dat"))).permissions() & 0x0777,
              QFile::ReadUser | QFile::WriteUser);
    // Kept when the object goes, unlike a temporary.
    EXPECT_EQ(folder.read(QStringLiteral("new.dat")), QByteArray("abc"));
    EXPECT_EQ(folder.read(QStringLiteral("taken.dat")), QByteArray("earlier"));
    EXPECT_EQ(outside.read(QStringLiteral("precious.txt")), QByteArray("mine"));
    EXPECT_FALSE(QFileInfo::exists(outside.file(QStringLiteral("none.txt"))));
}

// Another user's swap of the temporary, simulated at the moment before the
// rename: our file moved away and a link to the user's file in its place.
class SwapBeforeReplace : public Faults {
public:
    explicit SwapBeforeReplace(QString victim) : m_victim(std::move(victim)) {}
    void beforeReplace(const QString &from, const QString &to) override {
        (void)to;
        QFile::rename(from, from + QStringLiteral(".moved"));
        QFile::link(m_victim, from);
        ++hits;
    }
    int hits = 0;

private:
    QString m_victim;
};

// A temporary beside its target replaces it whole, or leaves it as it was
// and nothing of ours behind, at every step that can fail.
TEST(FileLayer, TemporaryReplacesItsTargetWholeOrNotAtAll) {
    test::TempFolder folder, outside;
    outside.write(QStringLiteral("precious.txt"), "mine");
    const QString target = folder.file(QStringLiteral("livro.xlsx"));
    const QByteArray bytes(300000, 'w');
    struct Case {
        const char *what;
        qint64 failAfterBytes;
        bool syncFails, renameFails, swapped;
    } cases[] = {
        {"write fails part-way", 100000, false, false, false},
        {"sync fails", -1, true, false, false},
        {"rename fails", -1, false, true, false},
        {"temporary swapped for a link", -1, false, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        folder.write(QStringLiteral("livro.xlsx"), "earlier");
        FaultPlan plan;
        plan.pathContains = QStringLiteral(".livro.xlsx.");
        plan.failAfterBytes = c.failAfterBytes;
        plan.syncFails = c.syncFails;
        plan.renameFails = c.renameFails;
        SwapBeforeReplace swap(outside.file(QStringLiteral("precious.txt")));
        std::optional<ScopedFaults> faults;
        if (c.swapped)
            faults.emplace(swap);
        else
            faults.emplace(plan);
        QString error;
        bool ok = false;
        {
            PrivateFile file;
            ASSERT_TRUE(file.createBeside(target, &error)) << error.toStdString();
            EXPECT_TRUE(QFileInfo(file.path()).fileName().startsWith(QStringLiteral(".livro.xlsx.")));
            ok = file.write(bytes, &error) && file.replace(target, &error);
        }
        EXPECT_FALSE(ok);
        EXPECT_FALSE(error.isEmpty());
        EXPECT_GE(plan.hits + swap.hits, 1);
        EXPECT_EQ(folder.read(QStringLiteral("livro.xlsx")), QByteArray("earlier"));
        EXPECT_EQ(outside.read(QStringLiteral("precious.txt")), QByteArray("mine"));
        QStringList left =
            QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        if (c.swapped) {
            // What the other user left is theirs; ours was never written through.
            EXPECT_EQ(left.size(), 3) << left.join(u' ').toStdString();
            for (const QString &name : left)
                if (name != QStringLiteral("livro.xlsx"))
                    QFile::remove(folder.file(name));
        } else {
            EXPECT_EQ(left, QStringList{QStringLiteral("livro.xlsx")});
        }
    }
    // Without faults: the target replaced, with the mode asked for.
    PrivateFile file;
    ASSERT_TRUE(file.createBeside(target));
    ASSERT_TRUE(file.write(bytes));
    ASSERT_TRUE(file.setMode(0640));
    QString error;
    EXPECT_TRUE(file.replace(target, &error)) << error.toStdString();
    EXPECT_FALSE(file.isOpen());
    EXPECT_EQ(folder.read(QStringLiteral("livro.xlsx")), bytes);
    EXPECT_EQ(QFileInfo(target).permissions() & 0x0777, QFile::ReadUser | QFile::WriteUser | QFile::ReadGroup);
    EXPECT_EQ(everyFile(folder.path()), QStringList{QStringLiteral("livro.xlsx")});
}

// A library that opens its output by name writes the save file's own
// temporary through the writer's name, also after another user put a link to
// their file at the temporary's name; the seam's write limit cuts what it wrote.
TEST(FileLayer, WriterNameLeadsToTheSaveFilesOwnTemporary) {
    test::TempFolder folder, outside;
    outside.write(QStringLiteral("precious.txt"), "mine");
    const QString target = folder.file(QStringLiteral("livro.xlsx"));
    const QByteArray bytes(5000, 'w');
    struct Case {
        const char *what;
        bool swapped;
        qint64 failAfterBytes;
        bool committed;
    } cases[] = {
        {"written whole", false, -1, true},
        {"temporary's name swapped for a link", true, -1, false},
        {"cut by the disk", false, 1000, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        folder.write(QStringLiteral("livro.xlsx"), "earlier");
        QString error, moved;
        bool committed = false;
        {
            SaveFile file(target);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            const QString name = file.writerName();
            EXPECT_TRUE(name.startsWith(QStringLiteral("/proc/self/fd/"))) << name.toStdString();
            const QStringList hidden =
                QDir(folder.path())
                    .entryList({QStringLiteral(".livro.xlsx.*")}, QDir::Files | QDir::Hidden | QDir::System);
            ASSERT_EQ(hidden.size(), 1);
            const QString temporary = folder.file(hidden.first());
            if (c.swapped) {
                moved = temporary + QStringLiteral(".levado");
                ASSERT_TRUE(QFile::rename(temporary, moved));
                ASSERT_TRUE(QFile::link(outside.file(QStringLiteral("precious.txt")), temporary));
            }
            {
                // As the library does: opened by name, truncated, written, closed.
                QFile library(name);
                ASSERT_TRUE(library.open(QIODevice::WriteOnly | QIODevice::Truncate));
                ASSERT_EQ(library.write(bytes), bytes.size());
            }
            FaultPlan plan;
            plan.pathContains = QStringLiteral(".livro.xlsx.");
            plan.failAfterBytes = c.failAfterBytes;
            const ScopedFaults faults(plan);
            committed = file.adoptWritten(&error) && file.commit(&error);
            if (c.swapped)
                QFile::remove(temporary);
        }
        EXPECT_EQ(committed, c.committed) << error.toStdString();
        EXPECT_EQ(error.isEmpty(), c.committed);
        EXPECT_EQ(folder.read(QStringLiteral("livro.xlsx")), c.committed ? bytes : QByteArray("earlier"));
        EXPECT_EQ(outside.read(QStringLiteral("precious.txt")), QByteArray("mine"));
        if (c.swapped) {
            // Our file, moved away by the other user, got the bytes.
            QFile ours(moved);
            ASSERT_TRUE(ours.open(QIODevice::ReadOnly));
            EXPECT_EQ(ours.readAll(), bytes);
            QFile::remove(moved);
        }
        EXPECT_EQ(everyFile(folder.path()), QStringList{QStringLiteral("livro.xlsx")});
    }
}

// The whole file comes back through the descriptor opened, even once another
// file has taken its name.
TEST(FileLayer, ReadAllReadsThroughTheDescriptor) {
    test::TempFolder folder;
    QByteArray bytes;
    for (int i = 0; i < 300 * 1024 + 3; ++i)
        bytes += char(i * 7 % 253);
    struct Case {
        const char *what;
        QByteArray bytes;
    } cases[] = {{"empty", QByteArray()}, {"one byte", "x"}, {"several reads", bytes}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        folder.write(QStringLiteral("log.dat"), c.bytes);
        PrivateFile file;
        ASSERT_TRUE(file.openForReading(folder.file(QStringLiteral("log.dat"))));
        folder.write(QStringLiteral("outro.dat"), "substituto");
        Folder dir;
        ASSERT_TRUE(dir.open(folder.path()));
        ASSERT_TRUE(renameIn(dir, QStringLiteral("log.dat"), QStringLiteral("velho.dat")));
        ASSERT_TRUE(renameIn(dir, QStringLiteral("outro.dat"), QStringLiteral("log.dat")));
        QByteArray read = "stale";
        ASSERT_TRUE(file.readAll(read));
        EXPECT_EQ(read, c.bytes);
        QFile::remove(folder.file(QStringLiteral("log.dat")));
        QFile::remove(folder.file(QStringLiteral("velho.dat")));
    }
    PrivateFile closed;
    QByteArray read = "stale";
    QString error;
    EXPECT_FALSE(closed.readAll(read, &error));
    EXPECT_TRUE(read.isEmpty());
    EXPECT_FALSE(error.isEmpty());
    // Opening to read never goes through a link.
    folder.write(QStringLiteral("fonte.dat"), "ours");
    ASSERT_TRUE(QFile::link(folder.file(QStringLiteral("fonte.dat")), folder.file(QStringLiteral("elo.dat"))));
    PrivateFile linked;
    EXPECT_FALSE(linked.openForReading(folder.file(QStringLiteral("elo.dat"))));
}

// A private folder is 0700, named with its prefix, a new one at each call.
TEST(FileLayer, PrivateFolderIsTheUsersAlone) {
    test::TempFolder parent;
    QString error;
    const QString folder = makePrivateFolder(parent.path(), QStringLiteral("trabalho-"), &error);
    ASSERT_FALSE(folder.isEmpty()) << error.toStdString();
    EXPECT_TRUE(QFileInfo(folder).fileName().startsWith(QStringLiteral("trabalho-")));
    EXPECT_EQ(QFileInfo(folder).permissions() & 0x0777, QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
    EXPECT_NE(makePrivateFolder(parent.path(), QStringLiteral("trabalho-")), folder);
    EXPECT_TRUE(makePrivateFolder(parent.file(QStringLiteral("falta")), QStringLiteral("x-"), &error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
}

namespace {

// Runs read on a thread of its own. A read that still waits after a long
// while is waiting for a FIFO's writer: the test opens the write end so the
// read ends, and says so.
bool returnedWithoutAWriter(const QString &fifo, const std::function<void()> &read) {
    std::promise<void> done;
    std::future<void> finished = done.get_future();
    std::thread reader([&] {
        read();
        done.set_value();
    });
    const bool returned = finished.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    if (!returned) {
        const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_CLOEXEC);
        if (fd >= 0)
            ::close(fd);
    }
    reader.join();
    return returned;
}

} // namespace

// A FIFO, a folder or a device at a private file's name is refused at once:
// opening it never waits for another program.
TEST(FileLayer, PrivateFileRefusesWhatIsNotARegularFileWithoutWaiting) {
    test::TempFolder folder;
    const QString fifo = folder.file(QStringLiteral("log.dat"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("pasta.dat")));
    const struct {
        const char *what;
        QString path;
    } cases[] = {
        {"a FIFO", fifo},
        {"a folder", folder.file(QStringLiteral("pasta.dat"))},
        {"a device", QStringLiteral("/dev/null")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        PrivateFile file;
        bool opened = true;
        QString error;
        EXPECT_TRUE(returnedWithoutAWriter(fifo, [&] { opened = file.openForReading(c.path, &error); }));
        EXPECT_FALSE(opened);
        EXPECT_FALSE(error.isEmpty());
        EXPECT_FALSE(file.isOpen());
    }
    // A regular file of ours still reads.
    folder.write(QStringLiteral("bom.dat"), "registo");
    PrivateFile file;
    ASSERT_TRUE(file.openForReading(folder.file(QStringLiteral("bom.dat"))));
    QByteArray bytes;
    ASSERT_TRUE(file.readAll(bytes));
    EXPECT_EQ(bytes, QByteArray("registo"));
}

// readFile reads a regular file (through a link too) and refuses at once what
// is not one: a FIFO is not waited on, a device is not read.
TEST(FileLayer, ReadFileRefusesWhatIsNotARegularFileWithoutWaiting) {
    test::TempFolder folder;
    const QString fifo = folder.file(QStringLiteral("fila.txt"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("pasta.txt")));
    folder.write(QStringLiteral("nota.txt"), "encomenda");
    ASSERT_TRUE(QFile::link(folder.file(QStringLiteral("nota.txt")), folder.file(QStringLiteral("elo.txt"))));
    const struct {
        const char *what;
        QString path;
        RegularFile::OpenResult opened;
        ReadResult read;
        QByteArray bytes;
    } cases[] = {
        {"a regular file", folder.file(QStringLiteral("nota.txt")), RegularFile::OpenResult::Opened, ReadResult::Read,
         "encomenda"},
        {"a link to a regular file", folder.file(QStringLiteral("elo.txt")), RegularFile::OpenResult::Opened,
         ReadResult::Read, "encomenda"},
        {"a FIFO", fifo, RegularFile::OpenResult::NotRegular, ReadResult::Failed, {}},
        {"a folder",
         folder.file(QStringLiteral("pasta.txt")),
         RegularFile::OpenResult::NotRegular,
         ReadResult::Failed,
         {}},
        {"an empty device", QStringLiteral("/dev/null"), RegularFile::OpenResult::NotRegular, ReadResult::Failed, {}},
        {"an endless device", QStringLiteral("/dev/zero"), RegularFile::OpenResult::NotRegular, ReadResult::Failed, {}},
        {"a missing file",
         folder.file(QStringLiteral("nenhum.txt")),
         RegularFile::OpenResult::Failed,
         ReadResult::Failed,
         {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray bytes("antes");
        QString error;
        ReadResult read = ReadResult::Read;
        EXPECT_TRUE(returnedWithoutAWriter(fifo, [&] { read = readFile(c.path, 64, bytes, &error); }));
        EXPECT_EQ(read, c.read);
        EXPECT_EQ(bytes, c.bytes);
        EXPECT_EQ(error.isEmpty(), c.read == ReadResult::Read) << error.toStdString();

        RegularFile file;
        RegularFile::OpenResult opened = RegularFile::OpenResult::Opened;
        EXPECT_TRUE(returnedWithoutAWriter(fifo, [&] { opened = file.open(c.path); }));
        EXPECT_EQ(opened, c.opened);
        EXPECT_EQ(file.isOpen(), c.opened == RegularFile::OpenResult::Opened);
    }
    // Both names of one file give one identity and its size.
    RegularFile file, link;
    ASSERT_EQ(file.open(folder.file(QStringLiteral("nota.txt"))), RegularFile::OpenResult::Opened);
    ASSERT_EQ(link.open(folder.file(QStringLiteral("elo.txt"))), RegularFile::OpenResult::Opened);
    EXPECT_EQ(file.identity(), link.identity());
    EXPECT_EQ(file.size(), 9);
}

// A save file gives the mode of the user's own file it replaces to its
// successor, without set-user-ID, set-group-ID or sticky; a new file, or one
// replacing another user's, gets the mode the umask leaves, as any program's
// new file gets. Another user's file is given away when running as root, else
// taken as another's through the seam.
TEST(FileLayer, SaveFileKeepsTheModeOfTheFileItReplaces) {
    struct OthersFiles : Faults {
        bool ownedByAnother(const QString &path) override {
            (void)path;
            return true;
        }
    } othersFiles;
    test::TempFolder folder;
    const QString target = folder.file(QStringLiteral("nota.pdf"));
    const struct {
        const char *what;
        int earlierMode; // -1: no earlier file
        bool another;    // the earlier file is another user's
        mode_t umask;
        unsigned expected;
    } cases[] = {
        {"replaces a 0640 file", 0640, false, 022, 0640},
        {"replaces a 0604 file", 0604, false, 077, 0604},
        {"replaces a set-user-ID file", 04755, false, 022, 0755},
        {"replaces a 07777 file", 07777, false, 022, 0777},
        {"replaces another user's set-user-ID file", 04755, true, 022, 0644},
        {"replaces another user's 0666 file", 0666, true, 077, 0600},
        {"replaces another user's 06777 file", 06777, true, 022, 0644},
        {"new file, umask 022", -1, false, 022, 0644},
        {"new file, umask 077", -1, false, 077, 0600},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(target);
        const QByteArray native = QFile::encodeName(target);
        if (c.earlierMode >= 0) {
            folder.write(QStringLiteral("nota.pdf"), "antigo");
            if (c.another && ::geteuid() == 0) {
                ASSERT_EQ(::chown(native.constData(), 65534, 65534), 0);
            }
            ASSERT_EQ(::chmod(native.constData(), mode_t(c.earlierMode)), 0);
        }
        std::optional<ScopedFaults> seam;
        if (c.another && ::geteuid() != 0)
            seam.emplace(othersFiles);
        const mode_t previous = ::umask(c.umask);
        SaveFile file(target);
        const bool saved = file.open(QIODevice::WriteOnly) && file.write("novo") == 4 && file.commit();
        ::umask(previous);
        seam.reset();
        ASSERT_TRUE(saved) << file.errorString().toStdString();
        struct stat st {};
        ASSERT_EQ(::stat(native.constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.expected);
        EXPECT_EQ(st.st_uid, ::geteuid());
        EXPECT_EQ(folder.read(QStringLiteral("nota.pdf")), QByteArray("novo"));
        EXPECT_EQ(everyFile(folder.path()), QStringList{QStringLiteral("nota.pdf")});
    }
}

namespace {

using zp::test::AsUser;

constexpr uid_t kUser = 47110, kColleague = 47111;
constexpr gid_t kOwnGroup = 47120, kTeam = 47121, kNotTheirs = 47122;

struct AclEntry {
    quint16 tag, perm;
    quint32 id;
};
enum : quint16 { UserObj = 0x01, NamedUser = 0x02, GroupObj = 0x04, Mask = 0x10, Other = 0x20 };
constexpr quint32 kNoId = 0xFFFFFFFF;

// An access list as the kernel keeps it in system.posix_acl_access.
QByteArray aclBytes(const std::vector<AclEntry> &entries) {
    QByteArray bytes;
    auto put = [&bytes](quint32 value, int size) {
        for (int i = 0; i < size; ++i)
            bytes += char((value >> (8 * i)) & 0xFF);
    };
    put(2, 4);
    for (const AclEntry &e : entries) {
        put(e.tag, 2);
        put(e.perm, 2);
        put(e.id, 4);
    }
    return bytes;
}

// The list of path, or "" when it has none.
QByteArray aclOf(const QString &path, const char *which = "system.posix_acl_access") {
    QByteArray bytes(1024, Qt::Uninitialized);
    const ssize_t n = ::getxattr(QFile::encodeName(path).constData(), which, bytes.data(), std::size_t(bytes.size()));
    return n < 0 ? QByteArray() : bytes.left(n);
}

bool saveAs(const QString &target, mode_t umask, QString *error) {
    const mode_t previous = ::umask(umask);
    SaveFile file(target);
    const bool saved = file.open(QIODevice::WriteOnly) && file.write("novo") == 4 && file.commit();
    ::umask(previous);
    *error = file.errorString();
    return saved;
}

} // namespace

// Saved again by its owner, a file keeps the group its mode was for where
// the owner belongs to it; where they do not, the group and others get no
// more than the umask gives a new file, and the group no more than the file
// gave others.
TEST(FileLayer, SaveFileKeepsTheGroupOfTheFileItReplaces) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "playing a user with groups of their own needs root";
    test::TempFolder folder;
    ASSERT_EQ(::chown(QFile::encodeName(folder.path()).constData(), kUser, kOwnGroup), 0);
    const QString target = folder.file(QStringLiteral("contas.ods"));
    const QByteArray native = QFile::encodeName(target);
    const struct {
        const char *what;
        gid_t group;
        mode_t mode, umask;
        gid_t expectedGroup;
        unsigned expectedMode;
    } cases[] = {
        {"0640 in another group of theirs", kTeam, 0640, 022, kTeam, 0640},
        {"0660 in another group of theirs, umask 077", kTeam, 0660, 077, kTeam, 0660},
        {"0640 in their own group", kOwnGroup, 0640, 022, kOwnGroup, 0640},
        {"0664 in a group not theirs", kNotTheirs, 0664, 022, kOwnGroup, 0644},
        {"0660 in a group not theirs, umask 077", kNotTheirs, 0660, 077, kOwnGroup, 0600},
        {"0606 in a group not theirs, umask 027", kNotTheirs, 0606, 027, kOwnGroup, 0600},
        // The new group's members were others to the file, which gave others nothing.
        {"0640 in a group not theirs", kNotTheirs, 0640, 022, kOwnGroup, 0600},
        {"0660 in a group not theirs, umask 002", kNotTheirs, 0660, 002, kOwnGroup, 0600},
        {"0664 in a group not theirs, umask 002", kNotTheirs, 0664, 002, kOwnGroup, 0644},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(target);
        folder.write(QStringLiteral("contas.ods"), "antigo");
        ASSERT_EQ(::chown(native.constData(), kUser, c.group), 0);
        ASSERT_EQ(::chmod(native.constData(), c.mode), 0);
        QString error;
        {
            AsUser user(kUser, {kOwnGroup, kTeam});
            ASSERT_TRUE(user.playing());
            EXPECT_TRUE(saveAs(target, c.umask, &error)) << error.toStdString();
        }
        struct stat st {};
        ASSERT_EQ(::stat(native.constData(), &st), 0);
        EXPECT_EQ(st.st_gid, c.expectedGroup);
        EXPECT_EQ(st.st_mode & 07777, c.expectedMode);
        EXPECT_EQ(st.st_uid, kUser);
        EXPECT_EQ(folder.read(QStringLiteral("contas.ods")), QByteArray("novo"));
        EXPECT_EQ(everyFile(folder.path()), QStringList{QStringLiteral("contas.ods")});
    }
}

// Saved again by its owner, a file keeps its access list: a report shared
// with one colleague stays theirs alone, in a set-group-ID team folder too.
// Where the group cannot be given, the list goes and the owning group gets no
// more than the list gave it nor than it gave others; a list the folder would give a new file is not
// put on a file that had none.
TEST(FileLayer, SaveFileKeepsTheAccessListOfTheFileItReplaces) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "playing a user with groups of their own needs root";
    test::TempFolder folder;
    const QByteArray top = QFile::encodeName(folder.path());
    ASSERT_EQ(::chown(top.constData(), kUser, kTeam), 0);
    ASSERT_EQ(::chmod(top.constData(), 02770), 0);
    const QByteArray shared = aclBytes(
        {{UserObj, 6, kNoId}, {NamedUser, 6, kColleague}, {GroupObj, 0, kNoId}, {Mask, 6, kNoId}, {Other, 0, kNoId}});
    const QByteArray groupReads = aclBytes(
        {{UserObj, 6, kNoId}, {NamedUser, 6, kColleague}, {GroupObj, 4, kNoId}, {Mask, 6, kNoId}, {Other, 0, kNoId}});
    const QByteArray othersRead = aclBytes(
        {{UserObj, 6, kNoId}, {NamedUser, 6, kColleague}, {GroupObj, 4, kNoId}, {Mask, 6, kNoId}, {Other, 4, kNoId}});
    const QByteArray folderDefault = aclBytes(
        {{UserObj, 7, kNoId}, {NamedUser, 6, kColleague}, {GroupObj, 0, kNoId}, {Mask, 7, kNoId}, {Other, 0, kNoId}});
    const QString probe = folder.file(QStringLiteral("probe"));
    folder.write(QStringLiteral("probe"), "x");
    if (::setxattr(QFile::encodeName(probe).constData(), "system.posix_acl_access", shared.constData(),
                   std::size_t(shared.size()), 0) != 0 &&
        errno == ENOTSUP)
        GTEST_SKIP() << "the file system of " << folder.path().toStdString() << " keeps no access lists";
    QFile::remove(probe);
    const QString target = folder.file(QStringLiteral("relatorio.pdf"));
    const QByteArray native = QFile::encodeName(target);
    const struct {
        const char *what;
        gid_t group;
        QByteArray list;
        bool folderList; // the folder gives new files a list of its own
        mode_t mode;
        QByteArray expectedList;
        gid_t expectedGroup;
        unsigned expectedMode;
    } cases[] = {
        {"shared with one colleague", kTeam, shared, false, 0, shared, kTeam, 0660},
        {"shared with one colleague, the folder's list aside", kTeam, shared, true, 0, shared, kTeam, 0660},
        {"in a group not theirs", kNotTheirs, shared, false, 0, {}, kTeam, 0600},
        {"in a group not theirs, the group reading", kNotTheirs, groupReads, false, 0, {}, kTeam, 0600},
        {"in a group not theirs, the group and others reading", kNotTheirs, othersRead, false, 0, {}, kTeam, 0644},
        {"no list, the folder's list aside", kTeam, {}, true, 0600, {}, kTeam, 0600},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(target);
        ::removexattr(top.constData(), "system.posix_acl_default");
        folder.write(QStringLiteral("relatorio.pdf"), "antigo");
        ASSERT_EQ(::chown(native.constData(), kUser, c.group), 0);
        if (c.list.isEmpty()) {
            ASSERT_EQ(::chmod(native.constData(), c.mode), 0);
        } else {
            ASSERT_EQ(::setxattr(native.constData(), "system.posix_acl_access", c.list.constData(),
                                 std::size_t(c.list.size()), 0),
                      0);
        }
        if (c.folderList) {
            ASSERT_EQ(::setxattr(top.constData(), "system.posix_acl_default", folderDefault.constData(),
                                 std::size_t(folderDefault.size()), 0),
                      0);
        }
        QString error;
        {
            AsUser user(kUser, {kOwnGroup, kTeam});
            ASSERT_TRUE(user.playing());
            EXPECT_TRUE(saveAs(target, 022, &error)) << error.toStdString();
        }
        struct stat st {};
        ASSERT_EQ(::stat(native.constData(), &st), 0);
        EXPECT_EQ(aclOf(target).toHex().toStdString(), c.expectedList.toHex().toStdString());
        EXPECT_EQ(st.st_gid, c.expectedGroup);
        EXPECT_EQ(st.st_mode & 07777, c.expectedMode);
        EXPECT_EQ(folder.read(QStringLiteral("relatorio.pdf")), QByteArray("novo"));
    }
}

// A new file gets what any program's file made with 0666 gets in its folder:
// the folder's default access list where it has one (the umask ignored),
// else 0666 less the umask. So a team folder keeps a file from users outside
// the team, and the reader a client folder's list names reads every order
// file, whichever writer made it.
TEST(FileLayer, ANewFileGetsWhatItsFolderGivesIt) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "playing a user and a reader needs root";
    test::TempFolder folder;
    const QByteArray top = QFile::encodeName(folder.path());
    ASSERT_EQ(::chown(top.constData(), kUser, kOwnGroup), 0);
    ASSERT_EQ(::chmod(top.constData(), 0755), 0);
    const QByteArray team = aclBytes({{UserObj, 6, kNoId}, {GroupObj, 6, kNoId}, {Other, 0, kNoId}});
    const QByteArray client = aclBytes(
        {{UserObj, 6, kNoId}, {NamedUser, 6, kColleague}, {GroupObj, 0, kNoId}, {Mask, 6, kNoId}, {Other, 0, kNoId}});
    if (::setxattr(top.constData(), "system.posix_acl_default", team.constData(), std::size_t(team.size()), 0) != 0 &&
        errno == ENOTSUP)
        GTEST_SKIP() << "the file system of " << folder.path().toStdString() << " keeps no access lists";
    // Each writer makes NOTA.TXT; another user's file is there first for one.
    const struct {
        const char *what;
        std::function<bool(const QString &path, mode_t umask, QString *error)> write;
        bool another;
    } writers[] = {
        {"a save file", saveAs, false},
        {"a save file over another user's file", saveAs, true},
        {"a durable write",
         [](const QString &path, mode_t umask, QString *error) {
             const mode_t previous = ::umask(umask);
             const bool written = writeFileDurably(path, "novo", error);
             ::umask(previous);
             return written;
         },
         false},
        {"an order file of the controller",
         [](const QString &path, mode_t umask, QString *error) {
             const mode_t previous = ::umask(umask);
             Folder dir;
             const QString made = dir.open(QFileInfo(path).absolutePath(), error)
                                      ? createIn(dir, QStringLiteral(".zp"), QStringLiteral(".tmp"), "novo", error)
                                      : QString();
             ::umask(previous);
             return !made.isEmpty() && renameIn(dir, made, QFileInfo(path).fileName(), error);
         },
         false},
    };
    const struct {
        const char *what;
        QByteArray folderList; // "" for none
        mode_t umask;
        unsigned expectedMode;
        bool readerReads; // a user outside the file's group and the folder's owner
    } folders[] = {
        {"no default list, umask 022", {}, 022, 0644, true},
        {"no default list, umask 077", {}, 077, 0600, false},
        {"a team's default list, umask 022", team, 022, 0660, false},
        {"a default list naming the reader, umask 077", client, 077, 0660, true},
    };
    const QString target = folder.file(QStringLiteral("NOTA.TXT"));
    const QByteArray native = QFile::encodeName(target);
    const QByteArray shellNative = QFile::encodeName(folder.file(QStringLiteral("shell.txt")));
    for (const auto &f : folders) {
        if (f.folderList.isEmpty())
            ::removexattr(top.constData(), "system.posix_acl_default");
        else
            ASSERT_EQ(::setxattr(top.constData(), "system.posix_acl_default", f.folderList.constData(),
                                 std::size_t(f.folderList.size()), 0),
                      0);
        // What a shell's redirection gives, same user, same umask, same folder.
        ::unlink(shellNative.constData());
        {
            AsUser user(kUser, {kOwnGroup});
            ASSERT_TRUE(user.playing());
            const mode_t previous = ::umask(f.umask);
            const int fd = ::open(shellNative.constData(), O_WRONLY | O_CREAT | O_EXCL, 0666);
            ::umask(previous);
            ASSERT_GE(fd, 0);
            ::close(fd);
        }
        struct stat shell {};
        ASSERT_EQ(::stat(shellNative.constData(), &shell), 0);
        EXPECT_EQ(shell.st_mode & 07777, f.expectedMode) << f.what << ": the shell's file";
        const QByteArray shellList = aclOf(QFile::decodeName(shellNative));
        for (const auto &w : writers) {
            SCOPED_TRACE(std::string(f.what) + ", " + w.what);
            ::unlink(native.constData());
            if (w.another) {
                folder.write(QStringLiteral("NOTA.TXT"), "antigo");
                ASSERT_EQ(::chown(native.constData(), kColleague, kNotTheirs), 0);
                ASSERT_EQ(::chmod(native.constData(), 0644), 0);
            }
            QString error;
            {
                AsUser user(kUser, {kOwnGroup});
                ASSERT_TRUE(user.playing());
                EXPECT_TRUE(w.write(target, f.umask, &error)) << error.toStdString();
            }
            struct stat st {};
            ASSERT_EQ(::stat(native.constData(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, f.expectedMode);
            EXPECT_EQ(st.st_uid, kUser);
            EXPECT_EQ(aclOf(target).toHex().toStdString(), shellList.toHex().toStdString());
            {
                AsUser reader(kColleague, {kNotTheirs});
                ASSERT_TRUE(reader.playing());
                const int fd = ::open(native.constData(), O_RDONLY);
                EXPECT_EQ(fd >= 0, f.readerReads);
                if (fd >= 0)
                    ::close(fd);
            }
            EXPECT_EQ(folder.read(QStringLiteral("NOTA.TXT")), QByteArray("novo"));
            EXPECT_EQ(everyFile(folder.path()), (QStringList{QStringLiteral("NOTA.TXT"), QStringLiteral("shell.txt")}));
        }
    }
}

// Without /proc the umask is still the one a new file gets, never a wider
// guess; the mask itself is left as it was.
TEST(FileLayer, DefaultFileModeReadsTheUmaskWithoutProc) {
    FaultPlan noProc;
    noProc.pathContains = QStringLiteral("/proc/self/status");
    noProc.readFails = true;
    test::TempFolder folder;
    const QString target = folder.file(QStringLiteral("novo.xml"));
    for (const auto &[mask, expected] : {std::pair<mode_t, unsigned>{077, 0600}, {027, 0640}, {022, 0644}}) {
        SCOPED_TRACE(mask);
        const mode_t previous = ::umask(mask);
        EXPECT_EQ(defaultFileMode(), expected);
        unsigned without = 0;
        {
            const ScopedFaults faults(noProc);
            without = defaultFileMode();
            QFile::remove(target);
            SaveFile file(target);
            EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write("x") == 1 && file.commit());
        }
        const mode_t after = ::umask(previous);
        EXPECT_EQ(without, expected);
        EXPECT_GT(noProc.hits, 0);
        EXPECT_EQ(after, mask);
        EXPECT_EQ(QFileInfo(target).permissions() & 0x0777,
                  QFile::Permissions(((expected >> 6) & 7) << 8 | ((expected >> 3) & 7) << 4 | (expected & 7)));
    }
}

namespace {

QStringList g_logged;
void keepLogged(QtMsgType, const QMessageLogContext &context, const QString &text) {
    if (QLatin1String(context.category) == QLatin1String("zp.files"))
        g_logged << text;
}

} // namespace

// A drop box, a folder the user may write but not read: it cannot be opened
// to be synced, so each file is synced before its rename and the write is
// done; the log says once that the folder was not synced. As root, for whom
// the mode does not hold, the folder is taken as unreadable through the seam.
TEST(FileLayer, SaveFileIntoAFolderThatCannotBeReadIsDone) {
    struct Unreadable : Faults {
        bool folderUnreadable(const QString &path) override { return path.endsWith(QLatin1String("/caixa")); }
        void syncedFolder(const QString &path) override { synced << path; }
        QStringList synced;
    } unreadable;
    test::TempFolder top;
    const QString box = top.file(QStringLiteral("caixa"));
    ASSERT_TRUE(QDir().mkdir(box));
    ASSERT_EQ(::chmod(QFile::encodeName(box).constData(), 0333), 0);
    std::optional<ScopedFaults> seam;
    if (::geteuid() == 0)
        seam.emplace(unreadable);
    g_logged.clear();
    const QtMessageHandler previous = qInstallMessageHandler(keepLogged);
    QStringList errors;
    for (const char *name : {"a.txt", "b.txt", "a.txt"}) {
        SaveFile file(box + u'/' + QLatin1String(name));
        if (!(file.open(QIODevice::WriteOnly) && file.write(name) == 5 && file.commit()))
            errors << file.errorString();
    }
    qInstallMessageHandler(previous);
    const bool seamUsed = seam.has_value();
    seam.reset();
    ::chmod(QFile::encodeName(box).constData(), 0700);
    EXPECT_EQ(errors, QStringList());
    if (seamUsed) {
        EXPECT_EQ(unreadable.synced.count(box), 3) << unreadable.synced.join(u' ').toStdString();
    }
    EXPECT_EQ(everyFile(box), (QStringList{QStringLiteral("a.txt"), QStringLiteral("b.txt")}));
    QFile a(box + QStringLiteral("/a.txt"));
    ASSERT_TRUE(a.open(QIODevice::ReadOnly));
    EXPECT_EQ(a.readAll(), QByteArray("a.txt"));
    ASSERT_EQ(g_logged.size(), 1) << g_logged.join(u'\n').toStdString();
    // The folder above it can be read and is on the same file system: the
    // renames are made to last through it.
    EXPECT_TRUE(g_logged[0].contains(box) && g_logged[0].contains(QLatin1String("its file system is synced")))
        << g_logged[0].toStdString();
}

// The files written in a folder are synced before they are renamed: through
// its file system at once where the folder can be read, each on its own
// descriptor in a drop box (no descriptor of the folder can be synced),
// where a file that is not there fails the sync. As root the drop box is taken as
// unreadable through the seam.
TEST(FileLayer, FilesWrittenInADropBoxAreSyncedEachOnItsOwn) {
    struct Recording : Faults {
        bool folderUnreadable(const QString &path) override { return path.endsWith(QLatin1String("/caixa")); }
        void syncedFile(const QString &path) override { files << path; }
        void syncedData(const QString &folder) override { data << folder; }
        QStringList files, data;
    };
    const struct {
        const char *what;
        const char *name;
        bool dropBox;
    } cases[] = {{"a folder that can be read", "pasta", false}, {"a drop box", "caixa", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        test::TempFolder top;
        const QString path = top.file(QLatin1String(c.name));
        ASSERT_TRUE(QDir().mkdir(path));
        if (c.dropBox && ::geteuid() != 0) {
            ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0333), 0);
        }
        Recording seam;
        QStringList names;
        QString error, missing;
        bool synced = false, missingSynced = true, readable = true;
        {
            ScopedFaults installed(seam);
            Folder dir;
            ASSERT_TRUE(dir.open(path, &error)) << error.toStdString();
            readable = dir.readable();
            for (const char *bytes : {"um", "dois"})
                names << createIn(dir, QStringLiteral(".zpc.t."), QStringLiteral(".zpc"), bytes, &error);
            synced = syncDataIn(dir, names, &error);
            if (c.dropBox)
                missingSynced = syncDataIn(dir, {QStringLiteral(".zpc.t.nada.zpc")}, &missing);
        }
        ::chmod(QFile::encodeName(path).constData(), 0700);
        EXPECT_EQ(readable, !c.dropBox);
        EXPECT_TRUE(synced) << error.toStdString();
        ASSERT_EQ(names.size(), 2);
        EXPECT_EQ(top.read(QLatin1String(c.name) + u'/' + names[0]), QByteArray("um"));
        EXPECT_EQ(top.read(QLatin1String(c.name) + u'/' + names[1]), QByteArray("dois"));
        if (c.dropBox) {
            EXPECT_EQ(seam.files, (QStringList{path + u'/' + names[0], path + u'/' + names[1]}));
            EXPECT_TRUE(seam.data.isEmpty()) << seam.data.join(u' ').toStdString();
            EXPECT_FALSE(missingSynced);
            EXPECT_FALSE(missing.isEmpty());
        } else {
            EXPECT_TRUE(seam.files.isEmpty()) << seam.files.join(u' ').toStdString();
            EXPECT_EQ(seam.data, QStringList{path});
        }
    }
}
