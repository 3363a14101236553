#include "widgets/ui/page_host.h"

#include <array>
#include <utility>

namespace orvela {

namespace {
const std::array<std::pair<SearchMode, QString>, 9> kModeTexts{{
    {SearchMode::Produto, QStringLiteral("Produto")},
    {SearchMode::Movimento, QStringLiteral("Movimento")},
    {SearchMode::Contagem, QStringLiteral("Contagem")},
    {SearchMode::ConsultaProduto, QStringLiteral("Consulta_Produto")},
    {SearchMode::Relatorio, QStringLiteral("Relatorio")},
    {SearchMode::Recalculo, QStringLiteral("Recalculo")},
    {SearchMode::Inventario, QStringLiteral("Inventario")},
    {SearchMode::RelatorioInventario, QStringLiteral("Relatorio_inventario")},
    {SearchMode::NotaEntrada, QStringLiteral("Nota_Entrada")},
}};
} // namespace

QString pageObjectName(PageId id) {
    return QStringLiteral("TabSheet%1").arg(int(id));
}

QString searchModeText(SearchMode mode) {
    for (const auto& [value, text] : kModeTexts)
        if (value == mode)
            return text;
    return {};
}

SearchMode searchModeFromText(const QString& text) {
    for (const auto& [value, word] : kModeTexts)
        if (word == text)
            return value;
    return SearchMode::None;
}

} // namespace orvela
