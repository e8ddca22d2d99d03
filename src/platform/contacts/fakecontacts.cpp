/*
 * Builds a test book entry by entry through chainable calls. Each read returns a copy of the book,
 * unless an error has been set.
 */
#include "platform/contacts/fakecontacts.h"

namespace zp::contacts {

ContactBook FakeContactSource::read() {
    // The count rises before the failure check, so a failing read is still counted.
    ++m_reads;
    if (m_failure)
        throw *m_failure;
    // Returned by value, so entries added later do not change a book already read.
    return m_book;
}

FakeContactSource &FakeContactSource::contact(const QString &name, const QList<Address> &addresses) {
    Entry e;
    e.kind = Entry::Contact;
    e.name = name;
    // Only the first three pairs are kept; fewer are kept as given.
    e.addresses = addresses.mid(0, 3);
    m_book.entries << e;
    return *this;
}

FakeContactSource &FakeContactSource::list(const QString &name, const QStringList &members) {
    Entry e;
    e.kind = Entry::List;
    e.name = name;
    e.members = members;
    m_book.entries << e;
    return *this;
}

FakeContactSource &FakeContactSource::other(const QString &name) {
    Entry e;
    e.kind = Entry::Other;
    e.name = name;
    m_book.entries << e;
    return *this;
}

} // namespace zp::contacts
