#pragma once

// Sample rows for tests that move whole stores between engines.

#include "data/core/database.h"
#include "data/core/engine.h"
#include "data/core/schema.h"
#include "data/core/sql_adapt.h"

#include <QDate>
#include <QStringList>
#include <QVariant>

#include <gtest/gtest.h>

namespace orvela::samples {

/// Inserts one row of `table` with its hidden key, values by position.
inline void insertRow(Database& db, const QString& table, const QList<QVariant>& values,
                      qlonglong key) {
    const TableDef& t = *findTableDef(table);
    QStringList columns;
    for (const FieldDef& f : t.fields)
        columns.append(f.name);
    columns.append(t.hiddenKey);
    const auto st = db.engine().prepareNative(db.engine().dialect().insertRow(t.name, columns));
    for (int i = 0; i < int(t.fields.size()); ++i)
        st->bind(i, values.value(i));
    st->bind(int(t.fields.size()), key);
    st->step();
}

/// Every table with rows that tell engines apart: nulls beside empty texts,
/// numbers that need all their digits, dates, accents, keys with gaps.
inline void fillEveryTable(Database& db, int movements = 1234) {
    Database::Transaction tx(db, Lock::Write);
    insertRow(db, "EMP001",
              {"12.345.678/0001-90", "Loja São João", QString(), "", "Centro", "01000-000",
               "São Paulo", "SP", "a@b.c", "(11) 5555-0000", "ADMIN", "seg'redo\"x"},
              7);
    insertRow(db, "GRU075", {"BEBIDAS"}, 3);
    insertRow(db, "GRU075", {"AÇÚCAR e afins"}, 9);
    insertRow(db, "PRO075",
              {"001", "Café 500g", "BEBIDAS", "A1", 0.1 + 0.2, 12.5, 1e-300, 1e300, -3.25, "UN"},
              1);
    insertRow(db, "PRO075",
              {"002", "", QVariant(), QString(), 0.0, QVariant(), 5.0, 10.0, 0.0, "KG"}, 4);
    insertRow(db, "EST200", {"001", qlonglong(movements)}, 2);
    insertRow(db, "EST260", {"INV1", QDate(2024, 2, 29), "linha 1\nlinha 2", "A"}, 5);
    insertRow(db, "EST262", {"INV1", "001", 10.0, 9.5, -0.5, qlonglong(3), QDate(2024, 3, 1)}, 6);
    insertRow(db, "EST265", {"001", 2.0 / 3.0, "INV1"}, 8);
    // The additions beside them.
    insertRow(db, "PRO076", {"001", "00", "09012100", QVariant()}, 11);
    insertRow(db, "EMP002", {"12.345.678/0001-90", "", "3550308", "SP", "A", "1"}, 12);
    insertRow(db, "NFE100",
              {"35240311222333000181550010000012341000000010", qlonglong(1), "11222333000181",
               "1234", QDate(2024, 3, 2), "001", 2.5, 10.25, "Lançada"},
              13);
    insertRow(db, "NFE110", {"11222333000181", "A-1", "001", 12.0}, 14);
    for (int i = 1; i <= movements; ++i)
        insertRow(db, "EST250",
                  {"001", qlonglong(i), QDate(2020, 1, 1).addDays(i % 1500), i % 2 ? "E" : "S",
                   "Compra", i * 1.1, i / 7.0, QVariant(), double(i) / 3.0,
                   i % 3 ? QVariant(QStringLiteral("NF%1").arg(i)) : QVariant(), qlonglong(i)},
                  qlonglong(i) * 3 + 10); // keys with gaps, as after deletions
    tx.commit();
}

/// Adds a group the way the program does, leaving its key to the store.
inline void addGroup(Database& db, const QString& name) {
    Database::Transaction tx(db, Lock::Write);
    {
        const auto insert =
            db.engine().prepareNative(db.engine().dialect().insertRow("GRU075", {"GRUEST"}));
        insert->bind(0, name);
        insert->step();
    } // a statement still open would hold the commit up
    tx.commit();
}

/// The hidden keys of `table` in key order.
inline QList<qlonglong> keysOf(Database& db, const TableDef& t) {
    const auto st = db.engine().prepareNative(
        QStringLiteral("SELECT %1 FROM %2 ORDER BY %1").arg(t.hiddenKey, t.name));
    QList<qlonglong> keys;
    while (st->step())
        keys.append(st->key(0));
    return keys;
}

} // namespace orvela::samples
