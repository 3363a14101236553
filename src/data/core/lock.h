#pragma once

namespace orvela {

/// What a transaction needs from the store besides all-or-nothing.
enum class Lock {
    /// Writes rows it read through a data object: the unchanged-row check
    /// refuses a row another user changed meanwhile.
    Rows,
    /// Reads a shared value (a counter, a balance) and writes what follows
    /// from it: no other writer may come between the read and the write, so
    /// two users never hand out the same number or lose a balance.
    Write,
};

} // namespace orvela
