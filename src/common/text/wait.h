#pragma once
// Blocking wait on the wall clock, without processing window messages.

#include <QDateTime>
#include <functional>

namespace zp::text {

// Espera with the clock given, so a test can move it.
void waitWholeSeconds(int NSec, const std::function<QDateTime()> &now);

} // namespace zp::text

namespace zp::Tessun {

// Returns once the clock, read in whole seconds, is NSec seconds past the
// call's whole second (with 1: at the clock's next whole second). NSec <= 0
// returns at once.
void Espera(int NSec);

} // namespace zp::Tessun
