#include "reports/core/xlsx_export.h"

#include "data/core/dataset.h"
#include "data/core/errors.h"
#include "data/core/schema.h"
#include "reports/core/line_list.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <xlsxwriter.h>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace orvela {

namespace {

const QStringList kProductCaptions = {QStringLiteral("Código do Produto"),
                                      QStringLiteral("Produto"),
                                      QStringLiteral("Grupo"),
                                      QStringLiteral("Localização"),
                                      QStringLiteral("Preço de Custo"),
                                      QStringLiteral("Preço de Venda"),
                                      QStringLiteral("Estoque Mínimo"),
                                      QStringLiteral("Estoque Máximo"),
                                      QStringLiteral("Saldo Atual")};

const QStringList kMovementCaptions = {QStringLiteral("Código do Produto"),
                                       QStringLiteral("Produto"),
                                       QStringLiteral("Seq.Mov."),
                                       QStringLiteral("Data"),
                                       QStringLiteral("Entrada/Saída"),
                                       QStringLiteral("Quantidade"),
                                       QStringLiteral("Saldo em Estoque"),
                                       QStringLiteral("Tipo"),
                                       QStringLiteral("Valor Mov."),
                                       QStringLiteral("Preço Médio"),
                                       QStringLiteral("Grupo"),
                                       QStringLiteral("Localização")};

struct WorkbookCloser {
    void operator()(lxw_workbook* workbook) const noexcept { workbook_close(workbook); }
};
using Workbook = std::unique_ptr<lxw_workbook, WorkbookCloser>;

Error workbookError(const QString& path, lxw_error error) {
    return Error(QStringLiteral("Não foi possível gravar a planilha %1: %2.")
                     .arg(QDir::toNativeSeparators(path), QString::fromUtf8(lxw_strerror(error))));
}

void check(const QString& path, lxw_error error) {
    if (error != LXW_NO_ERROR)
        throw workbookError(path, error);
}

/// One record's field as its type says; what a number field holds that is
/// no number is kept as its text rather than lost.
void writeCell(lxw_worksheet* sheet, lxw_row_t row, lxw_col_t column, const Field& field,
               lxw_format* dateFormat, const QString& path) {
    if (field.isNull())
        return;
    const FieldType type = field.type();
    if (type == FieldType::Number || type == FieldType::Integer) {
        bool isNumber = false;
        const double number = field.value().toDouble(&isNumber);
        if (isNumber) {
            check(path, worksheet_write_number(sheet, row, column, number, nullptr));
            return;
        }
    } else if (type == FieldType::Date) {
        const QDate date = field.value().toDate();
        if (date.isValid() && date.year() >= 1900 && date.year() <= 9999) {
            lxw_datetime when = {date.year(), date.month(), date.day(), 0, 0, 0};
            check(path, worksheet_write_datetime(sheet, row, column, &when, dateFormat));
            return;
        }
    }
    const QByteArray text = field.text().toUtf8();
    check(path, worksheet_write_string(sheet, row, column, text.constData(), nullptr));
}

} // namespace

void writeWorkbook(DataSet& result, const QStringList& captions, const QString& path) {
    const int columns = int(captions.size());
    result.first();
    if (result.fieldCount() < columns)
        throw Error(QStringLiteral("O resultado da pesquisa tem %1 colunas; são necessárias %2.")
                        .arg(result.fieldCount())
                        .arg(columns));

    // Written beside the file and put in its place at the end, so a failure
    // leaves the previous file as it was.
    const QFileInfo target(path);
    QTemporaryFile partial(target.absolutePath() + QStringLiteral("/.REL_EXCEL-XXXXXX.xlsx"));
    if (!partial.open())
        throw Error(QStringLiteral("Não foi possível gravar a planilha %1: %2.")
                        .arg(QDir::toNativeSeparators(path), partial.errorString()));
    partial.close();
    const QByteArray partialName = QFile::encodeName(partial.fileName());
    QByteArray tmpdir = QFile::encodeName(target.absolutePath());
    lxw_workbook_options options = {};
    options.constant_memory = LXW_TRUE; // rows go to disk as they are written
    options.tmpdir = tmpdir.data();
    Workbook book(workbook_new_opt(partialName.constData(), &options));
    if (!book)
        throw workbookError(path, LXW_ERROR_MEMORY_MALLOC_FAILED);
    lxw_worksheet* sheet = workbook_add_worksheet(book.get(), nullptr);
    lxw_format* bold = workbook_add_format(book.get());
    lxw_format* dateFormat = workbook_add_format(book.get());
    if (!sheet || !bold || !dateFormat)
        throw workbookError(path, LXW_ERROR_MEMORY_MALLOC_FAILED);
    format_set_bold(bold);
    format_set_num_format(dateFormat, "dd/mm/yyyy");

    for (int c = 0; c < columns; ++c) {
        const QByteArray caption = captions[c].toUtf8();
        check(path, worksheet_write_string(sheet, 0, lxw_col_t(c), caption.constData(), bold));
        // Wide enough for a 13-digit code or a caption.
        const double width = std::max<double>(12, captions[c].size() + 2);
        check(path, worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), c == 1 ? 40 : width,
                                         nullptr));
    }
    worksheet_freeze_panes(sheet, 1, 0);
    lxw_row_t row = 1;
    for (result.first(); !result.eof(); result.next(), ++row) {
        for (int c = 0; c < columns; ++c)
            writeCell(sheet, row, lxw_col_t(c), result.field(c), dateFormat, path);
    }
    const lxw_error closed = workbook_close(book.release());
    if (closed != LXW_NO_ERROR)
        throw workbookError(path, closed);
    QFile::setPermissions(partial.fileName(), QFile::ReadOwner | QFile::WriteOwner |
                                                  QFile::ReadGroup | QFile::ReadOther);
    // POSIX rename replaces the previous file in one step.
    if (std::rename(partialName.constData(), QFile::encodeName(target.absoluteFilePath())) != 0)
        throw Error(QStringLiteral("Não foi possível gravar a planilha %1.")
                        .arg(QDir::toNativeSeparators(path)));
    partial.setAutoRemove(false);
}

QString writeProductSearchWorkbook(DataSet& result, const QString& directory) {
    const QString path = reportPath(directory, QLatin1String(kXlsxExportFileName));
    writeWorkbook(result, kProductCaptions, path);
    return path;
}

QString writeMovementQueryWorkbook(DataSet& result, const QString& directory) {
    const QString path = reportPath(directory, QLatin1String(kXlsxExportFileName));
    writeWorkbook(result, kMovementCaptions, path);
    return path;
}

} // namespace orvela
