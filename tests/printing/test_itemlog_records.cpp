// The item log's bytes, written by hand from the record layout, its private
// folder and file, and reading back whole, empty, missing and damaged logs.

#include "common/text/currency.h"
#include "printing/itemlog.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

using zp::printing::PrintedItem;
namespace itemlog = zp::printing::itemlog;

namespace {

// Tests the printing item log by checking its encoded records against hand-written bytes and
// reading those bytes back into equal items. Fixed helpers build one sample item and split its
// expected encoding into the bytes before and after the content, so each case only supplies its
// content bytes. Fixture tests point TMPDIR at a fresh folder. They then check that the log folder
// and file are private, that file names are unique, and that empty, missing, cut-off, damaged and
// oversized logs read without failing.
QByteArray hex(const char *text) { return QByteArray::fromHex(QByteArray(text).replace(' ', "")); }

// Points the temporary folder at a fresh folder for each test.
class ItemLogTest : public ::testing::Test {
protected:
    // The previous TMPDIR is saved before the override so TearDown can put it back for later
    // tests; a failed ASSERT here stops SetUp before TMPDIR changes.
    void SetUp() override {
        ASSERT_TRUE(m_temp.isValid());
        m_oldTmp = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(m_temp.path()));
    }
    void TearDown() override { qputenv("TMPDIR", m_oldTmp); }
    QString temp() const { return m_temp.path(); }

    // Created when the fixture is built, before SetUp, and removed with its contents when the
    // fixture is destroyed.
    QTemporaryDir m_temp;
    QByteArray m_oldTmp;
};

// 8 characters of page followed by two 18-character parts, 44 in all; this is the 44 in the size
// check below and equals itemKey(1, 12.5f).
const char *const Key = "00000001"
                        "0000000000012.5000"
                        "0000000000012.5000";

// Every field except Content is fixed, so the bytes after the content are the same Tail for every
// case.
PrintedItem sample(const QVariant &content) {
    PrintedItem item;
    item.PosX = 12.5f;
    item.PosY = 3.0f;
    item.Content = content;
    item.ItemKey = QString::fromLatin1(Key);
    item.PageNo = 1;
    item.FontName = QStringLiteral("Arial");
    item.FontSize = 10;
    item.FontBold = true;
    item.ItemKind = 1;
    item.TextAlign = 2;
    return item;
}

// PosX 12.5, PosY 3, reserved; then the content; then the rest of sample().
const char *const Head = "00004841 00004040 0000";
// Starts right after the content bytes and is shared by every case.
const char *const Tail =
    "2c00 3030303030303031 30303030303030303030303132 2e35303030 30303030303030303030303132 2e35303030"
    " 01000000 0500 417269616c 0a00 0000 ffff 0000 0100 00000000 00000000 00000000 00000000 0200";

// WriteOnly truncates an existing file, and the QFile destructor closes it before the caller
// reads. An ASSERT failure here returns only from this helper, not from the test.
void writeFile(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

// Encoding must give exactly Head + content bytes + Tail, and those same bytes written to disk
// must read back as an item equal to the one encoded. Comparing spaced hex shows where the bytes
// differ.
TEST(ItemLogRecord, EachVariantCodeHasItsGoldenBytesAndReadsBackEqual) {
    struct Case {
        QVariant content;
        const char *bytes;
    };
    const Case cases[] = {
        {QVariant(), "0000"},
        {QVariant::fromValue(nullptr), "0100"},
        {QVariant::fromValue(qint16(-2)), "0200 feff"},
        {QVariant::fromValue(qint32(100000)), "0300 a0860100"},
        {QVariant::fromValue(1.5f), "0400 0000c03f"},
        {QVariant::fromValue(2.25), "0500 0000000000000240"},
        {QVariant::fromValue(zp::Currency::fromRaw(12345)), "0600 3930000000000000"},
        {QVariant::fromValue(QDateTime(QDate(1900, 1, 1), QTime(12, 0))), "0700 0000000000000440"},
        {QVariant::fromValue(QStringLiteral("abc")), "0800 0300 616263"},
        {QVariant::fromValue(true), "0b00 ffff"},
        {QVariant::fromValue(uchar(200)), "1100 c8"},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bytes);
        const QByteArray expected = hex(Head) + hex(c.bytes) + hex(Tail);
        const PrintedItem item = sample(c.content);
        EXPECT_EQ(itemlog::encode(item).toHex(' '), expected.toHex(' '));
        // 42 fixed bytes besides the content, key and font name with their counts.
        EXPECT_EQ(expected.size() - hex(c.bytes).size() - (2 + 44) - (2 + 5), 42);

        // Every case reuses this path, and writeFile truncates it, so each read sees a single
        // record.
        const QString path = dir.filePath(QStringLiteral("one.dat"));
        writeFile(path, expected);
        const QList<PrintedItem> back = zp::printing::ReadItemLog(path);
        ASSERT_EQ(back.size(), 1);
        // An invalid QVariant must stay invalid and each content must keep its type code, not just
        // compare equal.
        EXPECT_EQ(back[0].Content.isValid(), c.content.isValid());
        EXPECT_EQ(itemlog::variantCode(back[0].Content), itemlog::variantCode(c.content));
        EXPECT_TRUE(back[0] == item);
        EXPECT_EQ(back[0].FontName, QStringLiteral("Arial"));
        EXPECT_TRUE(back[0].FontBold);
    }
}

