// Files and images moved into and out of long columns.

#include "common/data/blobs.h"
#include "platform/ansi.h"
#include "platform/error.h"
#include "platform/ui/dialogs.h"
#include "support/dbfixture.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <gtest/gtest.h>

using namespace zp;
using zp::test::DbPath;

namespace {

// A binary field named Doc, of catalogue type "image", holding the given bytes.
data::Field binaryField(const QByteArray &value) {
    return {QStringLiteral("Doc"), db::ColumnType{QStringLiteral("image"), -1, -1, true}, value};
}
// A text field named Txt, of catalogue type "text", holding the given string.
data::Field textField(const QString &value) {
    return {QStringLiteral("Txt"), db::ColumnType{QStringLiteral("text"), -1, -1, true}, value};
}

// Worked bytes: i=0 gives 0, i=1 gives 7, and i=251 gives (1757+1)&255 = 222. The i/251 term keeps
// the sequence from repeating every 256 bytes, so a chunk written at the wrong offset does not
// compare equal.
QByteArray pattern(qsizetype n) {
    QByteArray b(n, Qt::Uninitialized);
    for (qsizetype i = 0; i < n; ++i)
        b[i] = char((i * 7 + i / 251) & 0xFF);
    return b;
}

// A device that fails once `failAt` bytes have been read.
class FailDevice : public QBuffer {
public:
    // The bytes are copied into m_data and the buffer is pointed at that copy, so the data lives
    // as long as the device. The device is opened for reading here.
    FailDevice(const QByteArray &data, qint64 failAt) : m_data(data), m_failAt(failAt) {
        setBuffer(&m_data);
        open(QIODevice::ReadOnly);
    }

protected:
    // Reads are capped so they stop exactly at m_failAt, and the next read returns -1 with an
    // error string. With 40000 and reads of 16384, the device yields 16384, 16384 and 7232 bytes,
    // then fails.
    qint64 readData(char *data, qint64 maxSize) override {
        if (pos() >= m_failAt) {
            setErrorString(QStringLiteral("falha simulada"));
            return -1;
        }
        return QBuffer::readData(data, qMin(maxSize, m_failAt - pos()));
    }

private:
    // Owned by the device, because setBuffer keeps only a pointer to it.
    QByteArray m_data;
    qint64 m_failAt;
};

// Encodes a w×h image of one colour as PNG bytes in memory, used both as file content and as the
// expected column value.
QByteArray pngBytes(int w, int h, QColor colour) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(colour);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return bytes;
}

} // namespace

// The match ignores case ("TEXT", "BLOB"). Only unbounded or max-length types are long;
// varbinary(16) is Other.
TEST(DataBlobs, KindsFromTheCatalogueType) {
    struct Case {
        const char *type;
        data::BlobKind kind;
    } const cases[] = {
        {"text", data::BlobKind::LongText},
        {"ntext", data::BlobKind::LongText},
        {"varchar(max)", data::BlobKind::LongText},
        {"nvarchar(max)", data::BlobKind::LongText},
        {"TEXT", data::BlobKind::LongText},
        {"image", data::BlobKind::LongBinary},
        {"varbinary(max)", data::BlobKind::LongBinary},
        {"BLOB", data::BlobKind::LongBinary},
        {"varchar(50)", data::BlobKind::Other},
        {"int", data::BlobKind::Other},
        {"varbinary(16)", data::BlobKind::Other},
    };
    for (const Case &c : cases)
        EXPECT_EQ(data::blobKind(*db::parseColumnType(QString::fromLatin1(c.type))), c.kind) << c.type;
}

