#pragma once
// Where each numbered field of a message content lies and how it is read.

#include <array>

namespace zp::records {

enum class FieldKind { Text, Date, Number, Amount, Raw };

struct FieldPlace {
    int start; // 1-based position within its record
    int length;
    FieldKind kind;
};

constexpr int FirstHeaderField = 0;
constexpr int LastHeaderField = 31;
constexpr int FirstDetailField = 32;
constexpr int LastDetailField = 69;
constexpr int FirstTotalsField = 70;
constexpr int LastTotalsField = 93;

constexpr int HeaderLength = 697;
constexpr int DetailLength = 677;
constexpr int TotalsLength = 90;

// Marks a totals record; nothing else tells it from a detail record.
inline constexpr char TotalsMarker[] = "TOTAIS$$$$";

// Fields 0..93, indexed by number.
extern const std::array<FieldPlace, 94> fieldPlaces;

} // namespace zp::records
