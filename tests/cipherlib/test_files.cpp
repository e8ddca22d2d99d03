// File members of the framed classes and RC4.

#include "familysupport.h"

#include "cipherlib/clsCrypRC4.h"
#include "support/testsupport.h"

#include <QDir>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>

using namespace zp;
using namespace zp::test;

namespace {

std::vector<std::pair<const char *, std::function<std::unique_ptr<ByteCipher>()>>> byteKinds() {
    std::vector<std::pair<const char *, std::function<std::unique_ptr<ByteCipher>()>>> kinds;
    for (const auto &kind : framedKinds())
        kinds.emplace_back(kind.name, [&kind] {
            auto c = kind.make();
            kind.key(*c, kind.keyText);
            return std::unique_ptr<ByteCipher>(std::move(c));
        });
    kinds.emplace_back("RC4", [] {
        auto c = std::make_unique<clsCrypRC4>();
        c->Key("chave");
        return std::unique_ptr<ByteCipher>(std::move(c));
    });
    return kinds;
}

// Two CRLF lines of 9 bytes each, then 300 bytes of 0xE7, give 318 bytes that mix line breaks with
// bytes above 127.
const QByteArray content = QByteArray("linha 1\r\nlinha 2\r\n") + QByteArray(300, '\xE7');

TEST(FamilyFiles, RoundTripAndRefusals) {
    for (const auto &[name, make] : byteKinds()) {
        TempFolder folder;
        auto cipher = make();
        folder.write("in.txt", content);
        // Here the replace flag is false and the output does not exist yet. Below, false with an
        // existing output is refused, which is how these tests use the third argument.
        ASSERT_TRUE(cipher->EncryptFile(folder.file("in.txt"), folder.file("in.enc"), false)) << name;
        ASSERT_TRUE(cipher->DecryptFile(folder.file("in.enc"), folder.file("out.txt"), false)) << name;
        EXPECT_EQ(folder.read("out.txt"), content) << name;

        // A missing input and an empty input are both refused, even with replacing allowed, and
        // none of the three calls leaves the "new" output behind.
        EXPECT_FALSE(cipher->EncryptFile(folder.file("missing"), folder.file("new"), true)) << name;
        folder.write("empty", QByteArray());
        EXPECT_FALSE(cipher->EncryptFile(folder.file("empty"), folder.file("new"), true)) << name << ": empty input";
        EXPECT_FALSE(cipher->DecryptFile(folder.file("empty"), folder.file("new"), true)) << name << ": empty input";
        EXPECT_FALSE(QFile::exists(folder.file("new"))) << name;

        folder.write("old", "old output");
        // With replacing off, an existing output is refused in both directions, and its old bytes
        // must stay exactly as they were.
        EXPECT_FALSE(cipher->EncryptFile(folder.file("in.txt"), folder.file("old"), false)) << name;
        EXPECT_FALSE(cipher->DecryptFile(folder.file("in.enc"), folder.file("old"), false)) << name;
        EXPECT_EQ(folder.read("old"), QByteArray("old output")) << name;

        folder.write("long", QByteArray(5000, 'o'));
        // The old 5000-byte output is longer than the 318 decrypted bytes, so the check proves the
        // file is replaced whole and not just overwritten from the start.
        ASSERT_TRUE(cipher->DecryptFile(folder.file("in.enc"), folder.file("long"), true)) << name;
        EXPECT_EQ(folder.read("long"), content) << name << ": replaced whole";

        folder.write("same", content);
        // Input and output name the same file in both directions, and the round trip must still
        // give back the original content.
        ASSERT_TRUE(cipher->EncryptFile(folder.file("same"), folder.file("same"), true)) << name;
        ASSERT_TRUE(cipher->DecryptFile(folder.file("same"), folder.file("same"), true)) << name;
        EXPECT_EQ(folder.read("same"), content) << name << ": same file in and out";
    }
}

TEST(FamilyFiles, ARefusedWriteKeepsTheOldOutput) {
    for (const auto &[name, make] : byteKinds()) {
        TempFolder folder;
        auto cipher = make();
        folder.write("in.txt", QByteArray(64 * 1024, 'a'));
        folder.write("out", "old output");
        struct rlimit saved {};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
        // With SIGXFSZ ignored, a write past the size limit fails with an error and does not end
        // the test process.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = saved;
        // A 4096-byte cap is far below the 64 KiB input, so the encrypted output cannot be written
        // in full.
        small.rlim_cur = 4096;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        const bool ok = cipher->EncryptFile(folder.file("in.txt"), folder.file("out"), true);
        // The limit and the handler are put back before the expectations are checked, so the rest
        // of the run is not capped.
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, oldHandler);
        EXPECT_FALSE(ok) << name;
        EXPECT_EQ(folder.read("out"), QByteArray("old output")) << name;
        // Only in.txt and out may remain, so a refused write leaves no temporary file in the
        // folder.
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files).size(), 2) << name << ": no temporary file left";
    }
}

TEST(FamilyFiles, DecryptFileOfADamagedFrameWritesItAndReturnsTrue) {
    for (const auto &kind : framedKinds()) {
        TempFolder folder;
        auto writer = kind.make(), reader = kind.make();
        kind.key(*writer, kind.keyText);
        // A reader keyed with a different text cannot accept the frame. DecryptFile still returns
        // true, lastFrameOk reports the damage, and the output keeps the encrypted file's size.
        kind.key(*reader, "outra chave qualquer");
        folder.write("in.txt", content);
        ASSERT_TRUE(writer->EncryptFile(folder.file("in.txt"), folder.file("in.enc"), false));
        EXPECT_TRUE(reader->DecryptFile(folder.file("in.enc"), folder.file("out"), false)) << kind.name;
        EXPECT_FALSE(reader->lastFrameOk()) << kind.name;
        EXPECT_EQ(folder.read("out").size(), folder.read("in.enc").size()) << kind.name;
    }
}

} // namespace
