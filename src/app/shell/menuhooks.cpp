/*
 * Keeps one registry, built on first use, holding the seeding hook and the window factories by
 * name; registering a name again replaces its factory, and an unknown name gives an empty factory.
 */
#include "app/shell/menuhooks.h"

#include <QHash>

namespace zp::menuhooks {

namespace {

struct Registry {
    SeedFunction seed;
    QHash<QString, WindowFactory> windows;
};

Registry &registry() {
    static Registry instance;
    return instance;
}

} // namespace

void setSeeding(SeedFunction seed) { registry().seed = std::move(seed); }

const SeedFunction &seeding() { return registry().seed; }

void registerWindow(const QString &name, WindowFactory factory) { registry().windows.insert(name, std::move(factory)); }

WindowFactory windowFactory(const QString &name) { return registry().windows.value(name); }

void clear() {
    registry().seed = {};
    registry().windows.clear();
}

} // namespace zp::menuhooks
