#include "app/ui/invoice_command.h"

#include "app/ui/start_database.h"
#include "data/core/connection_setting.h"
#include "data/core/errors.h"
#include "data/core/schema.h"
#include "invoices/core/invoice_import.h"

#include <QDir>
#include <QFileInfo>

#include <exception>

namespace orvela {

namespace {

void write(std::FILE* to, const QString& text) {
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), to);
    std::fflush(to);
}

} // namespace

int runInvoiceCommand(const QStringList& paths, std::FILE* out, std::FILE* err) {
    if (paths.isEmpty()) {
        write(err, QStringLiteral("Informe os arquivos ou pastas das notas: "
                                  "orvela --importar-nfe CAMINHO...\n"));
        return 2;
    }
    // Invoices are posted into an existing store, never a new empty file.
    const DatabaseSetting setting = databaseSetting(QDir::currentPath());
    if (!setting.onServer() &&
        !QFileInfo(QDir::current().absoluteFilePath(QLatin1String(kDatabaseFileName))).isFile()) {
        write(err, QStringLiteral("Não há \"%1\" na pasta \"%2\": rode o comando na pasta dos "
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
                                [&](const QString& line) { write(out, line + u'\n'); });
    } catch (const Error& e) {
        write(err, QStringLiteral("Importação interrompida: %1\n").arg(e.message()));
    } catch (const std::exception& e) {
        write(
            err,
            QStringLiteral("Importação interrompida: %1\n").arg(QString::fromLocal8Bit(e.what())));
    }
    return 1;
}

} // namespace orvela
