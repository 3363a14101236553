#pragma once

#include "data/ui/row_model.h"

#include <QDialog>

namespace orvela {

class Database;
class DataSource;
class DBGrid;
class ImageButton;
class Query;

/// "Produtos abaixo do estoque mínimo": the products below their minimum,
/// furthest below first, with what to order. Enter or a double-click on a
/// row asks for that product (productChosen) and closes the dialog; the
/// list can be exported as the HTML report and as the semicolon-separated
/// file. The list is read once, when the dialog opens.
class AlertsDialog : public QDialog {
    Q_OBJECT
public:
    explicit AlertsDialog(Database& db, QWidget* parent = nullptr);
    ~AlertsDialog() override;

    /// Titles and widths of the list.
    static QList<GridColumn> alertColumns();

signals:
    void productChosen(const QString& code);

public slots:
    /// The current row's product, then the dialog closes.
    void DBGrid_AlertasDblClick();
    /// The list as the HTML report, opened on the desktop.
    void Image_AlertasWebClick();
    /// The list as the semicolon-separated export, opened on the desktop.
    void Image_AlertasExcelClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Query* m_list;
    DataSource* m_source;
    DBGrid* DBGrid_Alertas;
    ImageButton* Image_AlertasWeb;
    ImageButton* Image_AlertasExcel;
};

} // namespace orvela
