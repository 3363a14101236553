#include "app/ui/data_folder.h"
#include "app/ui/main_window.h"
#include "app/ui/startup.h"
#include "data/ui/error_box.h"
#include "widgets/ui/app_title.h"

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
    options.process(app);
}

/// --help and --version answer in the terminal, also with no display.
bool asksForTextOnly(int argc, char* argv[]) {
    for (int i = 1; i < argc; ++i)
        for (const char* option : {"-h", "--help", "--help-all", "-v", "--version"})
            if (std::strcmp(argv[i], option) == 0)
                return true;
    return false;
}

} // namespace

int main(int argc, char* argv[]) {
    if (asksForTextOnly(argc, argv)) {
        QCoreApplication app(argc, argv);
        nameProgram(app);
        QCommandLineParser options;
        readOptions(options, app); // prints and ends the program
        return 0;
    }

    QApplication app(argc, argv);
    nameProgram(app);
    QApplication::setApplicationDisplayName(orvela::kApplicationTitle);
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
