#include "app/ui/data_folder.h"
#include "app/ui/main_window.h"
#include "app/ui/startup.h"
#include "data/ui/error_box.h"
#include "widgets/ui/app_title.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QLocale>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(orvela::kApplicationTitle);
    QApplication::setApplicationDisplayName(orvela::kApplicationTitle);
    QApplication::setApplicationVersion(orvela::programVersion());
    orvela::installQtTranslations(&app, QLocale::system());

    QCommandLineParser options;
    options.setApplicationDescription(
        QStringLiteral("Controle de estoque. Trabalha na pasta em que é iniciado."));
    options.addHelpOption();
    options.addVersionOption();
    const QCommandLineOption defaultFolder(
        QStringLiteral("pasta-padrao"),
        QStringLiteral("Trabalha na pasta ORVELA da pasta pessoal, criada quando falta "
                       "(assim o inicia o menu do sistema)."));
    options.addOption(defaultFolder);
    options.process(app);

    // With no one at the screen the reason goes to stderr alone, and the
    // program ends with a non-zero code instead of waiting on a box.
    const bool showBox = orvela::canShowWindows();
    // A start from a terminal works in the folder it was started in; the
    // menu entry asks for the one fixed data folder.
    QString problem = options.isSet(defaultFolder)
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
