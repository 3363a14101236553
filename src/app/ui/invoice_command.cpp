#include "app/ui/invoice_command.h"

#include "app/ui/command_output.h"
#include "app/ui/start_database.h"
#include "data/core/connection_setting.h"
#include "data/core/errors.h"
#include "data/core/schema.h"
#include "invoices/core/invoice_import.h"

#include <QDir>
#include <QFileInfo>

#include <exception>

namespace orvela {

int runInvoiceCommand(const QStringList& paths, std::FILE* out, std::FILE* err) {
    if (paths.isEmpty()) {
        writeText(err, QStringLiteral("Informe os arquivos ou pastas das notas: "
                                      "orvela --importar-nfe CAMINHO...\n"));
        return 2;
    }
    // Invoices are posted into an existing store, never a new empty file.
    const DatabaseSetting setting = databaseSetting(QDir::currentPath());
    if (!setting.onServer() &&
        !QFileInfo(QDir::current().absoluteFilePath(QLatin1String(kDatabaseFileName))).isFile()) {
        writeText(err, QStringLiteral("Não há \"%1\" na pasta \"%2\": rode o comando na pasta dos "
                                      "dados da empresa.\n")
                           .arg(QLatin1String(kDatabaseFileName),
                                QDir::toNativeSeparators(QDir::currentPath())));
        return 1;
    }
    try {
        const auto db = openDatabase(setting, Regional::system());
        const auto store = openInvoiceStore(*db);
        InvoiceImporter importer(*db, *store);
        return runInvoiceImport(importer, paths,
                                [&](const QString& line) { writeText(out, line + u'\n'); });
    } catch (const Error& e) {
        writeText(err, QStringLiteral("Importação interrompida: %1\n").arg(e.message()));
    } catch (const std::exception& e) {
        writeText(
            err,
            QStringLiteral("Importação interrompida: %1\n").arg(QString::fromLocal8Bit(e.what())));
    }
    return 1;
}

} // namespace orvela
