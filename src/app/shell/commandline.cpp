#include "app/shell/commandline.h"

#include <QStringList>

#include <cstring>

namespace zp::shell {

QString commandLineText(int argc, char **argv) {
    QStringList parts;
    for (int i = 1; i < argc; ++i)
        parts << QString::fromLocal8Bit(argv[i]);
    return parts.join(QLatin1Char(' '));
}

void scrubPasswordArgument(int argc, char **argv) {
    // Walk the joined text byte by byte; the blank joining two arguments is
    // not in memory, so it only counts as a character between fields.
    int separators = 0;
    for (int i = 1; i < argc && separators < 3; ++i) {
        char *arg = argv[i];
        const std::size_t length = std::strlen(arg);
        for (std::size_t k = 0; k < length && separators < 3; ++k) {
            if (arg[k] == ';')
                ++separators;
            else if (separators == 2)
                arg[k] = '\0';
        }
    }
}

} // namespace zp::shell
