#pragma once
// The project's error: an error number and its description, as the callers
// that report errors show them ("fails with error number N").
//
// Every number the program raises of its own is named in errors::Number and
// has one Portuguese description in one table (error.cpp), which an Error
// made from the number alone takes. A database failure's description is the
// Portuguese text of its condition followed by the driver's own text.

#include <QString>

#include <array>
#include <stdexcept>

namespace zp {

namespace errors {

// name, number
#define ZP_ERROR_NUMBERS(X)                                                                                            \
    X(InvalidProcedureCall, 5)                                                                                         \
    X(Overflow, 6)                                                                                                     \
    X(SubscriptOutOfRange, 9)                                                                                          \
    X(DivisionByZero, 11)                                                                                              \
    X(TypeMismatch, 13)                                                                                                \
    X(FileNotFound, 53)                                                                                                \
    X(DeviceIoError, 57)                                                                                               \
    X(PermissionDenied, 70)                                                                                            \
    X(PathNotFound, 76)                                                                                                \
    X(ObjectNotSet, 91)                                                                                                \
    X(InvalidUseOfNull, 94)                                                                                            \
    X(InvalidFileFormat, 321)                                                                                          \
    X(InvalidPropertyValue, 380)                                                                                       \
    X(InvalidPicture, 481)                                                                                             \
    X(PrinterError, 482)                                                                                               \
    X(NoCurrentRecord, 3021)                                                                                           \
    X(FieldNotFound, 3265)                                                                                             \
    X(ObjectClosed, 3709)                                                                                              \
    X(ConnectionWrongThread, -2147417842) /* 0x8001010E */                                                             \
    X(IndexOutOfBounds, 35600)                                                                                         \
    X(KeyNotUnique, 35602)                                                                                             \
    X(LoginFailed, -2147217843)            /* 0x80040E4D */                                                            \
    X(ConnectionFailed, -2147467259)       /* 0x80004005 */                                                            \
    X(MissingObject, -2147217865)          /* 0x80040E37 */                                                            \
    X(Syntax, -2147217900)                 /* 0x80040E14 */                                                            \
    X(RowChanged, -2147217864)             /* 0x80040E38 */                                                            \
    X(TransactionAlreadyOpen, -2147168237) /* 0x8004D013 */                                                            \
    X(NoTransaction, -2147168242)          /* 0x8004D00E */

enum Number : int {
#define ZP_ERROR_ENUMERATOR(name, number) name = number,
    ZP_ERROR_NUMBERS(ZP_ERROR_ENUMERATOR)
#undef ZP_ERROR_ENUMERATOR
};

// Every number of Number, in the order above.
inline constexpr std::array allNumbers{
#define ZP_ERROR_ITEM(name, number) Number::name,
    ZP_ERROR_NUMBERS(ZP_ERROR_ITEM)
#undef ZP_ERROR_ITEM
};

// The Portuguese description of a number the program raises ("" for any
// other number, a driver's native one for instance).
QString description(int number);

// The table's description of a number with a call site's addition: the
// addition in brackets, or the addition alone when it begins with the
// table's text.
QString tableText(Number number, const QString &addition);

// What a database failure was, as the program tells them apart.
enum class DatabaseCondition {
    Busy,          // another program holds the lock; the wait ran out
    LoginFailed,   // the login or password was refused
    Unreachable,   // no connection to the server or file
    MissingObject, // a table or view that does not exist
    Syntax,        // a statement the database did not understand
    Refused,       // any other failure of a statement
};
QString description(DatabaseCondition condition);

// The system's own text for errno value err (thread-safe).
QString systemText(int err);

// The text shown for a failure: the Portuguese description, then the
// detail (a driver's or the system's own text) in brackets when there is one.
QString withDetail(const QString &description, const QString &detail);

// A text not of the program's own (an unexpected exception) as shown.
QString unexpectedText(const QString &detail);

} // namespace errors

class Error : public std::runtime_error {
public:
    Error(int number, const QString &description)
        : std::runtime_error(description.toStdString()), m_number(number), m_description(description) {}
    // detail: the system's own words (a file system's error, for instance),
    // for the program's log; the description is what the user reads.
    Error(int number, const QString &description, const QString &detail) : Error(number, description) {
        m_detail = detail;
    }
    // The number with its description from the table.
    explicit Error(errors::Number number) : Error(int(number), errors::description(number)) {}
    // A number of the table takes the table's text; what the call site adds
    // follows in brackets ("Permissão negada (Não foi possível gravar ...)"),
    // or stands as it is when it begins with the table's text ("Campo
    // inexistente: Nome"). detail: as above, for the program's log.
    Error(errors::Number number, const QString &addition) : Error(int(number), errors::tableText(number, addition)) {}
    Error(errors::Number number, const QString &addition, const QString &detail)
        : Error(int(number), errors::tableText(number, addition), detail) {}

    int number() const { return m_number; }
    const QString &description() const { return m_description; }
    const QString &detail() const { return m_detail; }

private:
    int m_number;
    QString m_description;
    QString m_detail;
};

} // namespace zp
