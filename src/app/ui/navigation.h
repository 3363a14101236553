#pragma once

#include <QString>

// Page changes and the shared pickers' routing are handlers of the main
// window (TFORVELA, main_window.h), implemented in navigation.cpp. The mode
// word OrigemPesquisa tells a picker which page opened it; these are its
// words, compared exactly.

namespace orvela::mode {

inline const QString Produto = QStringLiteral("Produto");
inline const QString Movimento = QStringLiteral("Movimento");
inline const QString Contagem = QStringLiteral("Contagem");
inline const QString ConsultaProduto = QStringLiteral("Consulta_Produto");
inline const QString Relatorio = QStringLiteral("Relatorio");
inline const QString Recalculo = QStringLiteral("Recalculo");
inline const QString Inventario = QStringLiteral("Inventario");
inline const QString RelatorioInventario = QStringLiteral("Relatorio_inventario");

} // namespace orvela::mode
