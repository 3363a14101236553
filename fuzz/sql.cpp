// The data layer's statement handling: the tokenizer gives back the text it
// was given, piece by piece, and the parameters it finds; a statement that
// runs read-only runs writable too, with the same columns and rows, however
// the adaptation rewrote it; nothing crashes on the way.

#include "data/core/database.h"
#include "data/core/errors.h"
#include "data/core/query.h"
#include "data/core/sql_text.h"
#include "data/core/table.h"
#include "fuzz_check.h"

#include <QDir>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdlib>
#include <memory>

using namespace orvela;

namespace {

Database* scratch() {
    static QTemporaryDir dir;
    static std::unique_ptr<Database> db = [] {
        auto d = std::make_unique<Database>(dir.filePath(QStringLiteral("ORVELA.mdb")),
                                            Regional::brazilian());
        // Two rows in every table with a key, so that joins stay small.
        const auto add = [&](const char* table, const QStringList& values) {
            Table t(*d, QLatin1String(table));
            t.open();
            t.append();
            for (int i = 0; i < values.size(); ++i)
                t.field(i).setText(values[i]);
            t.post();
        };
        for (const QString& code : {QStringLiteral("123"), QStringLiteral("abc")}) {
            add("PRO075", {code, QStringLiteral("Produto ") + code, QStringLiteral("G"),
                           QStringLiteral("AD0305"), QStringLiteral("1,5"), QStringLiteral("2"),
                           QStringLiteral("1"), QStringLiteral("9"), QStringLiteral("4")});
            add("EST200", {code, QStringLiteral("2")});
            add("EST250", {code, QStringLiteral("1"), QStringLiteral("01/03/2016"),
                           QStringLiteral("Entrada"), QStringLiteral("Movimento"),
                           QStringLiteral("4"), QStringLiteral("6"), QStringLiteral("1,5"),
                           QStringLiteral("4"), QStringLiteral("NF1"), QStringLiteral("1")});
            add("EST265", {code, QStringLiteral("3")});
        }
        add("GRU075", {QStringLiteral("G")});
        add("EST260", {QStringLiteral("INV1"), QStringLiteral("02/03/2016"), QStringLiteral("obs"),
                       QStringLiteral("Aberto")});
        return d;
    }();
    return db.get();
}

/// Statements that only read, and cannot run for long or fill the memory:
/// no WITH (recursion), no blob or text generators, at most four tables.
bool harmless(const QList<sql::Token>& tokens) {
    using K = sql::Token::Kind;
    qsizetype first = 0;
    while (first < tokens.size() && tokens[first].kind == K::Space)
        ++first;
    if (first == tokens.size() || !tokens[first].isWord(u"SELECT"))
        return false;
    int tables = 0;
    for (const sql::Token& t : tokens) {
        if (t.kind != K::Word)
            continue;
        for (const char* word : {"WITH", "RECURSIVE", "ZEROBLOB", "RANDOMBLOB", "PRINTF", "FORMAT",
                                 "REPLACE", "LOAD_EXTENSION", "CHAR", "UNICODE", "LIKELIHOOD"})
            if (t.isWord(QString::fromLatin1(word)))
                return false;
        for (const char* table : {"EMP001", "GRU075", "PRO075", "EST200", "EST250", "EST260",
                                  "EST262", "EST265", "sqlite_master", "sqlite_schema"})
            tables += t.isWord(QString::fromLatin1(table));
    }
    return tables <= 4;
}

struct Result {
    bool ok = false;
    QString error;
    int fields = 0;
    qsizetype rows = 0;
};

Result run(Database& db, const QStringList& lines, const QStringList& values, bool readOnly) {
    Result r;
    Query q(db);
    q.setSql(lines);
    q.setReadOnly(readOnly);
    q.setMaxRecords(50);
    try {
        for (int i = 0; i < q.paramCount(); ++i)
            q.setParam(i, QStringLiteral("p%1").arg(i), values.value(i));
        q.open();
        r.ok = true;
        r.fields = q.fieldCount();
        r.rows = q.recordCount();
        for (q.first(); !q.eof(); q.next())
            for (int f = 0; f < q.fieldCount(); ++f)
                (void)q.field(f).text();
        q.close();
    } catch (const Error& e) {
        r.error = e.message();
    }
    return r;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    scratch();
    return 0;
}

// Input: the statement, then after a NUL byte the parameters' values, each
// ended by a NUL.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype cut = bytes.indexOf('\0');
    const QString statement = QString::fromUtf8(cut < 0 ? bytes : bytes.left(cut));
    QStringList values;
    if (cut >= 0)
        for (const QByteArray& v : bytes.mid(cut + 1).split('\0'))
            values.append(QString::fromUtf8(v));

    // The tokens cover the text exactly, none of them empty.
    const QList<sql::Token> tokens = sql::tokenize(statement);
    qsizetype parameters = 0;
    for (const sql::Token& t : tokens) {
        FUZZ_CHECK(!t.text.isEmpty(), "an empty token in \"%s\"", shown(statement));
        if (t.kind == sql::Token::Kind::Parameter) {
            ++parameters;
            FUZZ_CHECK(t.text.startsWith(u':') && t.text.size() > 1, "parameter \"%s\"",
                       shown(t.text));
        }
    }
    FUZZ_CHECK(sql::join(tokens) == statement, "tokens do not give back \"%s\"", shown(statement));
    FUZZ_CHECK(sql::parameterNames(statement).size() == parameters, "parameter count");

    if (!harmless(tokens))
        return 0;
    // A known finding, left out with ORVELA_FUZZ_SKIP_KNOWN: SQLite also
    // takes "@name", "$name" and "?" as parameters and every non-ASCII
    // character as part of a name, where the tokenizer does not, so the
    // row key can land inside what SQLite reads as one name.
    static const bool skipKnown = std::getenv("ORVELA_FUZZ_SKIP_KNOWN") != nullptr;
    if (skipKnown) {
        for (const QChar c : statement)
            if (c == u'@' || c == u'$' || c == u'?' || c.unicode() > 0x7F)
                return 0;
    }
    Database& db = *scratch();
    const QStringList lines = statement.split(u'\n');
    const Result plain = run(db, lines, values, true);
    const Result writable = run(db, lines, values, false);
    FUZZ_CHECK(!db.inTransaction(), "a transaction left open");
    if (plain.ok && writable.ok) {
        FUZZ_CHECK(plain.fields == writable.fields && plain.rows == writable.rows,
                   "\"%s\": %d columns, %lld rows read-only but %d, %lld writable",
                   shown(statement), plain.fields, qlonglong(plain.rows), writable.fields,
                   qlonglong(writable.rows));
    }
    return 0;
}
