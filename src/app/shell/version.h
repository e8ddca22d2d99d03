#pragma once
// The program's version (file and product version 3.00.0024).

#include <QString>

namespace zp::shell {

inline constexpr int kVersionMajor = 3;
inline constexpr int kVersionMinor = 0;
inline constexpr int kVersionRevision = 24;

// "3.00.0024", as the version information writes it.
inline QString versionText() {
    return QStringLiteral("%1.%2.%3")
        .arg(kVersionMajor)
        .arg(kVersionMinor, 2, 10, QLatin1Char('0'))
        .arg(kVersionRevision, 4, 10, QLatin1Char('0'));
}

// The program's title.
inline QString programTitle() { return QStringLiteral("ZPontivo"); }

} // namespace zp::shell