TEST(DataBlobs, BlobToFileSizesAndThresholds) {
    zp::test::TempFolder folder;
    // Worked sizes from the cases: when the field size is at or over the threshold, only that many
    // leading bytes are written (40000 of 50000). A size of -1, or a size under the threshold,
    // such as 100 under 1048576, writes all 50000.
    const QByteArray value = pattern(50000);
    struct Case {
        const char *what;
        qint64 fieldSize, threshold, expectedSize;
    } const cases[] = {
        {"40000 over 16384: the first 40000", 40000, 16384, 40000},
        {"10000 over 5000: the first 10000", 10000, 5000, 10000},
        {"-1: the whole value", -1, 1048576, 50000},
        {"under the threshold: the whole value", 100, 1048576, 50000},
    };
    for (const Case &c : cases) {
        // The same file each time, so each case overwrites the one before it.
        const QString file = folder.file(QStringLiteral("out.bin"));
        ASSERT_TRUE(Tessun::BlobToFile(binaryField(value), file, c.fieldSize, c.threshold)) << c.what;
        EXPECT_EQ(folder.read(QStringLiteral("out.bin")), value.left(c.expectedSize)) << c.what;
    }
    const QString accents = QStringLiteral("Olá, ação € fim");
    ASSERT_TRUE(Tessun::BlobToFile(textField(accents), folder.file(QStringLiteral("t.txt"))));
    // Text is written in Windows-1252, byte for byte as ansi::fromUnicode encodes it.
    EXPECT_EQ(folder.read(QStringLiteral("t.txt")), ansi::fromUnicode(accents)) << "text in Windows-1252";
    ASSERT_TRUE(Tessun::BlobToFile(binaryField(QByteArray()), folder.file(QStringLiteral("t.txt"))));
    // A null byte array truncates the earlier t.txt to an empty file.
    EXPECT_EQ(folder.read(QStringLiteral("t.txt")), QByteArray()) << "Null writes an empty file";
}

TEST(DataBlobs, BlobToFileFailuresLeaveTheFileAlone) {
    zp::test::TempFolder folder;
    folder.write(QStringLiteral("keep.bin"), "antes");
    const data::Field number{QStringLiteral("N"), db::ColumnType{QStringLiteral("int"), -1, -1, true}, 5};
    // An int field is no blob: false is returned, and the existing file keeps "antes".
    EXPECT_FALSE(Tessun::BlobToFile(number, folder.file(QStringLiteral("keep.bin"))));
    EXPECT_EQ(folder.read(QStringLiteral("keep.bin")), QByteArray("antes"));

    // A folder that cannot be made: its parent is a file.
    folder.write(QStringLiteral("plain"), "ficheiro");
    const QString unwritable = folder.file(QStringLiteral("plain/out.bin"));
    EXPECT_FALSE(Tessun::BlobToFile(binaryField("x"), unwritable));
    // The file standing in the way is not touched.
    EXPECT_EQ(folder.read(QStringLiteral("plain")), QByteArray("ficheiro"));
}

TEST(DataBlobs, FileToBlobReadsWholeFiles) {
    zp::test::TempFolder folder;
    const QByteArray bytes = pattern(40000);
    folder.write(QStringLiteral("in.bin"), bytes);
    // Thresholds above, below and equal to the 40000-byte file all give the whole file, replacing
    // the earlier value.
    for (qint64 threshold : {qint64(1048576), qint64(16384), qint64(40000)}) {
        data::Field f = binaryField("antes");
        Tessun::FileToBlob(folder.file(QStringLiteral("in.bin")), f, threshold);
        EXPECT_EQ(f.value.toByteArray(), bytes) << threshold;
    }
    folder.write(QStringLiteral("in.txt"), ansi::fromUnicode(QStringLiteral("Não é €")));
    data::Field t = textField(QStringLiteral("antes"));
    // The file's Windows-1252 bytes are decoded back to the same Unicode text.
    Tessun::FileToBlob(folder.file(QStringLiteral("in.txt")), t);
    EXPECT_EQ(t.value.toString(), QStringLiteral("Não é €"));

    data::Field number{QStringLiteral("N"), db::ColumnType{QStringLiteral("int"), -1, -1, true}, 5};
    Tessun::FileToBlob(folder.file(QStringLiteral("in.bin")), number);
    EXPECT_EQ(number.value, QVariant(5)) << "another type is left unchanged";
}

// A missing file raises an Error with number errors::FileNotFound. No file is created, and the
// field keeps its value.
TEST(DataBlobs, FileToBlobMissingFileRaises53AndCreatesNothing) {
    zp::test::TempFolder folder;
    data::Field f = binaryField("antes");
    const QString missing = folder.file(QStringLiteral("nao.bin"));
    try {
        Tessun::FileToBlob(missing, f);
        ADD_FAILURE() << "no error";
    } catch (const Error &e) {
        EXPECT_EQ(e.number(), errors::FileNotFound);
    }
    EXPECT_FALSE(QFile::exists(missing));
    EXPECT_EQ(f.value.toByteArray(), QByteArray("antes"));
}

