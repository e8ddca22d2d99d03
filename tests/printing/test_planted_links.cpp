// Writers and a symbolic link planted at their target: in a folder others can
// write (1777), or owned by another user, the link is refused and the file it
// points to stays as it was; the user's own link in a private folder is
// followed, and a plain file in a shared folder is replaced as before.

#include "cipher/clsCrypBlowfish.h"
#include "common/data/blobs.h"
#include "common/data/xmlexport.h"
#include "platform/fs/files.h"
#include "platform/ui/dialogs.h"
#include "printing/cPrinter.h"
#include "printing/engine/displaylistengine.h"
#include "printing/storedfiles/cImportExportFilesDB.h"
#include "support/dbfixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace zp;

namespace {

const QByteArray kUserFile = "[Config]\nchave=valor do utilizador\n";

struct Writer {
    const char *name;
    QString fileName; // the name the writer gives its target in the folder
    std::function<bool(const QString &folder)> write;
};

struct Planted {
    const char *what;
    QString folder;  // where the target is
    bool link;       // a link at the target (else a plain file there)
    bool dangling;   // the link points to a file that does not exist yet
    bool otherOwner; // the link belongs to another user (needs root to plant)
    bool refused;    // what the writer must do
};

class PlantedLinks : public ::testing::Test {
protected:
    void SetUp() override {
        shared = root.file(QStringLiteral("partilhada"));
        privateFolder = root.file(QStringLiteral("privada"));
        home = root.file(QStringLiteral("casa"));
        source = root.file(QStringLiteral("origem"));
        for (const QString &f : {shared, privateFolder, home, source})
            ASSERT_TRUE(QDir().mkpath(f));
        ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(privateFolder).constData(), 0700), 0);

        db.run({QStringLiteral("create table Artigos (NumRegisto INTEGER PRIMARY KEY AUTOINCREMENT, "
                               "Codigo varchar(10) not null)"),
                QStringLiteral("insert into Artigos (Codigo) values ('A1')"),
                QStringLiteral("create table Documentos (NumRegisto INTEGER PRIMARY KEY AUTOINCREMENT, "
                               "Codigo varchar(10) null, Doc text null)"),
                QStringLiteral("insert into Documentos (Codigo) values ('N1')")});
        writeFile(source + QStringLiteral("/nota.txt"), "nota guardada na base\n");
        writeFile(source + QStringLiteral("/entrada.txt"), "texto a cifrar\n");
        conn = std::make_unique<db::Connection>(db.open());
        ASSERT_TRUE(stored.ImportFile(*conn, QStringLiteral("Documentos"), QStringLiteral("Doc"),
                                      QStringLiteral("Codigo = ?"), source + QStringLiteral("/nota.txt"),
                                      {QStringLiteral("N1")}));

        ASSERT_EQ(printer.Init(&engine, QStringLiteral("Documento"), 0, QStringLiteral("S")), 0);
        printer.L(QStringLiteral("Uma linha"), 20, 10);
        printer.Show(false);
    }

    static void writeFile(const QString &path, const QByteArray &bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
        f.write(bytes);
    }
    static QByteArray readFile(const QString &path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    std::vector<Writer> writers() {
        return {
            {"fs::SaveFile", QStringLiteral("dados.bin"),
             [](const QString &folder) {
                 fs::SaveFile file(folder + QStringLiteral("/dados.bin"));
                 return file.open(QIODevice::WriteOnly) && file.write("novo") == 4 && file.commit();
             }},
            {"PDF", QStringLiteral("documento.pdf"),
             [this](const QString &folder) {
                 QString why;
                 return engine.writePdf(folder + QStringLiteral("/documento.pdf"), &why);
             }},
            {"stored file restore", QStringLiteral("nota.txt"),
             [this](const QString &folder) {
                 return stored.ExportFile(*conn, QStringLiteral("Documentos"), QStringLiteral("Doc"),
                                          QStringLiteral("Codigo = ?"), folder, {QStringLiteral("N1")});
             }},
            {"XML export", QStringLiteral("Artigos.xml"),
             [this](const QString &folder) {
                 return Gerex::XML_Exportar_Tabelas_bln(QStringLiteral("Artigos"), folder, *conn);
             }},
            {"BlobToFile", QStringLiteral("imagem.bin"),
             [](const QString &folder) {
                 const data::Field field{QStringLiteral("Doc"), db::ColumnType{QStringLiteral("image"), -1, -1, true},
                                         QByteArray("bytes da coluna")};
                 return Tessun::BlobToFile(field, folder + QStringLiteral("/imagem.bin"));
             }},
            {"cipher file member", QStringLiteral("saida.enc"),
             [this](const QString &folder) {
                 clsCrypBlowfish cipher;
                 return cipher.EncryptFile(source + QStringLiteral("/entrada.txt"),
                                           folder + QStringLiteral("/saida.enc"), true,
                                           QStringLiteral("chave de teste"));
             }},
        };
    }

    zp::test::TempFolder root;
    zp::test::TempDatabase db;
    std::unique_ptr<db::Connection> conn;
    cImportExportFilesDB stored;
    printing::DisplayListEngine engine;
    cPrinter printer;
    ui::DialogScript script;
    QString shared, privateFolder, home, source;
};

