#pragma once

// A result read whole, packed tightly in memory: a few bytes a value instead
// of a QVariant and a QString each, so a large result read at once stays
// small. Any engine fills it, value by value, from its own buffers.

#include "data/core/engine.h"

#include <vector>

namespace orvela::detail {

class PackedRows {
public:
    /// Starts the next row; its values follow with the put*() calls.
    void startRow();
    void putNull();
    void putText(const char* utf8, qsizetype bytes);
    void putNumber(double value);
    void putInteger(qlonglong value);
    /// Any value as the program holds it (null, number, integer, text, date).
    void put(const QVariant& value);

    qsizetype size() const { return qsizetype(m_offsets.size()); }
    /// Row i, with `fields` values.
    Row row(qsizetype i, qsizetype fields) const;

    // Rows written after reading are kept whole beside the packed ones.
    void insert(qsizetype at, const Row& values);
    void replace(qsizetype i, const Row& values);
    void erase(qsizetype i);

private:
    template <class T> void putRaw(const T& v);

    std::vector<char> m_arena;
    std::vector<qint64> m_offsets; ///< into the arena; negative: -(index in m_whole) - 1
    std::vector<Row> m_whole;
};

} // namespace orvela::detail
