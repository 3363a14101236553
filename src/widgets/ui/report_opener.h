#pragma once

#include <QString>

namespace orvela {

/// The directory the report and export files are written to: the
/// program's working directory, where the database file also lies.
QString reportDirectory();

/// Hands a written report or export file to the desktop, which opens it in
/// the user's default application; the program does not wait for it. When
/// the desktop has nothing to open it with, throws an Error that says so and
/// where the file lies.
void openReportFile(const QString& path);

/// The message for a file the desktop could not open.
QString noViewerMessage(const QString& path);

/// While it lives the pointer shows that the program is busy (a long report).
class WaitCursor {
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

} // namespace orvela
