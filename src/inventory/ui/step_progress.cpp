#include "inventory/ui/step_progress.h"

#include "data/common/error_box.h"

#include <QCoreApplication>
#include <QProgressDialog>

namespace orvela {

namespace {
// Redrawing for every item would cost more than the item.
constexpr qint64 kRedrawMs = 50;
constexpr int kShowAfterMs = 400;
} // namespace

StepProgress::StepProgress(QWidget* parent, const QString& what)
    : m_dialog(std::make_unique<QProgressDialog>(parent))
    , m_what(what) {
    m_dialog->setObjectName(QStringLiteral("ProgressDialog_Inventario"));
    m_dialog->setWindowTitle(applicationCaption());
    m_dialog->setLabelText(what);
    m_dialog->setCancelButtonText(QStringLiteral("Cancelar"));
    m_dialog->setWindowModality(Qt::WindowModal);
    m_dialog->setMinimumDuration(kShowAfterMs);
    m_dialog->setAutoClose(false);
    m_dialog->setAutoReset(false);
    m_dialog->setValue(0);
}

StepProgress::~StepProgress() = default;

InventoryProgress StepProgress::callback() {
    return [this](qsizetype done, qsizetype total) { return report(done, total); };
}

bool StepProgress::report(qsizetype done, qsizetype total) {
    if (done != 0 && done != total && m_sinceShown.isValid() && m_sinceShown.elapsed() < kRedrawMs)
        return !m_dialog->wasCanceled();
    m_sinceShown.start();
    const int max = int(qMin<qsizetype>(total, INT_MAX));
    if (m_dialog->maximum() != max)
        m_dialog->setMaximum(max);
    m_dialog->setLabelText(QStringLiteral("%1\n%2 de %3 itens").arg(m_what).arg(done).arg(total));
    // A modal progress box handles the window's events while it updates.
    m_dialog->setValue(int(qMin<qsizetype>(done, INT_MAX)));
    QCoreApplication::processEvents();
    return !m_dialog->wasCanceled();
}

} // namespace orvela
