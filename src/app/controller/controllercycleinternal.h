#pragma once
// What the phases of a controller cycle share (controllercycle*.cpp only).

#include "app/controller/controllercycle.h"

#include <QList>
#include <QString>

namespace zp::db {
class Connection;
} // namespace zp::db

namespace zp::cycle {

// strFiltroTipos: the handled types, as a fixed condition.
extern const QString kTypeFilter;

// A column as the cycle reads it (cycleColumnText).
inline QString textOf(const QVariant &value) { return cycleColumnText(value); }

// The authorised entities, by code.
QList<ControllerCycle::Entity> readEntities(db::Connection &conn);

} // namespace zp::cycle
