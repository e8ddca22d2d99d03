// The key holder of the cipher classes: a new key wipes the old text and
// schedule, and so does the holder's end.

#include "cipher/keyholder.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <new>

using zp::cipher::KeyHolder;

namespace {

// A schedule whose 64 words make 256 bytes the tests can check for wiping, and whose nonzero
// default rounds tells a freshly built schedule apart from memory that was only set to zero.
struct Schedule {
    std::array<std::uint32_t, 64> words{};
    int rounds = 16; // a default that is not zero, as some schedules have
};

// Returns true when each of the size bytes at data equals value; a size of zero gives true.
bool allBytes(const void *data, std::size_t size, unsigned char value) {
    const auto *p = static_cast<const unsigned char *>(data);
    for (std::size_t i = 0; i < size; ++i)
        if (p[i] != value)
            return false;
    return true;
}

} // namespace

TEST(KeyHolder, ANewKeyStartsFromAFreshScheduleAndTheNewText) {
    KeyHolder<Schedule> key;
    EXPECT_TRUE(key.text().isEmpty());
    EXPECT_EQ(key.schedule().rounds, 16);

    // replace returns a reference to the holder's own schedule, which the test then fills so the
    // next replace has something to wipe.
    Schedule &first = key.replace(QStringLiteral("primeira"));
    first.words.fill(0xA5A5A5A5u);
    first.rounds = 3;
    EXPECT_EQ(key.text(), QStringLiteral("primeira"));

    Schedule &second = key.replace(QStringLiteral("segunda"));
    // The second replace hands back the same schedule object, reset rather than reallocated.
    EXPECT_EQ(&second, &key.schedule());
    EXPECT_EQ(key.text(), QStringLiteral("segunda"));
    EXPECT_TRUE(allBytes(second.words.data(), sizeof second.words, 0)) << "the old schedule is gone";
    // rounds back at 16, not 3 and not 0, shows replace rebuilt a default schedule instead of only
    // zeroing its bytes.
    EXPECT_EQ(second.rounds, 16);

    key.schedule().words.fill(7);
    key.clear();
    EXPECT_TRUE(key.text().isEmpty());
    EXPECT_TRUE(allBytes(key.schedule().words.data(), sizeof key.schedule().words, 0));
}

TEST(KeyHolder, TheScheduleIsWipedWhenTheHolderEnds) {
    // The holder is built in a local buffer by placement new so its bytes can still be read after
    // the destructor runs; the buffer is never reused afterwards.
    alignas(KeyHolder<Schedule>) unsigned char storage[sizeof(KeyHolder<Schedule>)];
    auto *key = new (storage) KeyHolder<Schedule>;
    key->replace(QStringLiteral("chave secreta")).words.fill(0x5A5A5A5Au);
    // The schedule's byte offset inside the buffer, checked next to lie wholly within it before
    // those bytes are read.
    const std::size_t offset = std::size_t(reinterpret_cast<unsigned char *>(&key->schedule()) - storage);
    ASSERT_LE(offset + sizeof(Schedule), sizeof storage);
    key->~KeyHolder<Schedule>();
    EXPECT_TRUE(allBytes(storage + offset, sizeof(Schedule), 0));
}
