// Writers and a symbolic link planted at their target: in a folder others can
// write (1777), or owned by another user, the link is refused and the file it
// points to stays as it was; the user's own link in a private folder is
// followed, and a plain file in a shared folder is replaced as before.
// The same writers through the one save file: a link planted up the folder
// path, and the fault seam failing each step of the save.

#include "cipher/clsCrypBlowfish.h"
#include "common/data/blobs.h"
#include "common/data/xmlexport.h"
#include "platform/error.h"
#include "platform/fs/files.h"
#include "platform/ui/dialogs.h"
#include "printing/cPrinter.h"
#include "printing/engine/displaylistengine.h"
#include "printing/preview/workbookwriter.h"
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
                 // A restore that cannot write reaches the caller as an error.
                 try {
                     return stored.ExportFile(*conn, QStringLiteral("Documentos"), QStringLiteral("Doc"),
                                              QStringLiteral("Codigo = ?"), folder, {QStringLiteral("N1")});
                 } catch (const Error &e) {
                     if (!e.description().contains(QStringLiteral("Não foi possível restaurar o ficheiro")))
                         throw;
                     return false;
                 }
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
            {"workbook", QStringLiteral("livro.xlsx"),
             [](const QString &folder) {
                 return printing::writeWorkbook(folder + QStringLiteral("/livro.xlsx"), printing::GridLayout{});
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

namespace {

// The steps of a save the fault seam can fail.
enum class Step { Create, WriteAtOnce, WritePartway, SyncFile, Rename, SyncFolder };

// Fails one step of the save of name in folder: the steps on its temporary
// (".<name>.<random>.tmp"), or the sync of the folder once it is renamed.
class FailStep : public fs::Faults {
public:
    FailStep(Step step, QString folder, const QString &name)
        : m_step(step), m_folder(std::move(folder)), m_temporary(m_folder + QStringLiteral("/.") + name + u'.') {}
    bool failCreate(const QString &path) override { return hit(m_step == Step::Create && temporary(path)); }
    qint64 writeLimit(const QString &path) override {
        if (!temporary(path) || (m_step != Step::WriteAtOnce && m_step != Step::WritePartway))
            return -1;
        ++hits;
        return m_step == Step::WriteAtOnce ? 0 : 3;
    }
    bool failSync(const QString &path) override {
        return hit((m_step == Step::SyncFile && temporary(path)) || (m_step == Step::SyncFolder && path == m_folder));
    }
    bool failRename(const QString &from, const QString &to) override {
        (void)to;
        return hit(m_step == Step::Rename && temporary(from));
    }
    int hits = 0;

private:
    bool temporary(const QString &path) const { return path.startsWith(m_temporary); }
    bool hit(bool fails) {
        hits += fails ? 1 : 0;
        return fails;
    }
    Step m_step;
    QString m_folder, m_temporary;
};

// Moves the folder away just before the rename and plants a link to another
// folder at its name, as another user could in a folder they can write.
class SwapFolder : public fs::Faults {
public:
    SwapFolder(QString folder, QString elsewhere) : m_folder(std::move(folder)), m_elsewhere(std::move(elsewhere)) {}
    void beforeReplace(const QString &from, const QString &to) override {
        (void)from;
        (void)to;
        if (hits++ == 0) {
            QDir().rename(m_folder, m_folder + QStringLiteral(".movida"));
            QFile::link(m_elsewhere, m_folder);
        }
    }
    int hits = 0;

private:
    QString m_folder, m_elsewhere;
};

QStringList entries(const QString &folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

} // namespace

// The fixture's writers, seen as users of the one save file.
class EveryWriter : public PlantedLinks {};

// Every writer, failed by the fault seam at each step of its save: it says it
// failed, no temporary stays, and the earlier file is as it was; a folder
// sync that fails after the rename is a failure too, the new file whole.
TEST_F(EveryWriter, AFailedStepKeepsTheEarlierFile) {
    const struct {
        const char *what;
        Step step;
    } steps[] = {
        {"creating the temporary", Step::Create},
        {"the first write", Step::WriteAtOnce},
        {"a write part-way", Step::WritePartway},
        {"syncing the file", Step::SyncFile},
        {"the rename", Step::Rename},
        {"syncing the folder", Step::SyncFolder},
    };
    for (const Writer &w : writers()) {
        const QString target = privateFolder + u'/' + w.fileName;
        for (const auto &s : steps) {
            SCOPED_TRACE(std::string(w.name) + ": " + s.what);
            writeFile(target, "antigo");
            FailStep faults(s.step, privateFolder, w.fileName);
            bool written = true;
            {
                fs::ScopedFaults installed(faults);
                written = w.write(privateFolder);
            }
            EXPECT_FALSE(written);
            EXPECT_GE(faults.hits, 1);
            if (s.step == Step::SyncFolder) {
                EXPECT_FALSE(readFile(target).isEmpty());
                EXPECT_NE(readFile(target), QByteArray("antigo"));
            } else {
                EXPECT_EQ(readFile(target), QByteArray("antigo"));
            }
            EXPECT_EQ(entries(privateFolder), QStringList{w.fileName});
        }
        // Without faults the same write replaces the earlier file.
        writeFile(target, "antigo");
        EXPECT_TRUE(w.write(privateFolder)) << w.name;
        EXPECT_NE(readFile(target), QByteArray("antigo")) << w.name;
        QFile::remove(target);
    }
}

// A symbolic link on the way to the target's folder, under the kernel's rule
// for links in shared folders: another user's link (not root's) is refused
// anywhere, the user's own only where others could replace it (a folder
// others can write without the sticky bit). The user's own link elsewhere (a
// home on another disk) is followed.
TEST_F(EveryWriter, ALinkPlantedUpTheFolderPathIsRefused) {
    const bool root_ = ::geteuid() == 0;
    const QString holder = root.file(QStringLiteral("guarda")), elsewhere = root.file(QStringLiteral("noutro"));
    const struct {
        const char *what;
        mode_t holderMode;
        bool otherOwner;
        bool refused;
    } cases[] = {
        {"another user's link in a folder others can write", 0777, true, true},
        {"the user's link in a folder others can write", 0777, false, true},
        {"another user's link in a sticky shared folder", 01777, true, true},
        {"the user's link in a sticky shared folder", 01777, false, false},
        {"another user's link in the user's folder", 0755, true, true},
        {"the user's link in the user's folder", 0755, false, false},
    };
    for (const Writer &w : writers()) {
        for (const auto &c : cases) {
            if (c.otherOwner && !root_)
                continue; // only root can give a link to another user
            for (const QString &below : {QString(), QStringLiteral("/dentro")}) {
                SCOPED_TRACE(std::string(w.name) + ": " + c.what + (below.isEmpty() ? "" : ", a folder below"));
                QDir(holder).removeRecursively();
                QDir(elsewhere).removeRecursively();
                ASSERT_TRUE(QDir().mkpath(holder));
                ASSERT_TRUE(QDir().mkpath(elsewhere + QStringLiteral("/dentro")));
                ASSERT_EQ(::chmod(QFile::encodeName(holder).constData(), c.holderMode), 0);
                const QByteArray link = QFile::encodeName(holder + QStringLiteral("/sub"));
                ASSERT_EQ(::symlink(QFile::encodeName(elsewhere).constData(), link.constData()), 0);
                if (c.otherOwner) {
                    ASSERT_EQ(::lchown(link.constData(), 65534, 65534), 0);
                }
                const QString reached = elsewhere + below;
                EXPECT_EQ(w.write(holder + QStringLiteral("/sub") + below), !c.refused);
                if (c.refused) {
                    QStringList left = entries(reached);
                    left.removeAll(QStringLiteral("dentro"));
                    EXPECT_TRUE(left.isEmpty()) << left.join(u' ').toStdString();
                } else {
                    EXPECT_FALSE(readFile(reached + u'/' + w.fileName).isEmpty());
                }
            }
        }
    }
    QDir(holder).removeRecursively();
}

// The folder is opened once and written relative to: one moved away and
// replaced by a link between the check and the rename still receives the
// file, and the link's folder stays empty.
TEST_F(EveryWriter, TheFileIsPlacedInTheFolderChecked) {
    const QString folder = privateFolder + QStringLiteral("/destino"), elsewhere = root.file(QStringLiteral("noutro"));
    for (const Writer &w : writers()) {
        SCOPED_TRACE(w.name);
        QDir(folder).removeRecursively();
        QFile::remove(folder);
        QDir(folder + QStringLiteral(".movida")).removeRecursively();
        QDir(elsewhere).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(QDir().mkpath(elsewhere));
        SwapFolder swap(folder, elsewhere);
        bool written = false;
        {
            fs::ScopedFaults installed(swap);
            written = w.write(folder);
        }
        EXPECT_EQ(swap.hits, 1);
        EXPECT_TRUE(written);
        EXPECT_TRUE(QFileInfo(folder).isSymLink());
        EXPECT_FALSE(readFile(folder + QStringLiteral(".movida/") + w.fileName).isEmpty());
        EXPECT_TRUE(entries(elsewhere).isEmpty()) << entries(elsewhere).join(u' ').toStdString();
        QFile::remove(folder);
    }
}
