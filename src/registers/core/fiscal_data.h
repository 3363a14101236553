#pragma once

// The fiscal data the accountant's files need beyond the registers: a
// product's item data and the company's fiscal data. Each is kept in a table
// of its own beside the one it extends, by that table's code; a product or a
// company with nothing given reads the defaults.

#include <QHash>
#include <QList>
#include <QString>

#include <utility>

namespace orvela {

class Database;

/// The official item types (code, text), in their order.
const QList<std::pair<QString, QString>>& itemTypes();

struct ItemFiscalData {
    QString itemType = QStringLiteral("00"); ///< "00 – Mercadoria para Revenda"
    QString ncm;                             ///< 8 digits; empty when not given
    QString cest;                            ///< 7 digits; empty when not given
    bool operator==(const ItemFiscalData&) const = default;
};

struct CompanyFiscalData {
    QString stateRegistration;              ///< digits; empty when not given
    QString municipalityCode;               ///< the IBGE code, 7 digits
    QString state;                          ///< the state's two letters
    QString profile = QStringLiteral("A");  ///< A, B or C
    QString activity = QStringLiteral("1"); ///< 0 industrial (or as such), 1 other
    bool operator==(const CompanyFiscalData&) const = default;
};

ItemFiscalData readItemFiscalData(Database& db, const QString& productCode);
/// The products that have something given, by code; the others read the defaults.
QHash<QString, ItemFiscalData> readAllItemFiscalData(Database& db);
/// Stores the data of a registered product; the separators a user types in
/// an NCM or CEST ("8471.30.12") are dropped. Throws orvela::Error naming
/// what is wrong, storing nothing.
void writeItemFiscalData(Database& db, const QString& productCode, const ItemFiscalData& data);

CompanyFiscalData readCompanyFiscalData(Database& db, const QString& cnpjCpf);
/// Stores the data of the registered company `cnpjCpf`; as writeItemFiscalData.
void writeCompanyFiscalData(Database& db, const QString& cnpjCpf, const CompanyFiscalData& data);

} // namespace orvela
