#include "data/core/errors.h"

#include <QDir>

namespace orvela {

Error::Error(const QString& message, ErrorKind kind, const QString& detail)
    : std::runtime_error(message.toUtf8().toStdString())
    , m_message(message)
    , m_kind(kind)
    , m_detail(detail) {}

Error Error::fromEngine(ErrorKind kind, const QString& store, const QString& detail) {
    Error error = worded(kind, store, detail);
    error.m_detail = detail;
    return error;
}

Error Error::worded(ErrorKind kind, const QString& store, const QString& detail) {
    const QString shown = QDir::toNativeSeparators(store);
    switch (kind) {
    case ErrorKind::Busy:
        return Error(QStringLiteral("O banco de dados \"%1\" está ocupado por outro programa. "
                                    "Aguarde um instante e tente de novo.")
                         .arg(shown),
                     kind);
    case ErrorKind::Constraint:
        return Error(QStringLiteral("O registro não pode ser gravado: %1.").arg(detail), kind);
    case ErrorKind::Changed:
        return RecordChangedError();
    case ErrorKind::Damaged:
        return Error(QStringLiteral("O banco de dados \"%1\" está danificado (%2). Nada mais foi "
                                    "gravado; restaure a cópia de segurança mais recente.")
                         .arg(shown, detail),
                     kind);
    case ErrorKind::Io:
        return Error(QStringLiteral("Erro de leitura ou gravação no banco de dados \"%1\" (%2).")
                         .arg(shown, detail),
                     kind);
    case ErrorKind::ReadOnly:
        return Error(QStringLiteral("Sem permissão para gravar no banco de dados \"%1\" (%2).")
                         .arg(shown, detail),
                     kind);
    case ErrorKind::Full:
        return Error(QStringLiteral("Disco cheio: não foi possível gravar em \"%1\".").arg(shown),
                     kind);
    case ErrorKind::NotOurs:
        return Error(QStringLiteral("O arquivo \"%1\" não é um banco de dados do ORVELA (%2). "
                                    "Nada foi alterado no arquivo.")
                         .arg(shown, detail),
                     kind);
    case ErrorKind::Conflict:
        return Error(QStringLiteral("Outro usuário gravava os mesmos dados ao mesmo tempo e nada "
                                    "foi gravado. Tente de novo."),
                     kind);
    case ErrorKind::Disconnected:
        return Error(QStringLiteral("A conexão com o servidor \"%1\" foi perdida (%2). O que não "
                                    "foi confirmado não foi gravado; a próxima ação conecta de "
                                    "novo.")
                         .arg(shown, detail),
                     kind);
    case ErrorKind::InDoubt:
        return InDoubtError(CommitOutcome::Unknown, store, detail);
    case ErrorKind::Conversion:
    case ErrorKind::General:
        break;
    }
    return Error(QStringLiteral("Erro no banco de dados: %1.").arg(detail), kind);
}

namespace {

QString inDoubtMessage(CommitOutcome outcome, const QString& store, const QString& detail) {
    const QString lost =
        QStringLiteral("A conexão com o servidor \"%1\" caiu durante a gravação (%2). ")
            .arg(QDir::toNativeSeparators(store), detail);
    switch (outcome) {
    case CommitOutcome::Committed:
        return lost + QStringLiteral("O servidor confirmou depois: o trabalho foi gravado.");
    case CommitOutcome::NotCommitted:
        return lost + QStringLiteral("O servidor confirmou depois: o trabalho não foi gravado; "
                                     "pode fazê-lo de novo.");
    case CommitOutcome::Unknown:
        break;
    }
    return lost + QStringLiteral("Não foi possível saber se o servidor o recebeu: o trabalho pode "
                                 "ter sido gravado. Confira os dados antes de fazê-lo de novo.");
}

} // namespace

InDoubtError::InDoubtError(CommitOutcome outcome, const QString& store, const QString& detail)
    : Error(inDoubtMessage(outcome, store, detail), ErrorKind::InDoubt, detail)
    , m_outcome(outcome) {}

// Built by concatenation rather than QString::arg so that a typed text holding
// "%1" or similar is quoted back unchanged.
ConvertError ConvertError::notANumber(const QString& text) {
    return ConvertError(u'\'' + text + QStringLiteral("' is not a valid floating point value"));
}

ConvertError ConvertError::notADate(const QString& text) {
    return ConvertError(u'\'' + text + QStringLiteral("' is not a valid date"));
}

RecordChangedError::RecordChangedError()
    : Error(QStringLiteral("O registro foi alterado ou excluído por outro usuário depois de lido. "
                           "Nada foi gravado; atualize os dados e tente de novo."),
            ErrorKind::Changed) {}

} // namespace orvela
