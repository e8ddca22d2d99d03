#pragma once
// Wiping copies of secrets (passwords, the message pass phrase, key texts and
// key tables) when they are released: the bytes are overwritten in place,
// then the text is emptied. A buffer still shared with another copy is only
// let go (overwriting it would change that copy): its last holder wipes it.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstddef>

namespace zp {

// Overwrites the characters in place (with zeros) when this copy alone holds
// them; returns whether it did. The size stays.
bool overwrite(QString &text);
bool overwrite(QByteArray &bytes);

// Overwrites, then empties.
void wipe(QString &text);
void wipe(QByteArray &bytes);
void wipe(QStringList &texts);

// Overwrites raw memory in a way the compiler keeps.
void wipeMemory(void *data, std::size_t size);

// Wipes a local copy on every way out of its scope.
template <typename T>
class WipeOnExit {
public:
    explicit WipeOnExit(T &value) : m_value(value) {}
    ~WipeOnExit() { wipe(m_value); }
    WipeOnExit(const WipeOnExit &) = delete;
    WipeOnExit &operator=(const WipeOnExit &) = delete;

private:
    T &m_value;
};

} // namespace zp
