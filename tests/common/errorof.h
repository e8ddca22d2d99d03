#pragma once
// The number of the zp::Error a call throws, 0 when it throws none.

#include "platform/error.h"

#include <functional>

namespace zp::test {

inline int errorOf(const std::function<void()> &f) {
    try {
        f();
    } catch (const Error &e) {
        return e.number();
    }
    return 0;
}

} // namespace zp::test
