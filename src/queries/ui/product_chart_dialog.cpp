#include "queries/ui/product_chart_dialog.h"

#include "data/common/error_box.h"
#include "data/core/database.h"
#include "data/core/errors.h"
#include "data/core/regional.h"

#include <QChart>
#include <QChartView>
#include <QDateTimeAxis>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLineSeries>
#include <QPushButton>
#include <QScatterSeries>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>

namespace orvela {

namespace {

qreal msecs(const QDate& date) {
    // Local midnight: the date axis shows local time.
    return qreal(date.startOfDay().toMSecsSinceEpoch());
}

QValueAxis* valueAxis(const QString& title, const QList<QPointF>& points) {
    auto* axis = new QValueAxis;
    axis->setTitleText(title);
    axis->setLabelFormat(QStringLiteral("%.2f"));
    if (!points.isEmpty()) {
        const auto [low, high] =
            std::minmax_element(points.begin(), points.end(),
                                [](const QPointF& a, const QPointF& b) { return a.y() < b.y(); });
        double from = std::min(0.0, low->y());
        double to = high->y() > from ? high->y() : from + 1;
        axis->setRange(from, to + (to - from) * 0.05);
        axis->applyNiceNumbers();
    }
    return axis;
}

} // namespace

ChartSeries buildChartSeries(const std::vector<HistoryPoint>& points, int target) {
    ChartSeries s;
    s.movements = qsizetype(points.size());
    const std::vector<qsizetype> kept = reduceHistory(points, target);
    s.balance.reserve(qsizetype(kept.size()) * 2);
    s.average.reserve(qsizetype(kept.size()) * 2);
    constexpr qreal kDay = 86400000.0;
    // Movements of one day are spread over it in their order, so that each
    // one's step shows; the first of a day stays at its start.
    size_t dayStart = 0;
    for (size_t k = 0; k < kept.size(); ++k) {
        const HistoryPoint& p = points[size_t(kept[k])];
        if (k == 0 || p.date != points[size_t(kept[k - 1])].date)
            dayStart = k;
        size_t sameDay = dayStart + 1;
        while (sameDay < kept.size() && points[size_t(kept[sameDay])].date == p.date)
            ++sameDay;
        const qreal x = msecs(p.date) + kDay * qreal(k - dayStart) / qreal(sameDay - dayStart);
        // The step: the level before the movement, then after it.
        if (k > 0) {
            s.balance.append(QPointF(x, s.balance.last().y()));
            s.average.append(QPointF(x, s.average.last().y()));
        }
        s.balance.append(QPointF(x, p.balance));
        s.average.append(QPointF(x, p.average));
        (p.entry ? s.entries : s.exits).append(QPointF(x, p.balance));
    }
    // One movement is a level held since: a line, not a lone point.
    if (s.balance.size() == 1) {
        s.balance.append(QPointF(s.balance.first().x() + kDay, s.balance.first().y()));
        s.average.append(QPointF(s.average.first().x() + kDay, s.average.first().y()));
    }
    return s;
}

QLocale chartLocale(const Regional& regional) {
    QLocale system;
    if (system.language() == QLocale::C ||
        system.decimalPoint() != QString(regional.decimalSeparator))
        return regional.decimalSeparator == u',' ? QLocale(QLocale::Portuguese, QLocale::Brazil)
                                                 : QLocale(QLocale::English, QLocale::UnitedStates);
    return system;
}

ProductChartDialog::ProductChartDialog(Database& db, const QString& code,
                                       const QString& description, QWidget* parent)
    : QDialog(parent)
    , m_series(buildChartSeries(readProductHistory(db, code)))
    , m_chart(new QChart) {
    setObjectName(QStringLiteral("Form_Grafico"));
    const QString title =
        description.isEmpty() ? code : QStringLiteral("%1 — %2").arg(code, description);
    setWindowTitle(QStringLiteral("Gráfico do produto ") + title);
    resize(900, 560);

    const Regional& regional = db.regional();
    m_chart->setTitle(title);
    m_chart->setLocalizeNumbers(true);
    m_chart->setLocale(chartLocale(regional));
    m_chart->legend()->setAlignment(Qt::AlignBottom);

    auto* balance = new QLineSeries;
    balance->setObjectName(QStringLiteral("Serie_Saldo"));
    balance->setName(QStringLiteral("Saldo"));
    balance->replace(m_series.balance);
    auto* average = new QLineSeries;
    average->setObjectName(QStringLiteral("Serie_PrecoMedio"));
    average->setName(QStringLiteral("Preço médio"));
    average->replace(m_series.average);
    QPen dashed = average->pen();
    dashed.setStyle(Qt::DashLine);
    dashed.setWidthF(1.5);
    average->setPen(dashed);
    auto* entries = new QScatterSeries;
    entries->setObjectName(QStringLiteral("Serie_Entradas"));
    entries->setName(QStringLiteral("Entradas"));
    entries->setMarkerShape(QScatterSeries::MarkerShapeTriangle);
    entries->setMarkerSize(9);
    entries->setColor(QColor(0x2e, 0x7d, 0x32));
    entries->replace(m_series.entries);
    auto* exits = new QScatterSeries;
    exits->setObjectName(QStringLiteral("Serie_Saidas"));
    exits->setName(QStringLiteral("Saídas"));
    exits->setMarkerShape(QScatterSeries::MarkerShapeRectangle);
    exits->setMarkerSize(7);
    exits->setColor(QColor(0xc6, 0x28, 0x28));
    exits->replace(m_series.exits);
    m_chart->addSeries(balance);
    m_chart->addSeries(average);
    m_chart->addSeries(entries);
    m_chart->addSeries(exits);

    auto* dates = new QDateTimeAxis;
    dates->setTitleText(QStringLiteral("Data"));
    dates->setFormat(regional.shortDateFormat);
    dates->setTickCount(6);
    if (!m_series.balance.isEmpty()) {
        const qreal day = 86400000.0;
        // From the day before the first movement to the day after the last,
        // midnight to midnight.
        const QDate firstDay =
            QDateTime::fromMSecsSinceEpoch(qint64(m_series.balance.first().x())).date();
        const QDate lastDay =
            QDateTime::fromMSecsSinceEpoch(qint64(m_series.balance.last().x())).date();
        const QDateTime from = firstDay.addDays(-1).startOfDay();
        const QDateTime to = std::max(lastDay, firstDay).addDays(2).startOfDay();
        dates->setRange(from, to);
        // No two ticks on one day: a date label never repeats.
        const qint64 days = qint64((to.toMSecsSinceEpoch() - from.toMSecsSinceEpoch()) / day + 0.5);
        dates->setTickCount(int(std::min<qint64>(6, days + 1)));
    }
    QValueAxis* balanceAxis = valueAxis(QStringLiteral("Saldo"), m_series.balance);
    QValueAxis* averageAxis = valueAxis(QStringLiteral("Preço médio"), m_series.average);
    m_chart->addAxis(dates, Qt::AlignBottom);
    m_chart->addAxis(balanceAxis, Qt::AlignLeft);
    m_chart->addAxis(averageAxis, Qt::AlignRight);
    for (QAbstractSeries* s :
         {static_cast<QAbstractSeries*>(balance), static_cast<QAbstractSeries*>(entries),
          static_cast<QAbstractSeries*>(exits)}) {
        s->attachAxis(dates);
        s->attachAxis(balanceAxis);
    }
    average->attachAxis(dates);
    average->attachAxis(averageAxis);

    Chart_Grafico = new QChartView(m_chart, this);
    Chart_Grafico->setObjectName(QStringLiteral("Chart_Grafico"));
    Chart_Grafico->setRenderHint(QPainter::Antialiasing);
    Button_SalvarImagem = new QPushButton(QStringLiteral("Salvar imagem"), this);
    Button_SalvarImagem->setObjectName(QStringLiteral("Button_SalvarImagem"));
    auto* close = new QPushButton(QStringLiteral("Fechar"), this);
    close->setObjectName(QStringLiteral("Button_FecharGrafico"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button_SalvarImagem);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Chart_Grafico, 1);
    layout->addLayout(buttons);

    connect(Button_SalvarImagem, &QPushButton::clicked, this,
            &ProductChartDialog::Button_SalvarImagemClick);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
}

void ProductChartDialog::Button_SalvarImagemClick() {
    const QString path =
        QFileDialog::getSaveFileName(this, QStringLiteral("Salvar imagem"),
                                     QDir::current().filePath(QStringLiteral("GRAFICO.PNG")),
                                     QStringLiteral("Imagem PNG (*.png)"));
    if (path.isEmpty())
        return;
    runGuarded(this, [&] {
        if (!saveImage(path))
            throw Error(QStringLiteral("Não foi possível gravar a imagem \"%1\".")
                            .arg(QDir::toNativeSeparators(path)));
    });
}

bool ProductChartDialog::saveImage(const QString& path) {
    return Chart_Grafico->grab().save(path, "PNG");
}

} // namespace orvela