TEST(DataBlobs, AReadFailureIsReportedOnceAndKeepsTheField) {
    std::vector<QString> captions;
    ui::DialogScript script;
    // Records the caption of each dialog and accepts it. A read failure should produce exactly
    // one.
    script.onDialog([&](QDialog &d) {
        captions.push_back(d.windowTitle());
        return int(QDialog::Accepted);
    });
    const QByteArray bytes = pattern(100000);
    FailDevice device(bytes, 40000);
    data::Field f = binaryField("antes");
    // The declared size is the full 100000 bytes, but the device fails once it reaches 40000.
    data::readIntoField(device, bytes.size(), f, 16384);
    ASSERT_EQ(captions.size(), 1u);
    EXPECT_EQ(captions.front(), QStringLiteral("TESSUN -> Read to Binary"));
    EXPECT_EQ(f.value.toByteArray(), QByteArray("antes"));

    // For a text field, the same kind of failure raises an Error and shows no dialog, so the
    // caption count stays at one.
    FailDevice textDevice(bytes, 100);
    data::Field t = textField(QStringLiteral("antes"));
    EXPECT_THROW(data::readIntoField(textDevice, bytes.size(), t, 16384), Error);
    EXPECT_EQ(t.value.toString(), QStringLiteral("antes"));
    EXPECT_EQ(captions.size(), 1u);
}

// Each test starts with rows 'a' and 'b', whose Foto and Texto are null, plus its own temporary
// folder.
class DataBlobsDb : public zp::test::DbPathFixture {
protected:
    void SetUp() override {
        db.run({QStringLiteral("create table Fotos (NumRegisto INTEGER PRIMARY KEY AUTOINCREMENT, "
                               "Codigo varchar(10) null, Foto blob null, Texto text null)"),
                QStringLiteral("insert into Fotos (Codigo) values ('a')"),
                QStringLiteral("insert into Fotos (Codigo) values ('b')")});
    }
    zp::test::TempFolder folder;
};

TEST_P(DataBlobsDb, ImagesRoundTripThroughTheColumn) {
    db::Connection conn = db.open();
    const QByteArray png = pngBytes(5, 3, Qt::red);
    folder.write(QStringLiteral("f.png"), png);
    QLabel shown, read;
    // The image goes only into the row matched by the bound condition. It is stored byte for byte
    // as the file, and the label shows it at its own size.
    ASSERT_TRUE(Tessun::AddImagemToTable(folder.file(QStringLiteral("f.png")), &shown, conn, QStringLiteral("Fotos"),
                                         QStringLiteral("Foto"), QStringLiteral("Codigo = ?"), {QStringLiteral("b")}));
    EXPECT_EQ(shown.pixmap().size(), QSize(5, 3));
    EXPECT_EQ(db.scalar(QStringLiteral("select Foto from Fotos where Codigo = 'b'")).toByteArray(), png);
    EXPECT_TRUE(db.scalar(QStringLiteral("select Foto from Fotos where Codigo = 'a'")).isNull());

    // The returned value is null when the read succeeds. The pixel at (2, 1) lies inside the 5×3
    // red picture.
    EXPECT_TRUE(Tessun::GetImagemFromTable(&read, conn, QStringLiteral("Fotos"), QStringLiteral("Foto"),
                                           QStringLiteral("Codigo = ?"), {QStringLiteral("b")})
                    .isNull());
    EXPECT_EQ(read.pixmap().toImage().pixelColor(2, 1), QColor(Qt::red));

    // Not a picture: the former one stays.
    db.exec(QStringLiteral("update Fotos set Foto = ? where Codigo = 'a'"), {QByteArray("nao e imagem")});
    // Stored bytes that do not decode as an image leave the label's previous picture in place.
    Tessun::GetImagemFromTable(&read, conn, QStringLiteral("Fotos"), QStringLiteral("Foto"),
                               QStringLiteral("Codigo = ?"), {QStringLiteral("a")});
    EXPECT_FALSE(read.pixmap().isNull());

    // No image: two zero bytes stored; reading it, or no row, clears the picture.
    ASSERT_TRUE(Tessun::AddImagemToTable(QString(), &shown, conn, QStringLiteral("Fotos"), QStringLiteral("Foto"),
                                         QStringLiteral("Codigo = ?"), {QStringLiteral("b")}));
    EXPECT_EQ(db.scalar(QStringLiteral("select Foto from Fotos where Codigo = 'b'")).toByteArray(),
              QByteArray(2, '\0'));
    Tessun::GetImagemFromTable(&read, conn, QStringLiteral("Fotos"), QStringLiteral("Foto"),
                               QStringLiteral("Codigo = ?"), {QStringLiteral("b")});
    EXPECT_TRUE(read.pixmap().isNull());
    read.setPixmap(QPixmap::fromImage(QImage(2, 2, QImage::Format_RGB32)));
    Tessun::GetImagemFromTable(&read, conn, QStringLiteral("Fotos"), QStringLiteral("Foto"),
                               QStringLiteral("Codigo = ?"), {QStringLiteral("z")});
    EXPECT_TRUE(read.pixmap().isNull());
    // No output.bin may be left in the application's folder.
    EXPECT_FALSE(QFile::exists(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("output.bin"))));
}

