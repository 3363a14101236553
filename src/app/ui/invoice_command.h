#pragma once

#include <QStringList>

#include <cstdio>

namespace orvela {

/// `orvela --importar-nfe CAMINHO...`: posts the supplier invoices found in
/// `paths` (files or folders) on this workstation's database, one line per
/// invoice on `out`; errors go to `err`. Returns 0 when no invoice was left
/// pending or refused.
int runInvoiceCommand(const QStringList& paths, std::FILE* out = stdout, std::FILE* err = stderr);

} // namespace orvela
