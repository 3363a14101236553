#pragma once

#include "queries/core/product_history.h"

#include <QDialog>
#include <QList>
#include <QLocale>
#include <QPointF>

class QChart;
class QChartView;
class QPushButton;

namespace orvela {

class Database;
struct Regional;

/// The lines and marks of a product's chart, x in milliseconds since the
/// epoch (the date's local midnight), from the reduced history.
struct ChartSeries {
    QList<QPointF> balance;  ///< step line: each movement a vertical step
    QList<QPointF> average;  ///< step line of the average price
    QList<QPointF> entries;  ///< balance after each entry shown
    QList<QPointF> exits;    ///< balance after each exit shown
    qsizetype movements = 0; ///< in the whole history
};
ChartSeries buildChartSeries(const std::vector<HistoryPoint>& points, int target = 2000);

/// The locale whose separators match the regional settings ("C" reads as
/// Brazilian Portuguese).
QLocale chartLocale(const Regional& regional);

/// "Gráfico do produto": balance after each movement over time, with the
/// average price on a second axis and entries and exits marked.
class ProductChartDialog : public QDialog {
    Q_OBJECT
public:
    /// Reads the product's movements at once; throws Error as the data layer does.
    ProductChartDialog(Database& db, const QString& code, const QString& description,
                       QWidget* parent = nullptr);

    const ChartSeries& series() const { return m_series; }
    QChart* chart() const { return m_chart; }

public slots:
    /// "Salvar imagem": the chart as PNG, to a file the user names.
    void Button_SalvarImagemClick();
    /// The chart as PNG at `path`; false when it could not be written.
    bool saveImage(const QString& path);

private:
    ChartSeries m_series;
    QChart* m_chart;
    QChartView* Chart_Grafico;
    QPushButton* Button_SalvarImagem;
};

} // namespace orvela
