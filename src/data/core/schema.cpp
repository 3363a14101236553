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
         {},
         0,
         {}},
        {QStringLiteral("GRU075"), {text("GRUEST")}, {QStringLiteral("GRUEST")}, {}, 0, {}},
        {QStringLiteral("PRO075"),
         {text("CODPRO"), text("DESPRO"), text("GRUEST"), text("LOCEST"), number("PRECUS"),
          number("PREVEN"), number("ESTMIN"), number("ESTMAX"), number("ESTATU"), text("UNIPRO")},
         {QStringLiteral("CODPRO")},
         {},
         0,
         {}},
        {QStringLiteral("EST200"),
         {text("CODPRO"), integer("ULTSEQ")},
         {QStringLiteral("CODPRO")},
         {},
         0,
         {}},
        {QStringLiteral("EST250"),
         {text("CODPRO"), integer("SEQMOV"), date("DATMOV"), text("ENTSAI"), text("TIPMOV"),
          number("QTDMOV"), number("VLRMOV"), number("PREMED"), number("ESTATU"), text("DOCORI"),
          number("SEQDOC")},
         {QStringLiteral("CODPRO"), QStringLiteral("SEQMOV")},
         {},
         0,
         {}},
        {QStringLiteral("EST260"),
         {text("CODINV"), date("DATENT"), memo("OBSINV"), text("SITINV")},
         {QStringLiteral("CODINV")},
         {},
         0,
         {}},
        {QStringLiteral("EST262"),
         {text("CODINV"), text("CODPRO"), number("ESTATU"), number("QTDCON"), number("DIFCON"),
          integer("SEQMOV"), date("DATMOV")},
         {QStringLiteral("CODINV"), QStringLiteral("CODPRO")},
         {},
         0,
         {}},
        {QStringLiteral("EST265"),
         {text("CODPRO"), number("QTDCON"), text("CODINV")},
         {},
         {},
         0,
         {}},
    };
}

/// The program's own tables, named as the eight are (a code and a number,
/// six-letter columns). An addition never changes a base table: it holds one
/// row per row of the table it extends, by that table's code, and only when
/// something was given.
QList<TableDef> makeAdditions() {
    return {
        // Version 1: a product's fiscal item data (item type, NCM, CEST).
        {QStringLiteral("PRO076"),
         {text("CODPRO"), text("TIPITE"), text("CODNCM"), text("CODCES")},
         {QStringLiteral("CODPRO")},
         {},
         1,
         QStringLiteral("PRO075")},
        // Version 1: the company's fiscal data (state registration, IBGE
        // municipality code, state, profile, activity).
        {QStringLiteral("EMP002"),
         {text("CNPCPF"), text("INSEST"), text("CODMUN"), text("SIGEST"), text("PERFIS"),
          text("ATIVID")},
         {QStringLiteral("CNPCPF")},
         {},
         1,
         QStringLiteral("EMP001")},
        // Version 2: the entries each imported supplier invoice (NF-e) posted,
        // by its 44-digit access key, and whether they were reversed.
        {QStringLiteral("NFE100"),
         {text("CHANFE"), integer("NUMITE"), text("CNPEMI"), text("NUMNFE"), date("DATENT"),
          text("CODPRO"), number("QTDMOV"), number("VLRMOV"), text("SITNFE")},
         {QStringLiteral("CHANFE"), QStringLiteral("NUMITE")},
         {},
         2,
         {}},
        // Version 2: the product and unit factor each supplier's code was
        // matched to.
        {QStringLiteral("NFE110"),
         {text("CNPEMI"), text("CODFOR"), text("CODPRO"), number("FATUNI")},
         {QStringLiteral("CNPEMI"), QStringLiteral("CODFOR")},
         {},
         2,
         {}},
        // Version 2: the company's setting for the cost of an invoice's items:
        // "S" subtracts the recoverable ICMS (outside the Simples Nacional).
        {QStringLiteral("NFE120"), {text("DESICM")}, {}, {}, 2, {}},
    };
}

QList<TableDef> withHiddenKeys(QList<TableDef> tables) {
    for (TableDef& t : tables)
        t.hiddenKey = QLatin1String(kHiddenKeyColumn);
    return tables;
}

} // namespace

const QList<TableDef>& tableDefs() {
    static const QList<TableDef> tables = withHiddenKeys(makeTables());
    return tables;
}

const QList<TableDef>& additionDefs() {
    static const QList<TableDef> tables = withHiddenKeys(makeAdditions());
    return tables;
}

const QList<TableDef>& storeTableDefs() {
    static const QList<TableDef> tables = tableDefs() + additionDefs();
    return tables;
}

const QList<IndexDef>& indexDefs() {
    static const QList<IndexDef> indexes{
        {QStringLiteral("EST265_CODPRO"),
         QStringLiteral("EST265"),
         {QStringLiteral("CODPRO")},
         {},
         0},
        {QStringLiteral("EST265_CODINV"),
         QStringLiteral("EST265"),
         {QStringLiteral("CODINV")},
         {},
         0},
        {QStringLiteral("EST250_DATMOV"),
         QStringLiteral("EST250"),
         {QStringLiteral("DATMOV")},
         {},
         0},
        // Products below their minimum stock, counted after every balance change.
        {QStringLiteral("PRO075_ALERTA"),
         QStringLiteral("PRO075"),
         {QStringLiteral("CODPRO")},
         QLatin1String(kBelowMinimumCondition),
         0},
    };
    return indexes;
}

const TableDef& versionTableDef() {
    static const TableDef table =
        withHiddenKeys({{QStringLiteral("VER001"), {integer("VERBAN")}, {}, {}, 1, {}}})[0];
    return table;
}

const TableDef* findTableDef(const QString& name) {
    for (const TableDef& t : storeTableDefs())
        if (t.name.compare(name, Qt::CaseInsensitive) == 0)
            return &t;
    if (versionTableDef().name.compare(name, Qt::CaseInsensitive) == 0)
        return &versionTableDef();
    return nullptr;
}

bool isHiddenKey(const QString& table, const QString& column) {
    const TableDef* def = findTableDef(table);
    return def && !def->hiddenKey.isEmpty() &&
           def->hiddenKey.compare(column, Qt::CaseInsensitive) == 0;
}

bool isDateColumn(const QString& columnName) {
    for (const TableDef& t : storeTableDefs())
        for (const FieldDef& f : t.fields)
            if (f.type == FieldType::Date && f.name.compare(columnName, Qt::CaseInsensitive) == 0)
                return true;
    return false;
}

} // namespace orvela
