#pragma once
// The key a cipher object keeps between calls: the key text it was set from
// and the schedule (round keys, tables) made from it. Both are wiped when a
// new key replaces them and when the holder goes, so no key outlives its use.
//
// The schedule is a plain value (trivially copyable): it is overwritten as
// raw memory, then set back to its default value.

#include "platform/core/secret.h"

#include <QString>
#include <type_traits>

namespace zp::cipher {

template <class Schedule>
class KeyHolder {
    static_assert(std::is_trivially_copyable_v<Schedule>, "a schedule is wiped as raw memory");

public:
    KeyHolder() = default;
    ~KeyHolder() {
        wipe(m_text);
        wipeMemory(&m_schedule, sizeof m_schedule);
    }
    KeyHolder(const KeyHolder &) = delete;
    KeyHolder &operator=(const KeyHolder &) = delete;

    // The key text in force ("" when none was kept).
    const QString &text() const { return m_text; }
    Schedule &schedule() { return m_schedule; }
    const Schedule &schedule() const { return m_schedule; }

    // Wipes the text and schedule in force and keeps the new text; returns the
    // schedule, back at its default value, for the caller to build.
    Schedule &replace(const QString &text) {
        clear();
        m_text = text;
        return m_schedule;
    }

    // Wipes the text and schedule; the schedule is back at its default value.
    void clear() {
        wipe(m_text);
        wipeMemory(&m_schedule, sizeof m_schedule);
        m_schedule = Schedule{};
    }

private:
    QString m_text;
    Schedule m_schedule{};
};

} // namespace zp::cipher
