#pragma once
// The project's error: an error number and its description, as the callers
// that report errors show them ("fails with error number N").

#include <QString>
#include <stdexcept>

namespace zp {

class Error : public std::runtime_error {
public:
    Error(int number, const QString &description)
        : std::runtime_error(description.toStdString()), m_number(number), m_description(description) {}

    int number() const { return m_number; }
    const QString &description() const { return m_description; }

private:
    int m_number;
    QString m_description;
};

// Run-time error numbers shared across the program.
namespace errors {
constexpr int InvalidProcedureCall = 5; // invalid argument
constexpr int Overflow = 6;
constexpr int SubscriptOutOfRange = 9;
constexpr int TypeMismatch = 13;
constexpr int FileNotFound = 53;
constexpr int PermissionDenied = 70;
constexpr int PathNotFound = 76;
} // namespace errors

} // namespace zp
