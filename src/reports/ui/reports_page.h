#pragma once

#include "app/ui/page.h"

class QComboBox;
class QLineEdit;
class QPlainTextEdit;

namespace orvela {

class ImageButton;
class PanelButton;

/// The management reports: choice of the report, its description, its
/// filters and the run button.
class ReportsPage : public Page {
    Q_OBJECT
public:
    explicit ReportsPage(QWidget* parent = nullptr);

    /// The report names, in the order the list shows them.
    static QStringList reportNames();

    QComboBox* ComboBox_rel;
    QPlainTextEdit* Memo_Rel;
    QLineEdit* Edit_codpro_rel;
    QLineEdit* Edit_DatIni;
    QLineEdit* Edit_datfin;
    QLineEdit* Edit_Inventario_rel;
    ImageButton* Image31;
    ImageButton* Image32;
    PanelButton* Panel35;
    ImageButton* Image30;
};

} // namespace orvela
