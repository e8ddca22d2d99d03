// System, display and printer queries.

#include "common/text/strings.h"
#include "common/ui/systemqueries.h"

#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <linux/magic.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>

using namespace zp;

TEST(DataSystem, PaperSizeCodes) {
    // B5 has no code of its own and shares 256 with Custom, the key that FillListaPrinterPaperSize
    // lists as Definido.
    const std::pair<QPageSize::PageSizeId, short> cases[] = {
        {QPageSize::A4, 9},  {QPageSize::Letter, 1},         {QPageSize::Tabloid, 3},
        {QPageSize::A5, 11}, {QPageSize::FanFoldGerman, 40}, {QPageSize::Legal, 5},
        {QPageSize::A3, 8},  {QPageSize::B5, 256},           {QPageSize::Custom, 256},
    };
    for (const auto &[id, code] : cases)
        EXPECT_EQ(Tessun::detail::paperSizeCode(id), code) << QPageSize::name(id).toStdString();
}

TEST(DataSystem, AnUnknownPrinterGivesFalseAndZero) {
    // Starts at 77 so the test shows that the failing call still writes 0.
    short paper = 77;
    EXPECT_FALSE(Tessun::GetPrinterSettings(QStringLiteral("Impressora Que Nao Existe"), 0, paper));
    EXPECT_EQ(paper, 0);
}

TEST(DataSystem, ThePaperListReadsAsSixEntries) {
    // The list holds key and label pairs split by semicolons; eselChave gives the label filed
    // under a key.
    const QString list = Tessun::FillListaPrinterPaperSize();
    EXPECT_EQ(list.count(u';'), 6);
    EXPECT_EQ(Tessun::eselChave(QStringLiteral("256"), list), QStringLiteral("Definido"));
    EXPECT_EQ(Tessun::eselChave(QStringLiteral("9"), list), QStringLiteral("A4 210x297mm"));
    EXPECT_EQ(Tessun::eselChave(QStringLiteral("40"), list), QStringLiteral("Letter 8.5x12"));
}

TEST(DataSystem, FreeSpaceUnits) {
    // With 5,120,000 bytes, unit 0 gives the bytes unchanged, unit 1 gives 5000, which is
    // 5,120,000 / 1024, and unit 2 gives 5; unit 3 and a negative unit give 0.
    const struct {
        int unit;
        double expected;
    } cases[] = {{0, 5120000}, {1, 5000}, {2, 5}, {3, 0}, {-1, 0}};
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(Tessun::detail::inUnits(5120000, c.unit), c.expected) << c.unit;
    // A path that does not exist reads as 0 free.
    EXPECT_EQ(Tessun::FreeSpace(QStringLiteral("/pasta/que/nao/existe"), 0), 0);
}

namespace {

// Free blocks times fragment size; f_bfree counts the blocks reserved for the superuser too,
// unlike f_bavail. Gives -1 when statvfs fails.
qint64 statvfsFree(const QString &path) {
    struct statvfs buf = {};
    if (::statvfs(QFile::encodeName(path).constData(), &buf) != 0)
        return -1;
    return qint64(buf.f_bfree) * qint64(buf.f_frsize);
}

// Compares a free-byte count read at one moment with statvfs read just
// before and after it; other programs may write meanwhile, so the reading is
// repeated until the file system held still around it.
void expectMatchesStatvfs(const QString &path, const std::function<double()> &read) {
    qint64 before = 0, after = 0;
    double got = 0;
    // Up to 50 tries; if the count never holds still, the last reading only has to lie between its
    // before and after values.
    for (int attempt = 0; attempt < 50; ++attempt) {
        before = statvfsFree(path);
        got = read();
        after = statvfsFree(path);
        if (before == after)
            break;
    }
    // Also fails when statvfs returned -1.
    ASSERT_GT(before, 0) << path.toStdString();
    if (before == after) {
        EXPECT_EQ(got, double(before)) << path.toStdString();
    } else {
        EXPECT_GE(got, double(std::min(before, after))) << path.toStdString();
        EXPECT_LE(got, double(std::max(before, after))) << path.toStdString();
    }
}

} // namespace

