#include "app/ui/data_folder.h"
#include "app/ui/invoice_command.h"
#include "app/ui/main_window.h"
#include "app/ui/migration_command.h"
#include "app/ui/startup.h"
#include "data/common/app_title.h"
#include "data/common/error_box.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QLocale>

#include <cstring>

namespace {

const QCommandLineOption
    kDefaultFolder(QStringLiteral("pasta-padrao"),
                   QStringLiteral("Trabalha na pasta ORVELA da pasta pessoal, criada quando falta "
                                  "(assim o inicia o menu do sistema)."));

const QCommandLineOption
    kMigrateTo(QStringLiteral("migrate-to"),
               QStringLiteral("Copia o ORVELA.mdb da pasta atual para o banco de dados vazio do "
                              "servidor indicado (por exemplo postgresql://orvela@servidor/loja), "
                              "confere a cópia e termina. A senha vem de ~/.pgpass ou PGPASSWORD, "
                              "nunca da linha de comando."),
               QStringLiteral("conexão"));

const QCommandLineOption kImportInvoices(
    QStringLiteral("importar-nfe"),
    QStringLiteral("Lança as NF-e de fornecedores dos arquivos e pastas indicados (CAMINHO...) "
                   "no banco desta estação, uma linha por nota; as que têm itens sem produto "
                   "ficam pendentes para a página Notas de Entrada."));

void nameProgram(QCoreApplication& app) {
    QCoreApplication::setApplicationName(orvela::kApplicationTitle);
    QCoreApplication::setApplicationVersion(orvela::programVersion());
    orvela::installQtTranslations(&app, QLocale::system());
}

void readOptions(QCommandLineParser& options, QCoreApplication& app) {
    options.setApplicationDescription(
        QStringLiteral("Controle de estoque. Trabalha na pasta em que é iniciado."));
    options.addHelpOption();
    options.addVersionOption();
    options.addOption(kDefaultFolder);
    options.addOption(kMigrateTo);
    options.addOption(kImportInvoices);
    options.addPositionalArgument(QStringLiteral("CAMINHO"),
                                  QStringLiteral("Com --importar-nfe: arquivos ou pastas de NF-e."),
                                  QStringLiteral("[CAMINHO...]"));
    options.process(app);
}

/// --help, --version and the migration work in the terminal, also with no
/// display.
bool asksForTextOnly(int argc, char* argv[]) {
    for (int i = 1; i < argc; ++i) {
        for (const char* option : {"-h", "--help", "--help-all", "-v", "--version"})
            if (std::strcmp(argv[i], option) == 0)
                return true;
        if (std::strncmp(argv[i], "--migrate-to", 12) == 0 ||
            std::strcmp(argv[i], "--importar-nfe") == 0)
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char* argv[]) {
    if (asksForTextOnly(argc, argv)) {
        QCoreApplication app(argc, argv);
        nameProgram(app);
        QCommandLineParser options;
        readOptions(options, app); // help and version print and end the program
        if (options.isSet(kImportInvoices))
            return orvela::runInvoiceCommand(options.positionalArguments());
        return orvela::runMigrationCommand(options.value(kMigrateTo));
    }

    QApplication app(argc, argv);
    nameProgram(app);
    QApplication::setApplicationDisplayName(orvela::kApplicationTitle);
    orvela::installStartupBoxes();
    QCommandLineParser options;
    readOptions(options, app);

    // With no one at the screen the reason goes to stderr alone, and the
    // program ends with a non-zero code instead of waiting on a box.
    const bool showBox = orvela::canShowWindows();
    // A start from a terminal works in the folder it was started in; the
    // menu entry asks for the one fixed data folder.
    QString problem = options.isSet(kDefaultFolder)
                          ? orvela::enterDataFolder(orvela::defaultDataFolder())
                          : QString();
    if (problem.isEmpty())
        problem = orvela::dataFolderProblem(QDir::currentPath());
    if (!problem.isEmpty()) {
        if (showBox)
            orvela::showError(nullptr, problem); // also on stderr
        else
            orvela::logError(problem);
        return 1;
    }

    const auto window = orvela::createMainWindow(showBox);
    if (!window)
        return 1;
    orvela::showMainWindow(*window);
    return app.exec();
}
