#pragma once
// The number of the zp::Error a call throws, 0 when it throws none.

#include "platform/error.h"

#include <functional>

namespace zp::test {

inline int errorNumber(const std::function<void()> &call) {
    try {
        call();
    } catch (const Error &e) {
        return e.number();
    }
    return 0;
}

} // namespace zp::test
