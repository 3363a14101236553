#include "data/core/schema.h"

namespace orvela {

namespace {

FieldDef text(const char* name) {
    return {QLatin1String(name), FieldType::Text};
}
FieldDef memo(const char* name) {
    return {QLatin1String(name), FieldType::Memo};
}
FieldDef number(const char* name) {
    return {QLatin1String(name), FieldType::Number};
}
FieldDef integer(const char* name) {
    return {QLatin1String(name), FieldType::Integer};
}
FieldDef date(const char* name) {
    return {QLatin1String(name), FieldType::Date};
}

QList<TableDef> makeTables() {
    // Column order is part of the file format: code reads columns by position.
    return {
        {QStringLiteral("EMP001"),
         {text("CNPCPF"), text("NOMEMP"), text("ENDEMP"), text("NUMEND"), text("BAIEND"),
          text("CEPLOC"), text("CIDEND"), text("SIGUFS"), text("EMAEMP"), text("FONEMP"),
          text("USUSIS"), text("SENUSU")},
         {},
         {}},
        {QStringLiteral("GRU075"), {text("GRUEST")}, {QStringLiteral("GRUEST")}, {}},
        {QStringLiteral("PRO075"),
         {text("CODPRO"), text("DESPRO"), text("GRUEST"), text("LOCEST"), number("PRECUS"),
          number("PREVEN"), number("ESTMIN"), number("ESTMAX"), number("ESTATU"), text("UNIPRO")},
         {QStringLiteral("CODPRO")},
         {}},
        {QStringLiteral("EST200"),
         {text("CODPRO"), integer("ULTSEQ")},
         {QStringLiteral("CODPRO")},
         {}},
        {QStringLiteral("EST250"),
         {text("CODPRO"), integer("SEQMOV"), date("DATMOV"), text("ENTSAI"), text("TIPMOV"),
          number("QTDMOV"), number("VLRMOV"), number("PREMED"), number("ESTATU"), text("DOCORI"),
          number("SEQDOC")},
         {QStringLiteral("CODPRO"), QStringLiteral("SEQMOV")},
         {}},
        {QStringLiteral("EST260"),
         {text("CODINV"), date("DATENT"), memo("OBSINV"), text("SITINV")},
         {QStringLiteral("CODINV")},
         {}},
        {QStringLiteral("EST262"),
         {text("CODINV"), text("CODPRO"), number("ESTATU"), number("QTDCON"), number("DIFCON"),
          integer("SEQMOV"), date("DATMOV")},
         {QStringLiteral("CODINV"), QStringLiteral("CODPRO")},
         {}},
        {QStringLiteral("EST265"), {text("CODPRO"), number("QTDCON"), text("CODINV")}, {}, {}},
    };
}

} // namespace

const QList<TableDef>& tableDefs() {
    static const QList<TableDef> tables = [] {
        QList<TableDef> all = makeTables();
        for (TableDef& t : all)
            t.hiddenKey = QLatin1String(kHiddenKeyColumn);
        return all;
    }();
    return tables;
}

const TableDef* findTableDef(const QString& name) {
    for (const TableDef& t : tableDefs())
        if (t.name.compare(name, Qt::CaseInsensitive) == 0)
            return &t;
    return nullptr;
}

bool isHiddenKey(const QString& table, const QString& column) {
    const TableDef* def = findTableDef(table);
    return def && !def->hiddenKey.isEmpty() &&
           def->hiddenKey.compare(column, Qt::CaseInsensitive) == 0;
}

bool isDateColumn(const QString& columnName) {
    for (const TableDef& t : tableDefs())
        for (const FieldDef& f : t.fields)
            if (f.type == FieldType::Date && f.name.compare(columnName, Qt::CaseInsensitive) == 0)
                return true;
    return false;
}

} // namespace orvela
