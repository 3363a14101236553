#pragma once

// Reports and exports compared with the files expected of them, which sit in
// tests/core/reports. ORVELA_WRITE_EXPECTED=1 rewrites them from the output,
// for review before committing.

#include <QDir>
#include <QFile>
#include <QString>
#include <gtest/gtest.h>

namespace orvela::test {

inline QByteArray readAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return "<missing " + path.toUtf8() + ">";
    return f.readAll();
}

inline QString expectedPath(const char* name) {
    // ORVELA_CORE_TESTS_DIR, as __FILE__ may be relative (ccache's base_dir).
    return QDir(QStringLiteral(ORVELA_CORE_TESTS_DIR))
        .filePath(QStringLiteral("reports/") + QLatin1String(name));
}

inline void expectFile(const QString& actualPath, const char* expectedName) {
    const QByteArray actual = readAll(actualPath);
    const QString expected = expectedPath(expectedName);
    if (qEnvironmentVariableIsSet("ORVELA_WRITE_EXPECTED")) {
        QFile out(expected);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(actual);
        return;
    }
    EXPECT_EQ(actual, readAll(expected)) << "differs from " << expectedName;
}

} // namespace orvela::test
