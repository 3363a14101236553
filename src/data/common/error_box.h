#pragma once

#include "data/common/app_title.h"
#include "data/core/errors.h"

#include <QString>
#include <exception>
#include <functional>
#include <utility>

class QWidget;

namespace orvela {

/// The caption of every message box of the program.
inline QString applicationCaption() {
    return kApplicationTitle;
}

/// Writes the message on stderr, after the program's title, so that a log or
/// a script sees it even when no one is at the screen.
void logError(const QString& message);

/// Modal warning box with the application title as caption and an OK button;
/// the message is also written on stderr (logError).
void showError(QWidget* parent, const QString& message);
/// showError() with the error's message; a damaged database goes to the
/// damaged-store box instead (setDamagedStoreHandler).
void showError(QWidget* parent, const Error& error);

/// Shows damage to the store: `problem` is the error's detail.
using DamagedStoreHandler = std::function<void(QWidget* parent, const QString& problem)>;
/// The box that names the newest backup and offers to restore it lives in a
/// higher room (backup/ui): the start-up hands it in once. Without one a
/// damaged database is shown as any other error.
void setDamagedStoreHandler(DamagedStoreHandler handler);

/// Modal box with the application title as caption, no icon and an OK button.
void showMessage(QWidget* parent, const QString& message);

/// Modal Yes/No question with the application title as caption; No is the
/// default button. True for Yes.
bool askYesNo(QWidget* parent, const QString& question);

/// The answers to a question before typed work is left.
enum class SaveAnswer { Save, Discard, Cancel };
/// Modal question with the buttons "Sim" (save, the default; Alt+S), "Não"
/// (discard; Alt+N) and "Cancelar" (stay; also Esc and the close button).
SaveAnswer askSaveChanges(QWidget* parent, const QString& question);

/// The question asked before a record is deleted.
inline QString deleteQuestion() {
    return QStringLiteral("Excluir o registro?");
}

/// Counts the boxes showError() has opened so far: a caller can tell whether
/// an error was shown while something ran.
int errorCount();

/// While one is alive, the data-aware controls ignore the focus changes that
/// a modal box causes (FocusOut/FocusIn with Qt::ActiveWindowFocusReason):
/// a handler of theirs that opens a box does not make them leave and enter
/// again. The controls hold one around their own signals and data actions;
/// showError() holds one while its box is up.
class ModalGuard {
public:
    ModalGuard();
    ~ModalGuard();
    ModalGuard(const ModalGuard&) = delete;
    ModalGuard& operator=(const ModalGuard&) = delete;
    static bool active();
};

/// Runs f; an orvela::Error or std::exception it throws is shown in
/// showError() so that the window keeps running. Returns false when f threw.
template <class F> bool runGuarded(QWidget* parent, F&& f) {
    try {
        std::forward<F>(f)();
        return true;
    } catch (const Error& e) {
        showError(parent, e);
    } catch (const std::exception& e) {
        showError(parent, QString::fromLocal8Bit(e.what()));
    }
    return false;
}

} // namespace orvela
