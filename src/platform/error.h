#pragma once
// The project's error: an error number and its description, as the callers
// that report errors show them ("fails with error number N").
//
// Every number the program raises of its own is named in errors::Number and
// has one Portuguese description in one table (error.cpp). An error made from
// a number of the table always reads the table's text; what the raise site
// adds follows it in brackets. A number that is not the program's own (a
// driver's native number, a library's code) comes as errors::OtherNumber with
// its own description, and such a number that turns out to be one of the
// table still reads the table's text. A database failure's description is the
// Portuguese text of its condition followed by the driver's own text.

#include <QString>

#include <array>
#include <stdexcept>

namespace zp {

namespace errors {

// name, number. The small numbers and the status codes the error reporter
// knows keep the values it and the callers compare with. A condition of the
// program's own takes the status code of that condition (0x8001xxxx, 0x8004xxxx,
// 0x8007xxxx, 0x8009xxxx, negative as 32-bit numbers), so it is never a
// native number of the database drivers (SQL Server's and SQLite's are
// positive), a system or library code, or a number of the reporter's table.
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
    X(NoTransaction, -2147168242)          /* 0x8004D00E */                                                            \
    X(RowDeleted, -2147217885)             /* 0x80040E23 */                                                            \
    X(InvalidPassPhrase, -2146893821)      /* 0x80090003 */                                                            \
    X(UnreadableArchive, -2147023504)      /* 0x80070570 */                                                            \
    X(ArchiveNotMade, -2147024814)         /* 0x80070052 */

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

// The number named by value, when it is one of the table.
const Number *numberOf(int value);

// A number that is not of the table: a driver's native number, a library's
// or the system's code. A number of the table never converts to it, so the
// free-text form of Error cannot take one.
class OtherNumber {
public:
    explicit constexpr OtherNumber(int value) : m_value(value) {}
    OtherNumber(Number) = delete;
    constexpr int value() const { return m_value; }

private:
    int m_value;
};

// The Portuguese description of a number the program raises ("" for any
// other number, a driver's native one for instance).
QString description(int number);

// The table's description of a number with a call site's addition in
// brackets. An addition that repeats the table's text adds only what follows
// it ("Campo inexistente: Nome" adds "Nome"), so no sentence is said twice.
QString tableText(Number number, const QString &addition);

// What a database failure was, as the program tells them apart.
enum class DatabaseCondition {
    Busy,          // another program holds the lock; the wait ran out
    LoginFailed,   // the login or password was refused
    Unreachable,   // no connection to the server or file
    MissingObject, // a table or view that does not exist
    Syntax,        // a statement the database did not understand
    DiskFailed,    // the disk under the database failed a read or a write
    Refused,       // any other failure of a statement
};
QString description(DatabaseCondition condition);

// The system's own text for errno value err (thread-safe).
QString systemText(int err);

// The text shown for a failure: the Portuguese description, then the
// detail (a driver's or the system's own text) in brackets when there is one.
// A detail that starts with a quoted name the description already quotes
// ("A pasta \"X\" não existe." with "\"X\": No such file or directory")
// leaves the name out of the brackets.
QString withDetail(const QString &description, const QString &detail);

// A text not of the program's own (an unexpected exception) as shown.
QString unexpectedText(const QString &detail);

} // namespace errors

class Error : public std::runtime_error {
public:
    // The number with its description from the table.
    explicit Error(errors::Number number) : Error(number, QString()) {}
    // What the call site adds follows the table's text in brackets
    // ("Permissão negada (Não foi possível gravar ...)"). detail: the
    // system's own words (a file system's error, for instance), for the
    // program's log; the description is what the user reads.
    Error(errors::Number number, const QString &addition) : Error(int(number), addition, Text::OfTable) {}
    Error(errors::Number number, const QString &addition, const QString &detail) : Error(number, addition) {
        m_detail = detail;
    }
    // A number not of the table with its own description; should the value be
    // one of the table after all, the table's text comes first all the same.
    Error(errors::OtherNumber number, const QString &description) : Error(number.value(), description, Text::OfTable) {}
    Error(errors::OtherNumber number, const QString &description, const QString &detail) : Error(number, description) {
        m_detail = detail;
    }

    int number() const { return m_number; }
    const QString &description() const { return m_description; }
    const QString &detail() const { return m_detail; }

protected:
    enum class Text {
        OfTable,    // a number of the table reads the table's text first
        AsDescribed // a database driver's failure, described by its condition
    };
    Error(int number, const QString &text, Text how) : Error(shown(number, text, how), number) {}

private:
    Error(const QString &description, int number)
        : std::runtime_error(description.toStdString()), m_number(number), m_description(description) {}
    static QString shown(int number, const QString &text, Text how);

    int m_number;
    QString m_description;
    QString m_detail;
};

} // namespace zp
