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
};

/// Every failure the data layer or a domain routine reports. The message is
/// meant for the user and is shown as it stands.
class Error : public std::runtime_error {
public:
    explicit Error(const QString& message, ErrorKind kind = ErrorKind::General);
    /// The whole message, also past a NUL character that what() stops at.
    QString message() const { return m_message; }
    ErrorKind kind() const { return m_kind; }

    /// The message an engine's failure of `kind` shows, in Portuguese, naming
    /// `file`; `detail` is the engine's own account (for a key, its columns).
    static Error fromEngine(ErrorKind kind, const QString& file, const QString& detail);

private:
    QString m_message;
    ErrorKind m_kind;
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
