#include "registers/core/fiscal_data.h"

#include "data/core/command.h"
#include "data/core/database.h"
#include "data/core/errors.h"
#include "registers/core/company_rules.h"

#include <QRegularExpression>

#include <algorithm>

namespace orvela {

namespace {

/// `typed` without the separators people type in codes.
QString digitsOf(const QString& typed) {
    QString out = typed.trimmed();
    out.remove(QRegularExpression(QStringLiteral("[.\\-/\\s]")));
    return out;
}

bool allDigits(const QString& text) {
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

/// `typed` as stored: digits of exactly `length`, or empty; throws otherwise.
QString code(const QString& typed, int length, const QString& what) {
    const QString d = digitsOf(typed);
    if (!d.isEmpty() && (d.size() != length || !allDigits(d)))
        throw Error(QStringLiteral("%1 \"%2\" inválido: informe %3 dígitos.")
                        .arg(what, typed.trimmed())
                        .arg(length));
    return d;
}

QString text(const QVariant& v) {
    return v.isNull() ? QString() : v.toString();
}

/// Nothing given is stored as null.
QVariant given(const QString& value) {
    return value.isEmpty() ? QVariant() : QVariant(value);
}

bool exists(Database& db, const QString& sql, const QString& key) {
    Command c(db, sql);
    c.bind(0, key);
    return c.next();
}

} // namespace

const QList<std::pair<QString, QString>>& itemTypes() {
    static const QList<std::pair<QString, QString>> types{
        {QStringLiteral("00"), QStringLiteral("Mercadoria para Revenda")},
        {QStringLiteral("01"), QStringLiteral("Matéria-prima")},
        {QStringLiteral("02"), QStringLiteral("Embalagem")},
        {QStringLiteral("03"), QStringLiteral("Produto em Processo")},
        {QStringLiteral("04"), QStringLiteral("Produto Acabado")},
        {QStringLiteral("05"), QStringLiteral("Subproduto")},
        {QStringLiteral("06"), QStringLiteral("Produto Intermediário")},
        {QStringLiteral("07"), QStringLiteral("Material de Uso e Consumo")},
        {QStringLiteral("08"), QStringLiteral("Ativo Imobilizado")},
        {QStringLiteral("09"), QStringLiteral("Serviços")},
        {QStringLiteral("10"), QStringLiteral("Outros insumos")},
        {QStringLiteral("99"), QStringLiteral("Outras")},
    };
    return types;
}

ItemFiscalData readItemFiscalData(Database& db, const QString& productCode) {
    Command c(db, QStringLiteral("select TIPITE, CODNCM, CODCES from PRO076 where CODPRO = :vCOD"));
    c.bind(0, productCode);
    ItemFiscalData data;
    if (c.next())
        data = {text(c.value(0)), text(c.value(1)), text(c.value(2))};
    return data;
}

QHash<QString, ItemFiscalData> readAllItemFiscalData(Database& db) {
    Command c(db, QStringLiteral("select CODPRO, TIPITE, CODNCM, CODCES from PRO076"));
    QHash<QString, ItemFiscalData> out;
    while (c.next())
        out.insert(text(c.value(0)), {text(c.value(1)), text(c.value(2)), text(c.value(3))});
    return out;
}

void writeItemFiscalData(Database& db, const QString& productCode, const ItemFiscalData& data) {
    ItemFiscalData stored{data.itemType.trimmed(), code(data.ncm, 8, QStringLiteral("NCM")),
                          code(data.cest, 7, QStringLiteral("CEST"))};
    const auto& types = itemTypes();
    if (std::none_of(types.cbegin(), types.cend(),
                     [&](const auto& t) { return t.first == stored.itemType; }))
        throw Error(QStringLiteral("Tipo do item \"%1\" inválido.").arg(data.itemType));
    db.run(Lock::Write, [&] {
        if (!exists(db, QStringLiteral("select CODPRO from PRO075 where CODPRO = :vCOD"),
                    productCode))
            throw Error(QStringLiteral("Produto \"%1\" não cadastrado.").arg(productCode));
        Command remove(db, QStringLiteral("delete from PRO076 where CODPRO = :vCOD"));
        remove.bind(0, productCode).run();
        // The defaults are what a missing row means.
        if (stored == ItemFiscalData{})
            return;
        Command insert(db, QStringLiteral("insert into PRO076 (CODPRO, TIPITE, CODNCM, CODCES) "
                                          "values (:vCOD, :vTIP, :vNCM, :vCES)"));
        insert.bind(0, productCode).bind(1, stored.itemType).bind(2, given(stored.ncm));
        insert.bind(3, given(stored.cest)).run();
    });
}

CompanyFiscalData readCompanyFiscalData(Database& db, const QString& cnpjCpf) {
    Command c(db, QStringLiteral("select INSEST, CODMUN, SIGEST, PERFIS, ATIVID from EMP002 "
                                 "where CNPCPF = :vCNP"));
    c.bind(0, cnpjCpf);
    CompanyFiscalData data;
    if (c.next())
        data = {text(c.value(0)), text(c.value(1)), text(c.value(2)), text(c.value(3)),
                text(c.value(4))};
    return data;
}

void writeCompanyFiscalData(Database& db, const QString& cnpjCpf, const CompanyFiscalData& data) {
    CompanyFiscalData stored{digitsOf(data.stateRegistration),
                             code(data.municipalityCode, 7, QStringLiteral("Código do município")),
                             data.state.trimmed().toUpper(), data.profile.trimmed().toUpper(),
                             data.activity.trimmed()};
    if (stored.stateRegistration.size() > 14 || !allDigits(stored.stateRegistration))
        throw Error(QStringLiteral("Inscrição estadual \"%1\" inválida: informe até 14 dígitos.")
                        .arg(data.stateRegistration.trimmed()));
    if (!stored.state.isEmpty() && !stateCodes().contains(stored.state))
        throw Error(QStringLiteral("UF \"%1\" inválida.").arg(data.state.trimmed()));
    if (!QStringList{"A", "B", "C"}.contains(stored.profile))
        throw Error(QStringLiteral("Perfil \"%1\" inválido: informe A, B ou C.").arg(data.profile));
    if (!QStringList{"0", "1"}.contains(stored.activity))
        throw Error(QStringLiteral("Atividade \"%1\" inválida: informe 0 (industrial ou "
                                   "equiparado) ou 1 (outros).")
                        .arg(data.activity));
    if (cnpjCpf.trimmed().isEmpty())
        throw Error(QStringLiteral("Informe o CNPJ/CPF da empresa antes dos dados fiscais."));
    db.run(Lock::Write, [&] {
        if (!exists(db, QStringLiteral("select CNPCPF from EMP001 where CNPCPF = :vCNP"), cnpjCpf))
            throw Error(QStringLiteral("Empresa \"%1\" não cadastrada.").arg(cnpjCpf));
        Command remove(db, QStringLiteral("delete from EMP002 where CNPCPF = :vCNP"));
        remove.bind(0, cnpjCpf).run();
        if (stored == CompanyFiscalData{})
            return;
        Command insert(db, QStringLiteral("insert into EMP002 (CNPCPF, INSEST, CODMUN, SIGEST, "
                                          "PERFIS, ATIVID) values (:vCNP, :vINS, :vMUN, :vUF, "
                                          ":vPER, :vATI)"));
        insert.bind(0, cnpjCpf).bind(1, given(stored.stateRegistration));
        insert.bind(2, given(stored.municipalityCode)).bind(3, given(stored.state));
        insert.bind(4, stored.profile).bind(5, stored.activity).run();
    });
}

} // namespace orvela
