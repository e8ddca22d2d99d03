// The file layer: containment, wildcard search, durable writing through the
// fault seam, bounded reading and advisory locks.

#include "platform/fs/files.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>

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

TEST(FileLayer, FirstMatchingRegularFileInNameOrder) {
    test::TempFolder folder;
    folder.write(QStringLiteral("ord3.txt"), "3");
    folder.write(QStringLiteral("ORD2.TXT"), "2");
    folder.write(QStringLiteral(".ORD0.TXT"), "hidden");
    folder.write(QStringLiteral("OTHER.TXT"), "x");
    QDir(folder.path()).mkdir(QStringLiteral("ORD1.TXT"));
    QFile::link(folder.file(QStringLiteral("OTHER.TXT")), folder.file(QStringLiteral("ORD0.TXT")));

    const QString dir = folder.path() + u'\\';
    EXPECT_EQ(firstMatchingFile(dir, QStringLiteral("ORD*.TXT")), QStringLiteral("ORD2.TXT"));
    EXPECT_EQ(firstMatchingFile(dir, QStringLiteral("none*.TXT")), QString());
    EXPECT_EQ(firstMatchingFile(dir, QStringLiteral("../*.TXT")), QString());
    QFile::remove(folder.file(QStringLiteral("ORD2.TXT")));
    EXPECT_EQ(firstMatchingFile(dir, QStringLiteral("ORD*.TXT")), QStringLiteral("ord3.txt"));
    EXPECT_EQ(firstMatchingFile(folder.path() + QStringLiteral("/missing/"), QStringLiteral("*.*")), QString());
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
    EXPECT_FALSE(removeFile(folder.file(QStringLiteral("OUTRO.TXT")), &error));
    EXPECT_TRUE(QFileInfo::exists(folder.file(QStringLiteral("OUTRO.TXT"))));
    EXPECT_TRUE(removeFile(folder.file(QStringLiteral("MAIS.TXT"))));
    EXPECT_TRUE(removeFile(folder.file(QStringLiteral("never-there"))));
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
    };
    for (const auto &c : cases)
        EXPECT_EQ(folderProblem(c.directorio).isEmpty(), c.fine) << c.what;
}

// A write of a few KiB stays in QSaveFile's buffer until the commit; a disk
// that refuses those last bytes (here a file size limit) must not leave a cut
// file in place of the old one.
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
        QSaveFile file(target);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        EXPECT_EQ(file.write(bytes), bytes.size());
        QString error;
        const bool committed = commitSaveFile(file, &error);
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
