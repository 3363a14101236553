#pragma once

#include <QString>

namespace orvela {

// The situations of an inventory (EST260.SITINV), compared exactly, with case.
inline const QString kAberto = QStringLiteral("Aberto");
inline const QString kAcertos = QStringLiteral("Acertos");
inline const QString kFechado = QStringLiteral("Fechado");
inline const QString kCancelado = QStringLiteral("Cancelado");

/// The four buttons that carry an inventory from selection to close.
enum class InventoryStep {
    SelectProducts,     ///< "Selecionar Produtos": opens the selection page
    ConfirmProducts,    ///< "Confirmar Produtos": adds the listed products
    ComputeDifferences, ///< "Calcular Diferenças"
    PostAdjustments,    ///< "Lançar Acertos \ Fechar Inventário"
};

/// Whether `step` does its work for the situation shown in the situation box
/// (an unposted edit counts) and the inventory code box's text. Every other
/// combination is refused silently.
inline bool stepApplies(InventoryStep step, const QString& shownSituation,
                        const QString& inventoryCode) {
    switch (step) {
    case InventoryStep::SelectProducts:
        return shownSituation == kAberto;
    case InventoryStep::ConfirmProducts:
    case InventoryStep::ComputeDifferences:
        return shownSituation == kAberto && !inventoryCode.isEmpty();
    case InventoryStep::PostAdjustments:
        return shownSituation == kAcertos && !inventoryCode.isEmpty();
    }
    return false;
}

} // namespace orvela
