/*
 * Zeroes secret buffers in place through volatile writes, then empties them. overwrite does
 * nothing and returns false on an empty or shared buffer, while wipe empties it either way.
 */
#include "platform/core/secret.h"

#include <cstring>

namespace zp {

void wipeMemory(void *data, std::size_t size) {
    if (!data || size == 0)
        return;
    // Through a volatile pointer, so the stores are not dropped as dead.
    volatile unsigned char *p = static_cast<volatile unsigned char *>(data);
    for (std::size_t i = 0; i < size; ++i)
        p[i] = 0;
}

bool overwrite(QString &text) {
    // data() on a shared buffer would first copy it, so the zeros would land only in the new copy.
    if (text.isEmpty() || !text.isDetached())
        return false;
    // The size in bytes is the character count times sizeof(QChar).
    wipeMemory(text.data(), std::size_t(text.size()) * sizeof(QChar));
    return true;
}

bool overwrite(QByteArray &bytes) {
    if (bytes.isEmpty() || !bytes.isDetached())
        return false;
    wipeMemory(bytes.data(), std::size_t(bytes.size()));
    return true;
}

void wipe(QString &text) {
    overwrite(text);
    text.clear();
}

void wipe(QByteArray &bytes) {
    overwrite(bytes);
    bytes.clear();
}

void wipe(QStringList &texts) {
    for (QString &t : texts)
        wipe(t);
    texts.clear();
}

} // namespace zp
