#pragma once

#include "inventory/core/inventory_progress.h"

#include <QElapsedTimer>
#include <QString>
#include <memory>

class QProgressDialog;
class QWidget;

namespace orvela {

/// The progress box of a long inventory step: how many items are done, and a
/// Cancel that stops the step after the item in hand. It appears only when
/// the step takes a while; the window repaints meanwhile.
class StepProgress {
public:
    StepProgress(QWidget* parent, const QString& what);
    ~StepProgress();
    StepProgress(const StepProgress&) = delete;
    StepProgress& operator=(const StepProgress&) = delete;

    /// What the step's service is given.
    InventoryProgress callback();

private:
    bool report(qsizetype done, qsizetype total);

    std::unique_ptr<QProgressDialog> m_dialog;
    QString m_what;
    QElapsedTimer m_sinceShown;
};

} // namespace orvela
