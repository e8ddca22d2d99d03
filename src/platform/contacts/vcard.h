#pragma once
// Contacts read from vCard files (2.1, 3.0 and 4.0): one .vcf file, or every
// *.vcf of a folder in name order.
//
// A UTF-8 byte-order mark at the start of any line is skipped (books joined
// from several exports carry one each), and BEGIN:VCARD and END:VCARD are
// matched past anything else that shows nothing at a line's start: blanks
// (no-break spaces too), default-ignorable characters (zero-width spaces,
// joiners, direction marks, soft hyphens, another byte-order mark), NUL and
// the bytes of a UTF-16 byte-order mark. Outside a card, a line that holds
// BEGIN:VCARD among other text is a card skipped, never text between cards.
// Lines are unfolded (a line starting
// with a blank or tab continues the one before; a quoted-printable value
// ending in "=" goes on in the next line), property and parameter names
// compare ignoring case, a group prefix ("item1.EMAIL") is dropped, and the
// values we use (FN, N, EMAIL, KIND, MEMBER, UID) are decoded
// (ENCODING=QUOTED-PRINTABLE or a bare QUOTED-PRINTABLE; CHARSET=, UTF-8 when
// none, Windows-1252 and ISO-8859-1 among others) and unescaped; every other
// property (PHOTO...) is skipped undecoded.
//
// - FN is the name (for 2.1 without FN, the parts of N). EMAILs are ordered
//   by preference (PREF=n, lowest first; TYPE=pref or a bare PREF counts as
//   1; none after every preferred one), then file order; the first three are
//   kept, typed "X400" for TYPE=x400, else "SMTP".
// - KIND:group (3.0: X-ADDRESSBOOKSERVER-KIND:group) is a list; its MEMBER
//   (X-ADDRESSBOOKSERVER-MEMBER) values give "mailto:" addresses as they
//   stand and "urn:uuid:" the first SMTP address of the card with that UID
//   (in any file of the source); other members are left out. KIND individual,
//   org or none is a contact; any other kind is another item. CATEGORIES make
//   no lists.
// - A card is skipped, with the file and line of its BEGIN and the reason,
//   when it has no END, a line without ":", a VERSION other than 2.1, 3.0 or
//   4.0, bytes that are not text in its character set, no name, or an address
//   that is not one recipient: a control character in it, or a "," or ";" in
//   an SMTP address. What a reason shows of the card's own text (the
//   version, the character set, the address) is one line, cut to
//   ReasonTextLength characters, its control characters as "?".
// - Only regular files (after links) of at most MaxFileSize bytes are read.
//   A single file that cannot be read, or holds text but no BEGIN:VCARD,
//   fails the read; in a folder such a file is skipped (line 0, its reason)
//   and the other files make the book. In a folder each file (device and
//   inode) is read once, under its first name, and every byte read, of any
//   file, counts towards MaxFolderSize: a file that would pass it, and every
//   file after it is reached, is skipped, named. A missing or unreadable
//   folder fails.

#include "platform/contacts/contactsource.h"
#include "platform/fs/reading.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QStringList>
#include <QStringView>
#include <algorithm>
#include <utility>

namespace zp::contacts {

class VCardSource : public ContactSource {
public:
    // The largest book file read, and the most a folder's files read add up to.
    static constexpr qint64 MaxFileSize = 64 * 1024 * 1024;
    static constexpr qint64 MaxFolderSize = MaxFileSize;

    explicit VCardSource(const QString &path) : m_path(path) {}
    ContactBook read() override;

private:
    ContactBook readFolder(const QString &where);
    QString m_path;
};

// Reads the cards of one or more files; list members are resolved once every
// file is in, so a member may point at a card of a later file.
class VCardParser {
public:
    enum class Outcome { Read, NotVCard, TooLarge, Failed };
    // A piece read at a time fits the processor's cache.
    static constexpr qsizetype PieceSize = 256 * 1024;

    explicit VCardParser(qsizetype pieceSize = PieceSize) : m_pieceSize(std::max<qsizetype>(1, pieceSize)) {}
    // Reads an open file's cards a piece at a time, so that its bytes are
    // never held whole, and at most limit bytes of it. NotVCard: it holds text
    // but no BEGIN:VCARD; TooLarge: it goes on past limit; Failed: a read
    // error, the system's text in *error. On anything but Read no card of the
    // file is kept. *bytes: the bytes read, whatever the outcome (at most
    // limit + 1).
    Outcome read(fs::RegularFile &file, qint64 limit, const QString &fileName, QString *error = nullptr,
                 qint64 *bytes = nullptr);
    // Resolves the list members and gives the book.
    ContactBook finish();

private:
    friend class CardLines;
    // A card read whole: its entry, its UID and its raw MEMBER values.
    void addCard(Entry &&entry, const QString &uid, QStringList &&members);
    qsizetype m_pieceSize;
    QList<Entry> m_entries;
    QList<std::pair<qsizetype, QStringList>> m_pendingMembers; // a list's entry and its raw member values
    // A UID (lower case) and its first entry. The keys are views of m_uids,
    // which holds the texts in card order, so they are freed in that order.
    QStringList m_uids;
    QHash<QStringView, qsizetype> m_byUid;
    QList<Skipped> m_skipped;
};

} // namespace zp::contacts
