#pragma once

#include <QString>
#include <stdexcept>

namespace orvela {

/// Every failure the data layer or a domain routine reports. The message is
/// meant for the user and is shown as it stands.
class Error : public std::runtime_error {
public:
    explicit Error(const QString& message);
    QString message() const { return QString::fromUtf8(what()); }
};

/// A text that a number or date field cannot take.
class ConvertError : public Error {
public:
    using Error::Error;
    static ConvertError notANumber(const QString& text);
    static ConvertError notADate(const QString& text);
};

/// The record was changed or deleted by another user since it was read.
class RecordChangedError : public Error {
public:
    RecordChangedError();
};

} // namespace orvela
