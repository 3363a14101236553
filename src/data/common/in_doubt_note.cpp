#include "data/common/in_doubt_note.h"

#include "data/core/command.h"
#include "data/core/errors.h"
#include "data/core/value_text.h"

#include <QDate>
#include <QPointer>
#include <QWidget>

#include <vector>

namespace orvela {

namespace {

constexpr int kShownMovements = 5;

std::vector<std::pair<QPointer<QWidget>, std::function<QString()>>>& notes() {
    static std::vector<std::pair<QPointer<QWidget>, std::function<QString()>>> all;
    return all;
}

QString shown(const QVariant& v, const Regional& regional) {
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::LongLong)
        return formatNumber(v.toDouble(), regional);
    if (v.typeId() == QMetaType::QDate)
        return formatDate(v.toDate(), regional);
    return v.toString();
}

} // namespace

void setInDoubtNote(QWidget* page, std::function<QString()> note) {
    std::erase_if(notes(), [](const auto& n) { return n.first.isNull(); });
    notes().emplace_back(page, std::move(note));
}

QString inDoubtNote(QWidget* widget) {
    for (const auto& [page, note] : notes())
        if (page && widget && (page == widget || page->isAncestorOf(widget)))
            return note();
    return {};
}

QString lastMovementsNote(Database& db, const QString& code, const Regional& regional) {
    if (code.isEmpty())
        return {};
    QStringList lines;
    try {
        Command latest(db, QStringLiteral("select SEQMOV, DATMOV, ENTSAI, TIPMOV, QTDMOV, VLRMOV, "
                                          "ESTATU, DOCORI from EST250 where CODPRO = :code "
                                          "order by SEQMOV desc"));
        latest.bind(0, code);
        while (lines.size() < kShownMovements && latest.next()) {
            QStringList fields;
            for (int c = 0; c < 8; ++c)
                fields.append(shown(latest.value(c), regional));
            lines.append(fields.join(QStringLiteral(" | ")));
        }
        latest.reset();
    } catch (const Error& e) {
        return QStringLiteral("Não foi possível ler os últimos movimentos do produto %1 (%2).")
            .arg(code, e.message());
    }
    if (lines.isEmpty())
        return QStringLiteral("O produto %1 não tem movimentos gravados.").arg(code);
    return QStringLiteral("Últimos movimentos gravados do produto %1 (Seq | Data | Ent/Saí | Tipo "
                          "| Qtd | Valor | Saldo | Documento):\n")
               .arg(code) +
           lines.join(u'\n');
}

} // namespace orvela
