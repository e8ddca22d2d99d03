#pragma once
// The address book the contact picker reads: entries in the book's order, each
// a contact (a name and up to three address pairs), a distribution list (a
// name and its members' addresses) or another kind of item (no row).
//
// Reading fails as a whole (zp::Error with a number and a description) when
// the book cannot be read at all; entries that are malformed are left out and
// listed in `skipped`, so the caller can say which.

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <memory>

namespace zp::contacts {

struct Address {
    QString type; // "SMTP", "X400"
    QString address;
};

struct Entry {
    enum Kind { Contact, List, Other };
    Kind kind = Contact;
    QString name;             // a contact's full name, a list's name
    QList<Address> addresses; // a contact's, most preferred first, at most three
    QStringList members;      // a list's member addresses, in member order
};

// An entry left out: where it starts and why.
struct Skipped {
    QString file;
    int line = 0;
    QString reason;
};

} // namespace zp::contacts

// Moved in memory as they stand when a list of them grows.
Q_DECLARE_TYPEINFO(zp::contacts::Address, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(zp::contacts::Entry, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(zp::contacts::Skipped, Q_RELOCATABLE_TYPE);

namespace zp::contacts {

struct ContactBook {
    QList<Entry> entries;
    QList<Skipped> skipped;
};

class ContactSource {
public:
    virtual ~ContactSource() = default;
    // The whole book. Throws zp::Error when it cannot be read.
    virtual ContactBook read() = 0;
};

// A card's text (a value in a reason, a name in the picker's list) as it is
// shown: one line of at most length characters, a surrogate pair never cut,
// control characters (C0, C1, line and paragraph separators) as "?".
QString shownText(QStringView text, qsizetype length);
// The most of a value a reason shows, and of a name the picker's list shows.
constexpr qsizetype ReasonTextLength = 60;
constexpr qsizetype ShownNameLength = 256;
// C0, DEL, C1, and the line and paragraph separators.
constexpr bool isControlCharacter(char16_t u) {
    return u < 0x20 || (u >= 0x7F && u < 0xA0) || u == 0x2028 || u == 0x2029;
}

// The setting that names the book: section "Contactos", key "Origem".
QString sourceSetting();
// The book named by the setting, or contactos.vcf in the data folder
// ($XDG_DATA_HOME/zpontivo) when the setting is blank.
QString sourcePath();
// A vCard source on sourcePath().
std::unique_ptr<ContactSource> defaultSource();

} // namespace zp::contacts
