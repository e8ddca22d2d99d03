/*
 * Holds the one process-wide pointer to the installed Faults and the FaultPlan checks. Each
 * FaultPlan check fails an operation only when its flag is set and the path contains pathContains,
 * or that text is empty, and counts each such failure in hits. ScopedFaults swaps its Faults in
 * and puts the one before back on destruction.
 */
#include "platform/fs/faults.h"

#include "platform/fs/internal.h"

#include <utility>

namespace zp::fs {

namespace {

// Null until a ScopedFaults installs one; detail::faults() hands it out.
Faults *g_faults = nullptr;

} // namespace

Faults *detail::faults() { return g_faults; }

bool FaultPlan::matches(const QString &path) const { return pathContains.isEmpty() || path.contains(pathContains); }

bool FaultPlan::failCreate(const QString &path) {
    if (!createFails || !matches(path))
        return false;
    ++hits;
    return true;
}

qint64 FaultPlan::writeLimit(const QString &path) {
    if (failAfterBytes < 0 || !matches(path))
        return -1;
    ++hits;
    return failAfterBytes;
}

bool FaultPlan::failSync(const QString &path) {
    if (!syncFails || !matches(path))
        return false;
    ++hits;
    return true;
}

bool FaultPlan::failRename(const QString &from, const QString &to) {
    if (!renameFails || !(matches(from) || matches(to)))
        return false;
    ++hits;
    return true;
}

bool FaultPlan::failRemove(const QString &path) {
    if (!removeFails || !matches(path))
        return false;
    ++hits;
    return true;
}

bool FaultPlan::failLockOpen(const QString &path) {
    if (!lockOpenFails || !matches(path))
        return false;
    ++hits;
    return true;
}

bool FaultPlan::failRead(const QString &path) {
    if (!readFails || !matches(path))
        return false;
    ++hits;
    return true;
}

// std::exchange keeps the one installed before, so nested scopes restore in reverse order.
ScopedFaults::ScopedFaults(Faults &faults) : m_previous(std::exchange(g_faults, &faults)) {}

ScopedFaults::~ScopedFaults() { g_faults = m_previous; }

} // namespace zp::fs
