#pragma once
// Contacts read from vCard files (3.0 and 4.0): one .vcf file, or every *.vcf
// of a folder in name order.
//
// Lines are unfolded (a line starting with a blank or tab continues the one
// before), property and parameter names compare ignoring case, a group prefix
// ("item1.EMAIL") is dropped, and the values we use (FN, EMAIL, KIND, MEMBER,
// UID) are unescaped; every other property (PHOTO...) is skipped undecoded.
//
// - FN is the name. EMAILs are ordered by preference (PREF=n, lowest first;
//   TYPE=pref counts as 1; none after every preferred one), then file order;
//   the first three are kept, typed "X400" for TYPE=x400, else "SMTP".
// - KIND:group (3.0: X-ADDRESSBOOKSERVER-KIND:group) is a list; its MEMBER
//   (X-ADDRESSBOOKSERVER-MEMBER) values give "mailto:" addresses as they
//   stand and "urn:uuid:" the first SMTP address of the card with that UID
//   (in any file of the source); other members are left out. KIND individual,
//   org or none is a contact; any other kind is another item. CATEGORIES make
//   no lists.
// - A card without END, with a line without ":", a VERSION other than 3.0 or
//   4.0, bytes that are not UTF-8 or no FN is skipped (file and line of its
//   BEGIN).
// - A missing or unreadable file or folder, or a file that holds text but no
//   BEGIN:VCARD, fails the read.

#include "platform/contacts/contactsource.h"

#include <QByteArray>

namespace zp::contacts {

class VCardSource : public ContactSource {
public:
    explicit VCardSource(const QString &path) : m_path(path) {}
    ContactBook read() override;

private:
    QString m_path;
};

// Reads the cards of one or more files' bytes; list members are resolved
// once every file is in, so a member may point at a card of a later file.
class VCardParser {
public:
    // Returns false when the bytes hold text but no BEGIN:VCARD.
    bool parse(const QByteArray &bytes, const QString &fileName);
    // Resolves the list members and gives the book.
    ContactBook finish();

private:
    void addCard(const QList<QByteArray> &lines, const QString &fileName, int beginLine);
    QList<Entry> m_entries;
    QList<QStringList> m_pendingMembers; // per entry, raw member values
    QList<QString> m_uids;               // per entry
    QList<Skipped> m_skipped;
};

} // namespace zp::contacts
