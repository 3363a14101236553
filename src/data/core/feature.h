#pragma once

namespace orvela {

/// What a store's engine can do beyond what every engine does; asked before
/// the calls that need it, never learnt from a failure.
enum class Feature {
    /// A long read-only result read a little at a time on a connection of
    /// its own, making no writer wait.
    Snapshots,
    /// The whole store copied by the program into one file that opens on its
    /// own (a server's database is copied with the server's tools).
    FileBackup,
};

} // namespace orvela
