#pragma once
// Test failures print Qt texts as text, not as byte dumps.

#include <QString>
#include <QStringList>
#include <ostream>

inline void PrintTo(const QString &value, std::ostream *os) { *os << '"' << value.toStdString() << '"'; }

inline void PrintTo(const QStringList &values, std::ostream *os) {
    *os << '{';
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (i > 0)
            *os << ", ";
        PrintTo(values.at(i), os);
    }
    *os << '}';
}
