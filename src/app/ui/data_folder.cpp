#include "app/ui/data_folder.h"

#include "backup/core/manual_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QTemporaryFile>
#include <QTranslator>

#include <utility>

#ifndef ORVELA_VERSION
#define ORVELA_VERSION "0"
#endif

namespace orvela {

namespace {

QString cannotWrite(const QString& dir) {
    return QStringLiteral(
               "Não é possível gravar na pasta \"%1\". O programa guarda nela o banco de "
               "dados ORVELA.mdb, as cópias de segurança e os relatórios. Inicie-o numa "
               "pasta em que você possa gravar; pelo menu do sistema ele usa a pasta "
               "ORVELA da sua pasta pessoal.")
        .arg(QDir::toNativeSeparators(dir));
}

/// What Qt's own Portuguese catalogue leaves in English: the kinds of file
/// the file dialog names in its "Tipo" column.
class FileKindTexts : public QTranslator {
public:
    using QTranslator::QTranslator;
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* source, const char*, int) const override {
        if (qstrcmp(context, "QAbstractFileIconProvider") != 0 &&
            qstrcmp(context, "QFileSystemModel") != 0)
            return {};
        static const std::pair<const char*, const char*> texts[] = {{"Folder", "Pasta"},
                                                                    {"Drive", "Unidade"},
                                                                    {"File", "Arquivo"},
                                                                    {"%1 File", "Arquivo %1"},
                                                                    {"Unknown", "Desconhecido"}};
        for (const auto& [english, portuguese] : texts) {
            if (qstrcmp(source, english) == 0)
                return QString::fromUtf8(portuguese);
        }
        return {};
    }
};

} // namespace

QString defaultDataFolder() {
    return QDir::home().filePath(QStringLiteral("ORVELA"));
}

QString enterDataFolder(const QString& path) {
    if (!QDir().mkpath(path) || !QDir::setCurrent(path))
        return QStringLiteral("Não é possível criar ou abrir a pasta de dados \"%1\".")
            .arg(QDir::toNativeSeparators(path));
    return {};
}

QString dataFolderProblem(const QString& dir) {
    const QString absolute = QFileInfo(dir).absoluteFilePath();
    QTemporaryFile probe(QDir(absolute).filePath(QStringLiteral(".orvela-XXXXXX")));
    return probe.open() ? QString() : cannotWrite(absolute);
}

QString installedManual(const QString& programDir) {
    const QString path = QDir(programDir)
                             .absoluteFilePath(QStringLiteral("../share/doc/orvela/") +
                                               QLatin1String(kManualFileName));
    return QFileInfo(path).isFile() ? QDir::cleanPath(path) : QString();
}

QString programVersion() {
    return QStringLiteral(ORVELA_VERSION);
}

QTranslator* installQtTranslations(QCoreApplication* app, const QLocale& locale) {
    // The same rule as the regional settings: a bare "C" says nothing of the user.
    const QLocale language =
        locale.language() == QLocale::C ? QLocale(QLocale::Portuguese, QLocale::Brazil) : locale;
    auto* translator = new QTranslator(app);
    if (!translator->load(language, QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return nullptr;
    }
    // Goes with the catalogue: removed and deleted with it.
    if (language.language() == QLocale::Portuguese)
        QCoreApplication::installTranslator(new FileKindTexts(translator));
    return translator;
}

} // namespace orvela
