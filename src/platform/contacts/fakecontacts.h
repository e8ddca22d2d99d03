#pragma once
// A contact source for tests: gives the book it was given, or fails with the
// error it was given, and counts its reads.

#include "platform/contacts/contactsource.h"
#include "platform/error.h"

#include <optional>

namespace zp::contacts {

class FakeContactSource : public ContactSource {
public:
    FakeContactSource() = default;
    explicit FakeContactSource(ContactBook book) : m_book(std::move(book)) {}

    ContactBook read() override;

    // Adds a contact with up to three (type, address) pairs.
    FakeContactSource &contact(const QString &name, const QList<Address> &addresses = {});
    FakeContactSource &list(const QString &name, const QStringList &members);
    FakeContactSource &other(const QString &name);
    // Makes every later read fail with that error.
    void failWith(const Error &error) { m_failure = error; }
    int reads() const { return m_reads; }

private:
    ContactBook m_book;
    std::optional<Error> m_failure;
    int m_reads = 0;
};

} // namespace zp::contacts
