#pragma once

#include <QString>
#include <stdexcept>

namespace orvela {

/// What went wrong, as far as the user's next step is concerned. Each engine
/// maps its own codes onto these.
enum class ErrorKind {
    General,    ///< anything else: a refused statement, a closed object, ...
    Conversion, ///< a text that a number or date field cannot take
    Busy,       ///< another program holds the file's write lock
    Constraint, ///< a key already used, a required field empty
    Changed,    ///< the record was changed or deleted by another user
    Damaged,    ///< the file is damaged (restore a backup)
    Io,         ///< the file could not be read or written
    ReadOnly,   ///< no permission to write
    Full,       ///< the disk is full
    NotOurs,    ///< the file is not a database of this program
    /// Another user's concurrent work won (a serialization failure, a
    /// deadlock): nothing was written, and the same work may simply run again.
    Conflict,
    /// The connection to the database server was lost: what was not yet
    /// committed is not stored; the next action connects again.
    Disconnected,
    /// The connection was lost while the work was being committed; what the
    /// server answered afterwards is in InDoubtError::outcome(). Never run
    /// again on its own: it may already be stored.
    InDoubt,
};

/// What became of a commit whose answer never came.
enum class CommitOutcome {
    Committed,    ///< the server stored it
    NotCommitted, ///< the server undid it
    Unknown,      ///< the server could not tell, or could not be asked
};

/// Every failure the data layer or a domain routine reports. The message is
/// meant for the user and is shown as it stands.
class Error : public std::runtime_error {
public:
    explicit Error(const QString& message, ErrorKind kind = ErrorKind::General,
                   const QString& detail = {});
    /// The whole message, also past a NUL character that what() stops at.
    QString message() const { return m_message; }
    ErrorKind kind() const { return m_kind; }
    /// The engine's own account of the failure, when it came from one: what
    /// a message that words the failure differently (a damaged file naming
    /// its backup) quotes. Otherwise the message.
    QString detail() const { return m_detail.isEmpty() ? m_message : m_detail; }

    /// The message an engine's failure of `kind` shows, in Portuguese, naming
    /// `store` (a file, or a server's database as the user set it); `detail`
    /// is the engine's own account (for a key, its columns).
    static Error fromEngine(ErrorKind kind, const QString& store, const QString& detail);

private:
    static Error worded(ErrorKind kind, const QString& store, const QString& detail);

    QString m_message;
    ErrorKind m_kind;
    QString m_detail;
};

/// A commit whose answer was lost with the connection, and what the server
/// said of it when asked again.
class InDoubtError : public Error {
public:
    InDoubtError(CommitOutcome outcome, const QString& store, const QString& detail);
    CommitOutcome outcome() const { return m_outcome; }

private:
    CommitOutcome m_outcome;
};

/// A text that a number or date field cannot take.
class ConvertError : public Error {
public:
    explicit ConvertError(const QString& message)
        : Error(message, ErrorKind::Conversion) {}
    static ConvertError notANumber(const QString& text);
    static ConvertError notADate(const QString& text);
};

/// The record was changed or deleted by another user since it was read.
class RecordChangedError : public Error {
public:
    RecordChangedError();
};

} // namespace orvela
