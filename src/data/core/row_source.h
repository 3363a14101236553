#pragma once

// Rows handed over one at a time: what a store's table is copied through.

#include <QVariant>

namespace orvela {

/// A read-only statement's rows, one pass in its order, none kept.
class RowSource {
public:
    virtual ~RowSource() = default;
    /// True while a row is available.
    virtual bool step() = 0;
    virtual int fieldCount() const = 0;
    /// As a query's field holds it, by the column's type.
    virtual QVariant value(int field) = 0;
};

namespace detail {
using orvela::RowSource;
}

} // namespace orvela
