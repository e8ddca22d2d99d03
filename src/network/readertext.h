#pragma once
// A column of the current row as text: nothing when the column is missing
// or null, so callers tell a null apart from "".

#include "platform/db/connection.h"

#include <QString>
#include <optional>

namespace zp::network {

inline std::optional<QString> textOf(const db::Reader &reader, const QString &column) {
    if (!reader.hasColumn(column) || reader.isNull(column))
        return std::nullopt;
    return reader.value(column).toString();
}

} // namespace zp::network
