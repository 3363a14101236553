#include "data/sqlite/sqlite_support.h"

#include "data/core/value_text.h"

#include <charconv>
#include <cmath>
#include <string_view>

namespace orvela::detail::sqlite {

QString fromUtf8(const unsigned char* text, int bytes) {
    return QString::fromUtf8(reinterpret_cast<const char*>(text), bytes);
}

QString columnText(sqlite3_stmt* s, int col) {
    return fromUtf8(sqlite3_column_text(s, col), sqlite3_column_bytes(s, col));
}

/// 'yyyy-MM-dd' as stored; an invalid text gives a null date.
QDate isoDate(QStringView t) {
    if (t.size() != 10 || t[4] != u'-' || t[7] != u'-')
        return {};
    bool okY = false, okM = false, okD = false;
    const int y = t.mid(0, 4).toInt(&okY);
    const int m = t.mid(5, 2).toInt(&okM);
    const int d = t.mid(8, 2).toInt(&okD);
    return okY && okM && okD ? QDate(y, m, d) : QDate();
}

QString isoText(const QDate& d) {
    return d.toString(QStringLiteral("yyyy-MM-dd"));
}

namespace {
bool parseCNumber(const QString& t, double* out) {
    const QByteArray b = t.trimmed().toLatin1();
    if (b.isEmpty())
        return false;
    const auto r = std::from_chars(b.constData(), b.constData() + b.size(), *out);
    return r.ec == std::errc() && r.ptr == b.constData() + b.size();
}
} // namespace

/// A column's value as the program holds it, by the column's type.
QVariant readValue(sqlite3_stmt* s, int col, FieldType type) {
    const int kind = sqlite3_column_type(s, col);
    if (kind == SQLITE_NULL)
        return {};
    switch (type) {
    case FieldType::Text:
    case FieldType::Memo:
        return columnText(s, col);
    case FieldType::Number:
    case FieldType::Integer: {
        if (kind == SQLITE_INTEGER)
            return type == FieldType::Integer ? QVariant(qlonglong(sqlite3_column_int64(s, col)))
                                              : QVariant(double(sqlite3_column_int64(s, col)));
        if (kind == SQLITE_FLOAT) {
            const double d = sqlite3_column_double(s, col);
            if (type == FieldType::Integer && d == std::floor(d) && std::fabs(d) < 9.0e15)
                return qlonglong(d);
            return d;
        }
        const QString t = columnText(s, col);
        double d = 0;
        return parseCNumber(t, &d) ? QVariant(d) : QVariant(t);
    }
    case FieldType::Date: {
        const QString t = columnText(s, col);
        const QDate d = isoDate(t);
        return d.isValid() ? QVariant(d) : QVariant(t);
    }
    }
    return {};
}

/// Type of a result column: declared type where the column comes from a
/// table, else what the value itself is.
FieldType typeFromDecl(const char* decl, sqlite3_stmt* s, int col) {
    if (decl) {
        const QByteArray d = QByteArray(decl).toUpper();
        if (d.contains("DATE"))
            return FieldType::Date;
        if (d.contains("INT"))
            return FieldType::Integer;
        if (d.contains("DOUB") || d.contains("REAL") || d.contains("FLOA") || d.contains("NUM"))
            return FieldType::Number;
        if (d.contains("LONGTEXT"))
            return FieldType::Memo;
        return FieldType::Text;
    }
    const int kind = s ? sqlite3_column_type(s, col) : SQLITE_NULL;
    return kind == SQLITE_INTEGER || kind == SQLITE_FLOAT ? FieldType::Number : FieldType::Text;
}

const char* declaredType(FieldType type) {
    switch (type) {
    case FieldType::Text:
        return "VARCHAR(255)";
    case FieldType::Memo:
        return "LONGTEXT";
    case FieldType::Number:
        return "DOUBLE";
    case FieldType::Integer:
        return "INTEGER";
    case FieldType::Date:
        return "DATE";
    }
    return "VARCHAR(255)";
}

// ---- SQL functions -------------------------------------------------------

namespace {

QString argText(sqlite3_value* v) {
    return fromUtf8(sqlite3_value_text(v), sqlite3_value_bytes(v));
}

std::string_view argBytes(sqlite3_value* v) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(v));
    return text ? std::string_view(text, size_t(sqlite3_value_bytes(v))) : std::string_view();
}

/// A LIKE pattern as every row of a statement uses it, read once.
struct LikePattern {
    bool ascii = false;
    QString text;
};

void likeFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    char asciiEscape = 0;
    bool asciiEscapeOk = true;
    QChar escape;
    if (argc == 3) {
        const std::string_view e = argBytes(argv[2]);
        if (e.size() == 1 && static_cast<unsigned char>(e[0]) < 0x80) {
            escape = QChar(QLatin1Char(e[0])).toCaseFolded();
            asciiEscape = escape.toLatin1();
        } else {
            asciiEscapeOk = false;
            const QString text = argText(argv[2]);
            if (text.size() != 1) {
                sqlite3_result_error(ctx, "ESCAPE expression must be a single character", -1);
                return;
            }
            escape = text.toCaseFolded()[0];
        }
    }
    // The pattern is read once per statement; most patterns and values are
    // plain ASCII, matched on their bytes without making a string of each row.
    const auto* cached = static_cast<const LikePattern*>(sqlite3_get_auxdata(ctx, 0));
    LikePattern fresh;
    if (!cached)
        fresh = {isAscii(argBytes(argv[0])), argText(argv[0])};
    const LikePattern& pattern = cached ? *cached : fresh;
    const std::string_view value = argBytes(argv[1]);
    const bool matched = pattern.ascii && asciiEscapeOk && isAscii(value)
                             ? likeMatchAscii(argBytes(argv[0]), value, asciiEscape)
                             : likeMatch(pattern.text, argText(argv[1]), escape);
    // SQLite may drop it at once (a pattern that varies by row), so it is kept last.
    if (!cached)
        sqlite3_set_auxdata(ctx, 0, new LikePattern(std::move(fresh)),
                            [](void* p) { delete static_cast<LikePattern*>(p); });
    sqlite3_result_int(ctx, matched ? 1 : 0);
}

/// A stored date as the user reads it, so LIKE patterns such as "%03/2016%" work.
void dateTextFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const QString t = argText(argv[0]);
    const QDate d = isoDate(t);
    const auto* regional = static_cast<const Regional*>(sqlite3_user_data(ctx));
    const QByteArray out = (d.isValid() ? formatDate(d, *regional) : t).toUtf8();
    sqlite3_result_text(ctx, out.constData(), int(out.size()), SQLITE_TRANSIENT);
}

void startsWithFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_int(ctx, 0);
        return;
    }
    sqlite3_result_int(ctx, argText(argv[0]).startsWith(argText(argv[1]), Qt::CaseInsensitive));
}

// ---- How SQLite writes what the statements need ------------------------------

class SqliteDialect : public Dialect {
public:
    QString parameter(int index) const override { return QStringLiteral("?%1").arg(index + 1); }
    QString dateAsText(const QString& column) const override {
        return QStringLiteral("orvela_datetext(%1)").arg(column);
    }
    // The engine's LIKE is replaced by likeFunction, which folds case fully.
    QString like(const QString& value, const QString& pattern, bool negated) const override {
        return QStringLiteral("%1 %2 %3")
            .arg(value, negated ? QStringLiteral("NOT LIKE") : QStringLiteral("LIKE"), pattern);
    }
    // Every table's hidden key is an alias of SQLite's rowid.
    // IS compares as = but also null with null.
    QString sameAs(const QString& value, const QString& parameter) const override {
        return QStringLiteral("%1 IS %2").arg(value, parameter);
    }
    QString startsWith(const QString& value, const QString& parameter) const override {
        return QStringLiteral("orvela_startswith(%1, %2)").arg(value, parameter);
    }
    QString rowKey(const QString& ref) const override {
        return ref + u'.' + QLatin1String(kHiddenKeyColumn);
    }
    QString columnType(FieldType type) const override { return QLatin1String(declaredType(type)); }
    // An alias of the rowid every row already has.
    QString hiddenKeyType() const override { return QStringLiteral("INTEGER PRIMARY KEY"); }
    bool keyInTable() const override { return true; }
    // The file's header holds its version.
    QStringList recordVersion(int version) const override {
        return {QStringLiteral("PRAGMA user_version = %1").arg(version)};
    }
    bool versionInTable() const override { return false; }
    QString readVersion() const override { return QStringLiteral("PRAGMA user_version"); }
};

} // namespace

const Dialect& dialect() {
    static const SqliteDialect d;
    return d;
}

/// The functions the adapted statements call, on any connection to the file.
void registerFunctions(sqlite3* db, const Regional* regional) {
    const int text = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    sqlite3_create_function(db, "like", 2, text, nullptr, likeFunction, nullptr, nullptr);
    sqlite3_create_function(db, "like", 3, text, nullptr, likeFunction, nullptr, nullptr);
    sqlite3_create_function(db, "orvela_datetext", 1, text, const_cast<Regional*>(regional),
                            dateTextFunction, nullptr, nullptr);
    sqlite3_create_function(db, "orvela_startswith", 2, text, nullptr, startsWithFunction, nullptr,
                            nullptr);
}

} // namespace orvela::detail::sqlite
