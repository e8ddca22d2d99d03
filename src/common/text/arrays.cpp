/*
 * Sorts a variant list in place by repeatedly exchanging neighbours. The comparison first
 * classifies each element as empty, null, number or text. Passes repeat until one makes no
 * exchange. A comparison involving a null gives nothing, so a null element is never exchanged, and
 * no other element can move past it.
 */
#include "common/text/arrays.h"

#include "common/text/numbers.h"
#include "platform/error.h"

#include <optional>

namespace zp::Tessun {

namespace {

enum class Kind { Empty, Null, Number, Text };

Kind kindOf(const QVariant &v) {
    if (!v.isValid())
        return Kind::Empty;
    if (v.typeId() == QMetaType::Nullptr)
        return Kind::Null;
    // Bools count as numbers and take the value -1 or 0 from numberOf.
    if (v.typeId() == QMetaType::Bool || text::isNumberType(v))
        return Kind::Number;
    return Kind::Text;
}

double numberOf(const QVariant &v) {
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? -1.0 : 0.0; // True is -1, as in a variant
    return v.toDouble();
}

template <typename T>
int compareValues(const T &a, const T &b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

// a < b: -1, a == b: 0, a > b: 1; nothing when a null takes part.
std::optional<int> compare(const QVariant &a, const QVariant &b) {
    const Kind ka = kindOf(a), kb = kindOf(b);
    if (ka == Kind::Null || kb == Kind::Null)
        return std::nullopt;
    // Two empty elements are equal.
    if (ka == Kind::Empty && kb == Kind::Empty)
        return 0;
    if (ka == Kind::Number || kb == Kind::Number) {
        // An empty element paired with a number is not text; it falls through and reads as 0.
        if (ka == Kind::Text)
            return 1; // a number is less than a text
        if (kb == Kind::Text)
            return -1;
        return compareValues(ka == Kind::Empty ? 0.0 : numberOf(a), kb == Kind::Empty ? 0.0 : numberOf(b));
    }
    // Against a text, an empty element compares as "".
    const QString ta = ka == Kind::Empty ? QString() : a.toString();
    const QString tb = kb == Kind::Empty ? QString() : b.toString();
    // QString::compare returns any negative or positive number. Comparing it with 0 reduces it to
    // -1, 0 or 1, which SortArray tests for equality.
    return compareValues(QString::compare(ta, tb, Qt::CaseSensitive), 0);
}

} // namespace

void SortArray(QVariantList &aArray, qint32 ordType) {
    if (aArray.isEmpty())
        throw Error(errors::SubscriptOutOfRange);
    // With ordType 1 a pair is exchanged when the first is greater (ascending); otherwise when it
    // is smaller.
    const int wanted = ordType == 1 ? 1 : -1; // exchange when element i compares so to i + 1
    bool exchanged = true;
    while (exchanged) {
        exchanged = false;
        for (qsizetype i = 0; i + 1 < aArray.size(); ++i) {
            const std::optional<int> c = compare(aArray.at(i), aArray.at(i + 1));
            // Only a strict result causes an exchange, so equal elements keep their order.
            if (c && *c == wanted) {
                aArray.swapItemsAt(i, i + 1);
                exchanged = true;
            }
        }
    }
}

} // namespace zp::Tessun