TEST(DataSystem, FreeSpaceAgreesWithStatvfs) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The root and a fresh temporary directory are always tried.
    QStringList paths = {QStringLiteral("/"), dir.path()};
    // A tmpfs, where the machine has one.
    struct statfs fs = {};
    if (::statfs("/dev/shm", &fs) == 0 && fs.f_type == TMPFS_MAGIC)
        paths.append(QStringLiteral("/dev/shm"));
    for (const QString &path : paths) {
        expectMatchesStatvfs(path, [&] { return Tessun::FreeSpace(path, 0); });
        // No mount point found for the path (a root missing from the mount
        // table, as in a chroot): statvfs on the path itself answers.
        const auto noMountPoint = [](const QString &) { return std::optional<qint64>(); };
        // An empty answer turns into -1, which can never equal a positive count, so a missing
        // value fails the check.
        expectMatchesStatvfs(path, [&] { return double(Tessun::detail::freeBytes(path, noMountPoint).value_or(-1)); });
        // A file inside the path gives its file system's count too.
        if (path == dir.path()) {
            QFile file(dir.filePath(QStringLiteral("f.txt")));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.close();
            expectMatchesStatvfs(
                path, [&] { return double(Tessun::detail::freeBytes(file.fileName(), noMountPoint).value_or(-1)); });
        }
    }
    // A path that does not exist gives nothing, with or without a mount point.
    const QString missing = dir.filePath(QStringLiteral("nao/existe"));
    // Even when a mount point is reported, a missing path gives no count.
    EXPECT_FALSE(Tessun::detail::freeBytes(missing, [](const QString &) { return std::optional<qint64>(1); }));
    EXPECT_EQ(Tessun::FreeSpace(missing, 1), 0);
}

TEST(DataSystem, MachineName) {
    // Preset so the check shows that the name was written.
    QVariant name = QStringLiteral("antes");
    ASSERT_TRUE(Tessun::GetMachineName(name));
    EXPECT_EQ(name.toString(), QSysInfo::machineHostName());
}

// argv[0] is an empty placeholder and argc counts the pieces after it. Each single blank splits,
// so "a  b" gives "a", " b" and an empty piece with argc 3; an empty command still gives argc 1
// with one empty piece.
TEST(DataSystem, GetArgSplitsAtBlanks) {
    const struct {
        QString command;
        short argc;
        QStringList argv;
    } cases[] = {
        {QStringLiteral("abc def ghi"), 3, {QString(), "abc", "def", "ghi"}},
        {QString(), 1, {QString(), QString()}},
        {QStringLiteral("a  b"), 3, {QString(), "a", " b", QString()}},
        {QStringLiteral("a "), 2, {QString(), "a", QString()}},
        {QStringLiteral("palavra"), 1, {QString(), "palavra"}},
    };
    for (const auto &c : cases) {
        // Filled with junk first to show that argv and argc are replaced, not appended to.
        QStringList argv{QStringLiteral("lixo")};
        short argc = -5;
        Tessun::GetArg(c.command, argv, argc);
        EXPECT_EQ(argc, c.argc) << c.command.toStdString();
        EXPECT_EQ(argv, c.argv) << c.command.toStdString();
    }
}

TEST(DataSystem, StripNullsAndBytesToString) {
    QString withNul = QStringLiteral("ABC") + QChar(0) + QStringLiteral("DEF");
    // StripNulls cuts at the first NUL, trims blanks and writes the cut text back into its
    // argument.
    EXPECT_EQ(Tessun::detail::StripNulls(withNul), QStringLiteral("ABC"));
    EXPECT_EQ(withNul, QStringLiteral("ABC")) << "written back cut";
    QString plain = QStringLiteral("  nome  ");
    EXPECT_EQ(Tessun::detail::StripNulls(plain), QStringLiteral("nome"));

    // A zeroed 33-byte buffer with the name at offset 1: the leading NUL and the trailing zeros
    // drop out, and the accented letter is read from its single byte.
    QByteArray device(33, '\0');
    device.replace(1, 6, "HP S\xE9r");
    EXPECT_EQ(Tessun::detail::BytesToString(device), QStringLiteral("HP Sér"));
}

TEST(DataSystem, MudaResolucaoOffscreenDoesNothing) {
    // Only a platform other than X11 is allowed, so the test never changes a real display;
    // switching to 640×480 and back must leave the primary screen as it was.
    ASSERT_NE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    const QRect before = QGuiApplication::primaryScreen()->geometry();
    Tessun::MudaResolucao(640, 480);
    Tessun::MudaResolucao(before.width(), before.height());
    EXPECT_EQ(QGuiApplication::primaryScreen()->geometry(), before);
}
