#include "app/records/fields.h"

namespace zp::records {

namespace {
constexpr FieldKind T = FieldKind::Text;
constexpr FieldKind D = FieldKind::Date;
constexpr FieldKind N = FieldKind::Number;
constexpr FieldKind A = FieldKind::Amount;
constexpr FieldKind R = FieldKind::Raw;
} // namespace

// Header fields count from the first character of the text as given; detail
// and totals fields from the first non-blank character of their record.
const std::array<FieldPlace, 94> fieldPlaces = {{
    // header record
    {35, 50, T},   // 0  text of a reply (over fields 5, 6 and the start of 7)
    {1, 10, T},    // 1  sender
    {11, 10, T},   // 2  receiver
    {21, 10, D},   // 3  date
    {31, 4, T},    // 4  message type
    {35, 10, T},   // 5  document number
    {45, 10, T},   // 6  receiver's external code
    {55, 50, T},   // 7  receiver's name
    {105, 50, T},  // 8
    {155, 50, T},  // 9
    {205, 10, T},  // 10
    {215, 20, T},  // 11
    {235, 12, T},  // 12
    {247, 3, T},   // 13
    {250, 10, N},  // 14
    {260, 10, D},  // 15
    {270, 20, A},  // 16
    {290, 20, A},  // 17
    {310, 1, T},   // 18
    {311, 30, T},  // 19
    {341, 100, T}, // 20
    {441, 20, T},  // 21
    {461, 3, T},   // 22
    {464, 60, T},  // 23
    {524, 60, T},  // 24
    {584, 30, T},  // 25
    {614, 2, T},   // 26
    {616, 3, T},   // 27
    {619, 3, T},   // 28
    {622, 1, T},   // 29
    {623, 1, T},   // 30
    {624, 50, T},  // 31 description
    // detail record
    {1, 15, T},   // 32 product code
    {16, 70, T},  // 33 product description
    {86, 20, A},  // 34 quantity
    {106, 20, A}, // 35
    {126, 10, A}, // 36
    {136, 10, A}, // 37
    {146, 10, A}, // 38
    {156, 2, R},  // 39
    {158, 10, A}, // 40
    {168, 20, T}, // 41 unit
    {188, 20, A}, // 42
    {208, 20, A}, // 43
    {228, 20, A}, // 44
    {248, 20, A}, // 45
    {268, 20, A}, // 46
    {288, 20, A}, // 47
    {308, 20, A}, // 48
    {328, 20, A}, // 49
    {348, 20, A}, // 50
    {368, 20, A}, // 51
    {388, 20, A}, // 52
    {408, 20, T}, // 53
    {428, 20, T}, // 54
    {448, 20, A}, // 55
    {468, 20, T}, // 56
    {498, 10, T}, // 57 lies after 58
    {488, 10, T}, // 58
    {508, 20, A}, // 59
    {528, 20, A}, // 60
    {548, 20, A}, // 61
    {568, 20, A}, // 62
    {588, 20, A}, // 63
    {608, 20, A}, // 64
    {628, 20, A}, // 65
    {648, 2, T},  // 66
    {650, 5, T},  // 67
    {655, 3, T},  // 68
    {658, 20, A}, // 69
    // totals record, after "TOTAIS$$$$"
    {11, 20, A},  // 70
    {31, 20, A},  // 71
    {51, 20, A},  // 72
    {71, 20, A},  // 73
    {91, 13, A},  // 74
    {104, 13, A}, // 75
    {117, 2, T},  // 76
    {119, 6, A},  // 77
    {125, 13, A}, // 78
    {138, 13, A}, // 79
    {151, 13, A}, // 80
    {164, 2, T},  // 81
    {166, 6, A},  // 82
    {172, 13, A}, // 83
    {185, 13, A}, // 84
    {198, 13, A}, // 85
    {211, 2, T},  // 86
    {213, 6, A},  // 87
    {219, 13, A}, // 88
    {232, 13, A}, // 89
    {245, 13, A}, // 90
    {258, 2, T},  // 91
    {260, 6, A},  // 92
    {266, 13, A}, // 93
}};

} // namespace zp::records