TEST_P(DataBlobsDb, AddImagemFailuresShowABoxAndKeepTheRow) {
    db::Connection conn = db.open();
    folder.write(QStringLiteral("bad.png"), "nao e imagem");
    folder.write(QStringLiteral("f.png"), pngBytes(2, 2, Qt::blue));
    struct Case {
        const char *what;
        QString file, where;
        QVariantList values;
    } const cases[] = {
        {"not a picture", folder.file(QStringLiteral("bad.png")), QStringLiteral("Codigo = ?"), {QStringLiteral("a")}},
        {"no row", folder.file(QStringLiteral("f.png")), QStringLiteral("Codigo = ?"), {QStringLiteral("z")}},
        {"blank condition", folder.file(QStringLiteral("f.png")), QStringLiteral(" "), {}},
        {"missing file", folder.file(QStringLiteral("nao.png")), QStringLiteral("Codigo = ?"), {QStringLiteral("a")}},
    };
    // A new script and label for each case. Each failure returns false and shows one OK-only box
    // whose text contains a carriage return.
    for (const Case &c : cases) {
        ui::DialogScript script;
        QLabel label;
        EXPECT_FALSE(Tessun::AddImagemToTable(c.file, &label, conn, QStringLiteral("Fotos"), QStringLiteral("Foto"),
                                              c.where, c.values))
            << c.what;
        ASSERT_EQ(script.shown().size(), 1u) << c.what;
        EXPECT_EQ(script.shown().front().style, ui::mb::OKOnly);
        EXPECT_TRUE(script.shown().front().text.contains(u'\r')) << c.what;
    }
    // None of the failing cases wrote a Foto value into any row.
    EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from Fotos where Foto is not null")).toInt(), 0);
}

TEST_P(DataBlobsDb, FieldsReadAndWrittenThroughTheCatalogue) {
    db::Connection conn = db.open();
    // Over 3 MiB, with 17 extra bytes so the size is no round number of chunks.
    const QByteArray bytes = pattern(3 * 1024 * 1024 + 17);
    folder.write(QStringLiteral("big.bin"), bytes);
    // The field takes its column type from the catalogue. FileToBlob fills it, and the update
    // stores it; reading it back and writing it out must reproduce the file exactly.
    data::Field f = data::readField(conn, QStringLiteral("Fotos"), QStringLiteral("Foto"), QStringLiteral("Codigo = ?"),
                                    {QStringLiteral("a")});
    Tessun::FileToBlob(folder.file(QStringLiteral("big.bin")), f);
    conn.execute(QStringLiteral("update Fotos set Foto = ? where Codigo = 'a'"), {f.value});
    const data::Field back = data::readField(conn, QStringLiteral("Fotos"), QStringLiteral("Foto"),
                                             QStringLiteral("Codigo = ?"), {QStringLiteral("a")});
    ASSERT_TRUE(Tessun::BlobToFile(back, folder.file(QStringLiteral("back.bin"))));
    EXPECT_EQ(folder.read(QStringLiteral("back.bin")), bytes);

    // The condition is literal text with no bound values, and it is read through the same
    // catalogue path as the binary column.
    data::Field t =
        data::readField(conn, QStringLiteral("Fotos"), QStringLiteral("Texto"), QStringLiteral("Codigo = 'b'"));
    folder.write(QStringLiteral("t.txt"), ansi::fromUnicode(QStringLiteral("Ação")));
    Tessun::FileToBlob(folder.file(QStringLiteral("t.txt")), t);
    conn.execute(QStringLiteral("update Fotos set Texto = ? where Codigo = 'b'"), {t.value});
    EXPECT_EQ(db.scalar(QStringLiteral("select Texto from Fotos where Codigo = 'b'")).toString(),
              QStringLiteral("Ação"));
    // No row matching the condition makes readField raise an Error.
    EXPECT_THROW(data::readField(conn, QStringLiteral("Fotos"), QStringLiteral("Foto"), QStringLiteral("Codigo = 'z'")),
                 Error);
}

// Every DataBlobsDb test runs on both paths, named by dbPathName.
INSTANTIATE_TEST_SUITE_P(Paths, DataBlobsDb, ::testing::Values(DbPath::Sqlite, DbPath::Odbc), zp::test::dbPathName);