TEST_F(PlantedLinks, EveryWriterRefusesALinkItMustNotFollow) {
    const bool root_ = ::geteuid() == 0;
    const Planted cases[] = {
        {"own link to the user's file in a 1777 folder", shared, true, false, false, true},
        {"own dangling link in a 1777 folder", shared, true, true, false, true},
        {"another user's link to the user's file in a 1777 folder", shared, true, false, true, true},
        {"another user's link in a private folder", privateFolder, true, false, true, true},
        {"own link in a private folder", privateFolder, true, false, false, false},
        {"plain file in a 1777 folder", shared, false, false, false, false},
    };
    for (const Writer &w : writers()) {
        for (const Planted &c : cases) {
            SCOPED_TRACE(std::string(w.name) + ": " + c.what);
            if (c.otherOwner && !root_)
                continue; // only root can give a link to another user
            const QString target = c.folder + u'/' + w.fileName;
            const QString userFile = home + QStringLiteral("/settings.ini");
            const QString missing = home + QStringLiteral("/autostart/") + w.fileName;
            QFile::remove(target);
            QDir(home).removeRecursively();
            ASSERT_TRUE(QDir().mkpath(home + QStringLiteral("/autostart")));
            writeFile(userFile, kUserFile);
            if (c.link) {
                const QByteArray to = QFile::encodeName(c.dangling ? missing : userFile);
                ASSERT_EQ(::symlink(to.constData(), QFile::encodeName(target).constData()), 0);
                if (c.otherOwner) {
                    ASSERT_EQ(::lchown(QFile::encodeName(target).constData(), 65534, 65534), 0);
                }
            } else {
                writeFile(target, "antigo");
            }

            EXPECT_EQ(w.write(c.folder), !c.refused);
            EXPECT_EQ(readFile(userFile), c.refused || !c.link ? kUserFile : readFile(target));
            EXPECT_FALSE(QFileInfo::exists(missing));
            EXPECT_EQ(QFileInfo(target).isSymLink(), c.link);
            if (!c.refused) {
                EXPECT_FALSE(readFile(target).isEmpty());
                EXPECT_NE(readFile(target), c.link ? kUserFile : QByteArray("antigo"));
            }
            // Nothing else was left in the folders.
            EXPECT_EQ(QDir(c.folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
                      QStringList{w.fileName});
            QFile::remove(target);
        }
    }
}

TEST(PlantedLinkRule, WhatIsALinkToRefuse) {
    zp::test::TempFolder root;
    const QString open = root.file(QStringLiteral("aberta")), group = root.file(QStringLiteral("grupo")),
                  own = root.file(QStringLiteral("propria"));
    for (const QString &f : {open, group, own})
        ASSERT_TRUE(QDir().mkpath(f));
    const struct {
        QString folder;
        mode_t mode;
        bool refused;
    } cases[] = {
        {open, 01777, true},
        {open, 0777, true},
        {own, 0755, false},
        {own, 0700, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(c.folder).arg(c.mode, 0, 8).toStdString());
        ASSERT_EQ(::chmod(QFile::encodeName(c.folder).constData(), c.mode), 0);
        const QString link = c.folder + QStringLiteral("/ligacao");
        QFile::remove(link);
        ASSERT_EQ(::symlink("/nao/existe", QFile::encodeName(link).constData()), 0);
        EXPECT_EQ(!fs::plantedLinkProblem(link).isEmpty(), c.refused);
        // A plain file, or nothing at all, is never a planted link.
        EXPECT_TRUE(fs::plantedLinkProblem(c.folder + QStringLiteral("/nada")).isEmpty());
    }
    // The user's own link that leads through a link in a shared folder.
    const QString hop = open + QStringLiteral("/salto"), first = own + QStringLiteral("/primeiro");
    ASSERT_EQ(::symlink("/nao/existe", QFile::encodeName(hop).constData()), 0);
    ASSERT_EQ(::symlink(QFile::encodeName(hop).constData(), QFile::encodeName(first).constData()), 0);
    EXPECT_FALSE(fs::plantedLinkProblem(first).isEmpty()) << "a link on the way";
    // A folder its group can write is shared unless that group is the user's own.
    ASSERT_EQ(::chmod(QFile::encodeName(group).constData(), 0770), 0);
    const QString link = group + QStringLiteral("/ligacao");
    ASSERT_EQ(::symlink("/nao/existe", QFile::encodeName(link).constData()), 0);
    EXPECT_TRUE(fs::plantedLinkProblem(link).isEmpty()) << "the user's own group";
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(QFile::encodeName(group).constData(), 0, 65534), 0);
        EXPECT_FALSE(fs::plantedLinkProblem(link).isEmpty()) << "another group";
    }
}

} // namespace
