// File members of the message-content cipher.

#include "cipher/clsCrypBlowfish.h"
#include "cipherhelpers.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>

using namespace zp;
using namespace zp::test;

namespace {

// Each test gets a fresh temporary folder and cipher. The content has CRLF lines and 300 bytes of
// 0xE7, 323 bytes in all, so it spans many blocks and includes bytes outside ASCII.
class BlowfishFiles : public ::testing::Test {
protected:
    TempFolder folder;
    clsCrypBlowfish cipher;
    const QByteArray content = QByteArray("linha 1\r\nlinha 2\r\n$.$\r\n") + QByteArray(300, '\xE7');

    // Only plain files are listed, so the "sub" folder never shows up. A leftover temporary file
    // would show up as an extra name.
    QStringList entries() const { return QDir(folder.path()).entryList(QDir::Files | QDir::NoDotAndDotDot); }
};

TEST_F(BlowfishFiles, EncryptThenDecryptGivesTheContentBack) {
    folder.write("in.txt", content);
    ASSERT_TRUE(cipher.EncryptFile(folder.file("in.txt"), folder.file("in.bf"), false, "chave"));
    const QByteArray frame = folder.read("in.bf");
    // A frame is 12 head and size bytes plus the data, rounded up to whole 8-byte blocks. Here
    // (323+12+7)/8*8 = 336.
    EXPECT_EQ(frame.size(), (content.size() + 12 + 7) / 8 * 8);
    EXPECT_NE(frame.mid(12), content);

    clsCrypBlowfish reader;
    // A separate reader object proves the key argument alone is enough to decipher the file.
    ASSERT_TRUE(reader.DecryptFile(folder.file("in.bf"), folder.file("out.txt"), false, "chave"));
    EXPECT_TRUE(reader.lastFrameOk());
    EXPECT_EQ(folder.read("out.txt"), content);
    // Exactly three files may remain, so no temporary or partial file is left behind.
    EXPECT_EQ(entries(), (QStringList{"in.bf", "in.txt", "out.txt"}));
}

TEST_F(BlowfishFiles, ExistingOutputWithoutOverwriteIsLeftAlone) {
    folder.write("in.txt", content);
    folder.write("out.bf", "old output");
    // Both directions must refuse an existing output when overwrite is false. Neither the old
    // output nor the input may change.
    for (bool encipher : {true, false}) {
        const bool ok = encipher ? cipher.EncryptFile(folder.file("in.txt"), folder.file("out.bf"), false, "k")
                                 : cipher.DecryptFile(folder.file("in.txt"), folder.file("out.bf"), false, "k");
        EXPECT_FALSE(ok);
        EXPECT_EQ(folder.read("out.bf"), QByteArray("old output"));
        EXPECT_EQ(folder.read("in.txt"), content);
    }
}

TEST_F(BlowfishFiles, OverwriteReplacesALongerOutputWhole) {
    folder.write("in.txt", "curto");
    ASSERT_TRUE(cipher.EncryptFile(folder.file("in.txt"), folder.file("in.bf"), false, "k"));
    folder.write("out.txt", QByteArray(5000, 'o'));
    // Overwriting must truncate: 5000 old bytes become exactly the 5 deciphered bytes, with no
    // stale tail.
    ASSERT_TRUE(cipher.DecryptFile(folder.file("in.bf"), folder.file("out.txt"), true, "k"));
    EXPECT_EQ(folder.read("out.txt"), QByteArray("curto"));

    folder.write("old.bf", QByteArray(5000, 'o'));
    ASSERT_TRUE(cipher.EncryptFile(folder.file("in.txt"), folder.file("old.bf"), true, "k"));
    // Five data bytes give 12+5 = 17 bytes, rounded up to 24. The 5000-byte file must shrink to
    // that.
    EXPECT_EQ(folder.read("old.bf").size(), 24);
}

TEST_F(BlowfishFiles, RefusedInputsAndOutputsCreateNothing) {
    folder.write("in.txt", content);
    QDir(folder.path()).mkdir("sub");
    struct Case {
        const char *why;
        QString in, out;
        bool overwrite;
    };
    // Every case has overwrite set to true, so each refusal comes from the path itself and not
    // from an existing output.
    const Case cases[] = {
        {"missing input", folder.file("missing.txt"), folder.file("new.bf"), true},
        {"input is a folder", folder.file("sub"), folder.file("new.bf"), true},
        {"empty input path", QString(), folder.file("new.bf"), true},
        {"output folder missing", folder.file("in.txt"), folder.file("nowhere/new.bf"), true},
        {"output under a file", folder.file("in.txt"), folder.file("in.txt/new.bf"), true},
        {"output is a folder", folder.file("in.txt"), folder.file("sub"), true},
    };
    for (const auto &c : cases) {
        EXPECT_FALSE(cipher.EncryptFile(c.in, c.out, c.overwrite, "k")) << c.why;
        EXPECT_FALSE(cipher.DecryptFile(c.in, c.out, c.overwrite, "k")) << c.why;
        // A refused call must create no file, not even an empty output.
        EXPECT_EQ(entries(), QStringList{"in.txt"}) << c.why;
        EXPECT_TRUE(QDir(folder.file("sub")).isEmpty()) << c.why;
    }
}

TEST_F(BlowfishFiles, AFailedWriteKeepsTheOldOutputWhole) {
    // 64 KiB of input makes the output far larger than the 4096-byte limit set below.
    folder.write("in.txt", QByteArray(64 * 1024, 'a'));
    folder.write("out.bf", "old output");
    // Limit file size so that writing the new output fails part-way.
    struct rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // SIGXFSZ is ignored, so exceeding the size limit makes the write fail with an error instead
    // of ending the test process.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool ok = cipher.EncryptFile(folder.file("in.txt"), folder.file("out.bf"), true, "k");
    // The limit and handler are restored right after the call, so the checks and the tests that
    // follow run without the limit.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(ok);
    // The failed write must leave the earlier output exactly as it was.
    EXPECT_EQ(folder.read("out.bf"), QByteArray("old output"));
    EXPECT_EQ(entries(), (QStringList{"in.txt", "out.bf"})) << "no temporary file left behind";
}

TEST_F(BlowfishFiles, DecryptFileWritesWhatADamagedFrameGivesAndReturnsTrue) {
    folder.write("in.txt", content);
    ASSERT_TRUE(cipher.EncryptFile(folder.file("in.txt"), folder.file("in.bf"), false, "certa"));
    clsCrypBlowfish reader;
    // A wrong key still counts as success for the file member. Only lastFrameOk() reports the
    // failed frame check.
    EXPECT_TRUE(reader.DecryptFile(folder.file("in.bf"), folder.file("out.txt"), false, "errada"));
    EXPECT_FALSE(reader.lastFrameOk());
    // Nothing is removed on failure, so the output is as long as the enciphered input.
    EXPECT_EQ(folder.read("out.txt").size(), folder.read("in.bf").size());
}

TEST_F(BlowfishFiles, DecryptFileOfWhatIsNoFrameWritesTheBytesAsTheyStandAndReturnsTrue) {
    struct Case {
        const char *why;
        QByteArray in;
    };
    // The inputs are 0, 5 and 19 bytes long, covering no block, less than a block, and two blocks
    // plus a 3-byte tail.
    const Case cases[] = {
        {"empty file", QByteArray()},
        {"shorter than a block", QByteArray("12345")},
        {"whole blocks and a tail", QByteArray(16, '\0') + "xyz"},
    };
    for (const auto &c : cases) {
        folder.write("in.bf", c.in);
        folder.write("out.txt", "old output");
        ASSERT_TRUE(cipher.DecryptFile(folder.file("in.bf"), folder.file("out.txt"), true, "k")) << c.why;
        EXPECT_FALSE(cipher.lastFrameOk()) << c.why;
        const QByteArray out = folder.read("out.txt");
        EXPECT_EQ(out.size(), c.in.size()) << c.why;
        // The tail of size % 8 bytes is never deciphered. For 19 bytes that is "xyz"; for 5 bytes
        // the whole input stays as it was.
        EXPECT_EQ(out.right(c.in.size() % 8), c.in.right(c.in.size() % 8)) << c.why << ": the tail is unchanged";
    }
}

TEST_F(BlowfishFiles, EmptyInputIsEncipheredToAnEmptyDataFrame) {
    folder.write("empty.txt", QByteArray());
    ProgressLog log(cipher);
    ASSERT_TRUE(cipher.EncryptFile(folder.file("empty.txt"), folder.file("empty.bf"), false, "k"));
    // Empty data still gives a 16-byte frame: 12 head and size bytes rounded up to two blocks.
    EXPECT_EQ(folder.read("empty.bf").size(), 16);
    ASSERT_TRUE(cipher.DecryptFile(folder.file("empty.bf"), folder.file("back.txt"), false, "k"));
    EXPECT_TRUE(QFile::exists(folder.file("back.txt")));
    EXPECT_TRUE(folder.read("back.txt").isEmpty());
    // Each two-block pass raises 0 and 50 at its blocks, then 100 after a valid frame; this
    // happens once for encrypt and once for decrypt.
    EXPECT_EQ(log.events, (std::vector<int>{0, 50, 100, 0, 50, 100}));
}

} // namespace