TEST(ItemLogRecord, KeyIsPagePaddedToEightAndPosXTwiceWithFourDecimals) {
    EXPECT_EQ(itemlog::itemKey(1, 12.5f), QString::fromLatin1(Key));
    // Page 123 is zero-padded to 00000123, and 0.0 fills 13 digits before the point and four
    // after.
    EXPECT_EQ(itemlog::itemKey(123, 0.0f),
              QStringLiteral("00000123") + QStringLiteral("0000000000000.0000").repeated(2));
    // Types outside the list are kept as text.
    EXPECT_EQ(itemlog::variantCode(QVariant::fromValue(qint64(5))), 8);
}

TEST_F(ItemLogTest, LogIsPrivateUniqueAndStartsEmptyOverAPlantedFile) {
    // At 9:05:17 the name part is 9_517. The planted 500-byte file under that name must not be
    // reused: create adds a "-" suffix and starts at size 0.
    const QTime at(9, 5, 17);
    const QString folder = itemlog::privateFolder();
    ASSERT_FALSE(folder.isEmpty());
    // A stale longer file under the name the time alone would give.
    writeFile(folder + QStringLiteral("/printing_tests9_517.dat"), QByteArray(500, 'x'));

    auto first = zp::printing::ItemLog::create(QStringLiteral("printing_tests"), at);
    auto second = zp::printing::ItemLog::create(QStringLiteral("printing_tests"), at);
    ASSERT_TRUE(first && second);
    // Two logs created for the same second still get different files.
    EXPECT_NE(first->path(), second->path());
    EXPECT_TRUE(QFileInfo(first->path()).fileName().startsWith(QStringLiteral("printing_tests9_517-")));
    EXPECT_EQ(QFileInfo(first->path()).size(), 0);

    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(QFile::encodeName(first->path()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // The third text is not plain ASCII and must come back unchanged; reading happens only after
    // close.
    first->append(sample(QStringLiteral("um")));
    first->append(sample(QStringLiteral("dois")));
    first->append(sample(QStringLiteral("três")));
    first->close();
    const QList<PrintedItem> items = zp::printing::ReadItemLog(first->path());
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0].Content.toString(), QStringLiteral("um"));
    EXPECT_EQ(items[2].Content.toString(), QStringLiteral("três"));
}

TEST_F(ItemLogTest, FolderOthersCanReachIsRefused) {
    const QString folder = itemlog::privateFolder();
    ASSERT_FALSE(folder.isEmpty());
    // Opening the folder to group and others makes privateFolder return empty and create return
    // null. The restore below still runs when those EXPECTs fail.
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    EXPECT_TRUE(itemlog::privateFolder().isEmpty());
    EXPECT_EQ(zp::printing::ItemLog::create(QStringLiteral("p"), QTime(1, 2, 3)), nullptr);
    ::chmod(QFile::encodeName(folder).constData(), 0700);
}

// An empty string in contents marks an item that must equal a default PrintedItem. An empty file
// and a cut-off only record each give one such item, not zero.
TEST_F(ItemLogTest, EmptyMissingAndDamagedLogsReadSafely) {
    const QByteArray one = itemlog::encode(sample(QStringLiteral("abc")));
    const QByteArray two = itemlog::encode(sample(QStringLiteral("de")));
    struct Case {
        const char *what;
        QByteArray bytes;
        QStringList contents; // "" for the one empty item
    };
    const Case cases[] = {
        {"empty", QByteArray(), {QString()}},
        {"two whole", one + two, {"abc", "de"}},
        {"last cut off", one + two.left(two.size() - 1), {"abc"}},
        {"only record cut off", one.left(20), {QString()}},
        {"count past the end", one + hex("00000000 00000000 0000 0800 ffff 61"), {"abc"}},
        {"unknown code", one + hex("00000000 00000000 0000 0900") + two, {"abc"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = temp() + QStringLiteral("/log.dat");
        writeFile(path, c.bytes);
        const QList<PrintedItem> items = zp::printing::ReadItemLog(path);
        ASSERT_EQ(items.size(), c.contents.size());
        for (int i = 0; i < items.size(); ++i) {
            EXPECT_EQ(items[i].Content.toString(), c.contents[i]);
            if (c.contents[i].isEmpty()) {
                EXPECT_TRUE(items[i] == PrintedItem{});
            }
        }
    }

    // A missing log reads as one default item, and reading it leaves an empty 0600 file at that
    // path.
    const QString missing = temp() + QStringLiteral("/missing.dat");
    const QList<PrintedItem> items = zp::printing::ReadItemLog(missing);
    ASSERT_EQ(items.size(), 1);
    EXPECT_TRUE(items[0] == PrintedItem{});
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(missing).constData(), &st), 0);
    EXPECT_EQ(st.st_size, 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// The text count has two bytes, as 0300 before "abc" shows, so 65536 x's are cut to 65535. The
// record after them must still be found at its right offset.
TEST_F(ItemLogTest, TextOverSixtyFiveThousandBytesIsCutAndLaterRecordsStayReadable) {
    auto log = zp::printing::ItemLog::create(QStringLiteral("p"), QTime(1, 2, 3));
    ASSERT_TRUE(log);
    log->append(sample(QString(65536, QLatin1Char('x'))));
    log->append(sample(QStringLiteral("depois")));
    log->close();
    const QList<PrintedItem> items = zp::printing::ReadItemLog(log->path());
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].Content.toString(), QString(65535, QLatin1Char('x')));
    EXPECT_EQ(items[1].Content.toString(), QStringLiteral("depois"));
}
