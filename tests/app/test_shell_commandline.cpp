// The program's command line: joining of the arguments and the overwriting
// of the password argument.

#include "app/shell/commandline.h"

#include <QByteArray>
#include <QList>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// An argv made of writable copies of the given arguments (program name first).
class FakeArgv {
public:
    // Builds three layers: m_storage holds the texts with the program name first, m_buffers holds
    // a NUL-terminated writable copy of each, and m_argv points into those buffers. Every buffer
    // exists before any pointer is taken, and the pointer list ends with a null, as a real argv
    // does.
    explicit FakeArgv(const std::vector<std::string> &args) {
        m_storage.emplace_back("zpontivo");
        for (const std::string &a : args)
            m_storage.push_back(a);
        for (std::string &s : m_storage) {
            m_buffers.emplace_back(s.begin(), s.end());
            m_buffers.back().push_back('\0');
        }
        for (std::vector<char> &b : m_buffers)
            m_argv.push_back(b.data());
        m_argv.push_back(nullptr);
    }
    // Counts the program name but not the closing null pointer, so FakeArgv({"a", "b"}) gives 3.
    int argc() const { return int(m_buffers.size()); }
    char **argv() { return m_argv.data(); }
    // The raw bytes of argument i (without the final NUL).
    QByteArray raw(int i) const { return QByteArray(m_buffers[i].data(), int(m_buffers[i].size()) - 1); }

private:
    std::vector<std::string> m_storage;
    // Each buffer is a separate vector, so the code under test may write into an argument without
    // touching its neighbours.
    std::vector<std::vector<char>> m_buffers;
    std::vector<char *> m_argv;
};

} // namespace

// The joined text leaves out argv[0] (the program name "zpontivo") and keeps a blank that lies
// inside one argument, as in "pass word;". With no arguments after the program name, the result
// equals an empty QString.
TEST(ShellCommandLine, ArgumentsAreJoinedWithOneBlank) {
    FakeArgv args({"srv;", "joana;", "pass word;"});
    EXPECT_EQ(zp::shell::commandLineText(args.argc(), args.argv()), QStringLiteral("srv; joana; pass word;"));
    FakeArgv none({});
    EXPECT_EQ(zp::shell::commandLineText(none.argc(), none.argv()), QString());
}

// The password is the third semicolon field. Each of its bytes becomes a NUL, and the length of
// every argument stays the same. For "seguranç" plus "a", that is 7 ASCII bytes, 2 bytes for ç and
// 1 for a, so 10 NULs. A password split as "pass" | "word;" loses 4 bytes in each argument and
// keeps the final ";".
TEST(ShellCommandLine, PasswordBytesAreOverwrittenInPlace) {
    struct Case {
        const char *name;
        std::vector<std::string> args;
        std::vector<QByteArray> after; // raw bytes of each argument afterwards
    };
    const std::vector<Case> cases = {
        {"one argument", {"sqlite:/x.db;joana;segredo"}, {QByteArray("sqlite:/x.db;joana;") + QByteArray(7, '\0')}},
        {"final semicolon and a fourth field kept",
         {"srv;joana;segredo;mais"},
         {QByteArray("srv;joana;") + QByteArray(7, '\0') + QByteArray(";mais")}},
        {"fields in separate arguments",
         {"srv;", "joana;", "segredo"},
         {QByteArray("srv;"), QByteArray("joana;"), QByteArray(7, '\0')}},
        {"password spread over two arguments",
         {"srv;joana;pass", "word;"},
         {QByteArray("srv;joana;") + QByteArray(4, '\0'), QByteArray(4, '\0') + QByteArray(";")}},
        {"no password field", {"srv;joana"}, {QByteArray("srv;joana")}},
        {"non-ASCII password",
         {"srv;joana;seguran\xc3\xa7"
          "a"},
         {QByteArray("srv;joana;") + QByteArray(10, '\0')}},
    };
    for (const Case &c : cases) {
        FakeArgv args(c.args);
        zp::shell::scrubPasswordArgument(args.argc(), args.argv());
        // Index i + 1 skips the program name. raw() returns the NULs too, so a shortened or
        // lengthened argument fails the comparison.
        for (std::size_t i = 0; i < c.after.size(); ++i)
            EXPECT_EQ(args.raw(int(i) + 1), c.after[i]) << c.name << " argument " << i + 1;
    }
}
