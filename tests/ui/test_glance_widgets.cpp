// Stock alerts on the menu and their list, a product's chart, and the shelf
// labels read back by a real barcode decoder.

#include "app/ui/main_window.h"
#include "app/ui/navigation.h"
#include "data/core/app_data.h"
#include "data/ui/db_grid.h"
#include "movements/core/movement_posting.h"
#include "queries/ui/alerts_dialog.h"
#include "queries/ui/movement_query_page.h"
#include "queries/ui/product_chart_dialog.h"
#include "queries/ui/product_search_page.h"
#include "queries/ui/shelf_label_sheet.h"
#include "widgets/ui/routing.h"
#include "window_helpers.h"

#include <QChart>
#include <QDateTimeAxis>
#include <QDesktopServices>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <algorithm>

using namespace orvela;
using namespace orvela::test;
using namespace Qt::StringLiterals;

namespace {

/// Takes the URLs the program hands to the desktop, so no viewer starts.
class UrlSink : public QObject {
    Q_OBJECT
public:
    UrlSink() { QDesktopServices::setUrlHandler(u"file"_s, this, "open"); }
    ~UrlSink() override { QDesktopServices::unsetUrlHandler(u"file"_s); }
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls.append(url); }
};

class GlanceWidgetsTest : public WindowTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(WindowTest::SetUp());
        ASSERT_NO_FATAL_FAILURE(showWindow());
        products().open();
    }

    Table& products() { return window->data().ADOTable_PRO075; }

    void product(const QString& code, const QString& description, const QString& minimum,
                 const QString& balance, const QString& price = u"12,9"_s) {
        Table& t = products();
        t.append();
        t.fieldByName(u"CODPRO"_s).setText(code);
        t.fieldByName(u"DESPRO"_s).setText(description);
        t.fieldByName(u"GRUEST"_s).setText(u"Geral"_s);
        t.fieldByName(u"ESTMIN"_s).setText(minimum);
        t.fieldByName(u"ESTMAX"_s).setText(u"100"_s);
        t.fieldByName(u"ESTATU"_s).setText(balance);
        t.fieldByName(u"PREVEN"_s).setText(price);
        t.post();
    }
    void setBalance(const QString& code, const QString& balance) {
        Table& t = products();
        ASSERT_TRUE(t.locate(u"CODPRO"_s, code));
        t.edit();
        t.fieldByName(u"ESTATU"_s).setText(balance);
        t.post();
    }
    /// The footer's text once the count has run; empty when hidden.
    QString alertShown() {
        QTest::qWait(5);
        QCoreApplication::processEvents();
        auto* label = at<QLabel>(*window, PageId::Menu, "Label_Alertas");
        if (!label || label->isHidden())
            return {};
        QTextDocument doc;
        doc.setHtml(label->text());
        return doc.toPlainText();
    }
};

} // namespace

TEST_F(GlanceWidgetsTest, MenuAlertCountFollowsPostsAcrossTheMinimumBothWays) {
    EXPECT_EQ(alertShown(), QString());
    product(u"1"_s, u"Parafuso"_s, u"10"_s, u"10"_s);
    EXPECT_EQ(alertShown(), QString());
    setBalance(u"1"_s, u"9"_s);
    EXPECT_EQ(alertShown(), u"1 produto abaixo do estoque mínimo"_s);
    product(u"2"_s, u"Porca"_s, u"5"_s, u"0"_s);
    EXPECT_EQ(alertShown(), u"2 produtos abaixo do estoque mínimo"_s);
    setBalance(u"1"_s, u"10"_s);
    EXPECT_EQ(alertShown(), u"1 produto abaixo do estoque mínimo"_s);
    setBalance(u"2"_s, u"50"_s);
    EXPECT_EQ(alertShown(), QString());
}

TEST_F(GlanceWidgetsTest, MenuAlertCountFollowsPostedMovements) {
    product(u"M"_s, u"Martelo"_s, u"8"_s, u"0"_s);
    product(u"N"_s, u"Nível"_s, u"0"_s, u"0"_s);
    Table& movements = window->data().ADOTable_EST250;
    if (!movements.isOpen())
        movements.open();
    // A movement posted as the movement page posts it: the posting computes
    // the balance and writes the product with the movement.
    const auto post = [&](const QString& code, const QString& direction, const QString& qty) {
        MovementPosting posting(window->data().db(), movements);
        movements.append();
        const MovementTexts t = posting.compute(
            {code, u"0"_s, direction, u"Movimento"_s, qty, u"10"_s, QString(), QString()});
        movements.fieldByName(u"CODPRO"_s).setText(code);
        movements.fieldByName(u"SEQMOV"_s).setText(t.sequence);
        movements.fieldByName(u"DATMOV"_s).setText(u"07/12/2026"_s);
        movements.fieldByName(u"ENTSAI"_s).setText(direction);
        movements.fieldByName(u"TIPMOV"_s).setText(u"Movimento"_s);
        movements.fieldByName(u"QTDMOV"_s).setText(qty);
        movements.fieldByName(u"VLRMOV"_s).setText(u"10"_s);
        movements.fieldByName(u"ESTATU"_s).setText(t.balance);
        movements.fieldByName(u"PREMED"_s).setText(t.average);
        movements.post();
    };
    ASSERT_EQ(alertShown(), u"1 produto abaixo do estoque mínimo"_s);
    post(u"M"_s, u"Entrada"_s, u"10"_s);
    EXPECT_EQ(alertShown(), QString());
    post(u"M"_s, u"Saída"_s, u"4"_s);
    EXPECT_EQ(alertShown(), u"1 produto abaixo do estoque mínimo"_s);
    post(u"N"_s, u"Saída"_s, u"1"_s); // a negative balance is below a minimum of 0
    EXPECT_EQ(alertShown(), u"2 produtos abaixo do estoque mínimo"_s);
    post(u"M"_s, u"Entrada"_s, u"5"_s);
    post(u"N"_s, u"Entrada"_s, u"1"_s);
    EXPECT_EQ(alertShown(), QString());
}

TEST_F(GlanceWidgetsTest, AlertListOrdersByShortageAndEnterOpensTheProduct) {
    product(u"A"_s, u"Meio"_s, u"10"_s, u"5"_s);
    product(u"B"_s, u"Quase zerado"_s, u"10"_s, u"1"_s);
    product(u"C"_s, u"Sobrando"_s, u"10"_s, u"90"_s);
    product(u"D"_s, u"Um terço"_s, u"9"_s, u"3"_s);
    ASSERT_EQ(alertShown(), u"3 produtos abaixo do estoque mínimo"_s);

    pageAs<MenuPage>(*window, PageId::Menu).Label_AlertasClick();
    auto* dialog = window->findChild<AlertsDialog*>(u"Form_Alertas"_s);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), u"Produtos abaixo do estoque mínimo"_s);
    auto* grid = findIn<DBGrid>(dialog, "DBGrid_Alertas");
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(grid->rowCountShown(), 3);
    QStringList codes;
    for (int r = 0; r < 3; ++r)
        codes << grid->rowModel()->index(r, 0).data().toString();
    EXPECT_EQ(codes, (QStringList{u"B"_s, u"D"_s, u"A"_s}));
    EXPECT_EQ(grid->columnTitle(6), u"Sugestão de Compra"_s);
    EXPECT_EQ(grid->rowModel()->index(0, 6).data().toString(), u"99"_s);

    grid->setCurrentIndex(grid->rowModel()->index(1, 0));
    QTest::keyClick(grid, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(pageControl(*window)->currentWidget(), &window->page(PageId::Product));
    EXPECT_EQ(products().fieldByName(u"CODPRO"_s).text(), u"D"_s);
    EXPECT_TRUE(window->findChild<AlertsDialog*>(u"Form_Alertas"_s) == nullptr ||
                !window->findChild<AlertsDialog*>(u"Form_Alertas"_s)->isVisible());
}

TEST(ProductChart, SeriesFromAKnownHistoryAndAfterReduction) {
    const QDate day(2024, 5, 1);
    std::vector<HistoryPoint> history = {
        {day, 1, true, 10, 10, 2.5},
        {day.addDays(2), 2, false, 4, 6, 2.5},
        {day.addDays(3), 3, true, 14, 20, 3.0},
    };
    ChartSeries s = buildChartSeries(history);
    const qreal x0 = day.startOfDay().toMSecsSinceEpoch();
    const qreal x2 = day.addDays(3).startOfDay().toMSecsSinceEpoch();
    // A step for each movement after the first: the level before, then after.
    ASSERT_EQ(s.balance.size(), 5);
    EXPECT_EQ(s.balance.first(), QPointF(x0, 10));
    EXPECT_EQ(s.balance[3], QPointF(x2, 6));
    EXPECT_EQ(s.balance.last(), QPointF(x2, 20));
    EXPECT_EQ(s.average.last(), QPointF(x2, 3.0));
    EXPECT_EQ(s.entries.size(), 2);
    EXPECT_EQ(s.exits,
              (QList<QPointF>{QPointF(qreal(day.addDays(2).startOfDay().toMSecsSinceEpoch()), 6)}));

    // A busy history: fewer points, the same ends and the same extremes.
    history.clear();
    for (int i = 0; i < 20000; ++i)
        history.push_back({day.addDays(i / 10), i + 1, i % 3 != 0, 1, double((i * 37) % 1000), 1});
    history[4321].balance = 5000;
    history[15000].balance = -700;
    s = buildChartSeries(history, 2000);
    EXPECT_LE(s.balance.size(), 2 * 2000);
    EXPECT_EQ(s.movements, 20000);
    EXPECT_EQ(s.balance.first().y(), history.front().balance);
    EXPECT_EQ(s.balance.last().y(), history.back().balance);
    auto byY = [](const QPointF& a, const QPointF& b) { return a.y() < b.y(); };
    EXPECT_EQ(std::max_element(s.balance.begin(), s.balance.end(), byY)->y(), 5000);
    EXPECT_EQ(std::min_element(s.balance.begin(), s.balance.end(), byY)->y(), -700);
}

TEST_F(GlanceWidgetsTest, ChartOpensFromTheMovementQueryAndSavesAPng) {
    product(u"77"_s, u"Tinta branca"_s, u"1"_s, u"0"_s);
    Table movements(window->data().db(), u"EST250"_s);
    movements.open();
    for (int i = 1; i <= 3; ++i) {
        movements.append();
        movements.fieldByName(u"CODPRO"_s).setText(u"77"_s);
        movements.fieldByName(u"SEQMOV"_s).setText(QString::number(i));
        movements.fieldByName(u"DATMOV"_s).setText(u"0%1/02/2024"_s.arg(i));
        movements.fieldByName(u"ENTSAI"_s).setText(i == 2 ? u"Saída"_s : u"Entrada"_s);
        movements.fieldByName(u"ESTATU"_s).setText(QString::number(i * 4));
        movements.fieldByName(u"PREMED"_s).setText(u"3,5"_s);
        movements.post();
    }
    openPage(*window, PageId::MovementQuery);
    pageAs<MovementQueryPage>(*window, PageId::MovementQuery).Image_GraficoClick();
    auto* chart = window->findChild<ProductChartDialog*>(u"Form_Grafico"_s);
    ASSERT_NE(chart, nullptr);
    EXPECT_EQ(chart->chart()->title(), u"77 — Tinta branca"_s);
    EXPECT_EQ(chart->series().movements, 3);
    EXPECT_EQ(chart->series().exits.size(), 1);
    EXPECT_EQ(chart->chart()->series().size(), 4);
    const QString png = QDir::current().filePath(u"GRAFICO.PNG"_s);
    ASSERT_TRUE(chart->saveImage(png));
    EXPECT_FALSE(QImage(png).isNull());
    chart->close();
}

TEST_F(GlanceWidgetsTest, ShelfLabelsAreReadBackByABarcodeDecoder) {
    const QString pdftoppm = QStandardPaths::findExecutable(u"pdftoppm"_s);
    const QString zbarimg = QStandardPaths::findExecutable(u"zbarimg"_s);
    const QString pdftotext = QStandardPaths::findExecutable(u"pdftotext"_s);
    ASSERT_FALSE(pdftoppm.isEmpty() || zbarimg.isEmpty() || pdftotext.isEmpty())
        << "pdftoppm, pdftotext (poppler-utils) and zbarimg (zbar-tools) are needed";

    // 32 labels: two pages. EAN-13, EAN-8 and Code 128, and codes that look
    // like EANs but fail the check digit.
    QStringList codes = {u"7891234567895"_s, u"96385074"_s, u"7891234567890"_s,
                         u"PAR-10"_s,        u"12345"_s,    u"abc/XYZ 9"_s};
    for (int i = 0; codes.size() < 32; ++i)
        codes << u"X%1"_s.arg(i, 3, 10, QChar(u'0'));
    for (const QString& code : codes)
        product(code,
                code == u"PAR-10"_s
                    ? u"Parafuso sextavado zincado de rosca inteira com porca e arruela lisa "
                      "para madeira e metal, caixa com cem unidades"_s
                    : u"Produto "_s + code,
                u"1"_s, u"1"_s, u"1234,5"_s);
    pageAs<ProductSearchPage>(*window, PageId::ProductSearch).ATPESPRO();
    UrlSink sink;
    pageAs<ProductSearchPage>(*window, PageId::ProductSearch).Image_EtiquetasClick();
    const QString pdf = QDir::current().filePath(u"ETIQUETAS.PDF"_s);
    ASSERT_EQ(sink.urls, (QList<QUrl>{QUrl::fromLocalFile(pdf)}));

    QProcess render;
    render.start(pdftoppm, {u"-r"_s, u"300"_s, u"-gray"_s, u"-png"_s, pdf,
                            QDir::current().filePath(u"page"_s)});
    ASSERT_TRUE(render.waitForFinished(60000));
    ASSERT_EQ(render.exitCode(), 0) << render.readAllStandardError().toStdString();
    const QStringList pages = QDir::current().entryList({u"page*.png"_s}, QDir::Files, QDir::Name);
    ASSERT_EQ(pages.size(), 2);

    QProcess decode;
    QStringList args = {u"-q"_s,
                        u"--raw"_s,
                        u"-Sdisable"_s,
                        u"-Sean13.enable"_s,
                        u"-Sean8.enable"_s,
                        u"-Scode128.enable"_s};
    for (const QString& page : pages)
        args << QDir::current().filePath(page);
    decode.start(zbarimg, args);
    ASSERT_TRUE(decode.waitForFinished(60000));
    QStringList read =
        QString::fromUtf8(decode.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    std::sort(read.begin(), read.end());
    QStringList expected = codes;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(read, expected);

    // The symbologies: the EANs as EANs, the failed check digit as Code 128.
    QProcess typed;
    typed.start(zbarimg, {u"-q"_s, QDir::current().filePath(pages.first())});
    ASSERT_TRUE(typed.waitForFinished(60000));
    const QString withTypes = QString::fromUtf8(typed.readAllStandardOutput());
    EXPECT_TRUE(withTypes.contains(u"EAN-13:7891234567895"_s)) << withTypes.toStdString();
    EXPECT_TRUE(withTypes.contains(u"EAN-8:96385074"_s)) << withTypes.toStdString();
    EXPECT_TRUE(withTypes.contains(u"CODE-128:7891234567890"_s)) << withTypes.toStdString();

    QProcess text;
    text.start(pdftotext, {pdf, u"-"_s});
    ASSERT_TRUE(text.waitForFinished(60000));
    const QString words = QString::fromUtf8(text.readAllStandardOutput());
    EXPECT_TRUE(words.contains(u"R$ 1234,50"_s));
    EXPECT_TRUE(words.contains(u"…"_s)) << "the long description is cut";
    EXPECT_FALSE(words.contains(u"cem unidades"_s));
}

TEST(ShelfLabelFile, ACancelLeavesThePreviousFileAsItWas) {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"ETIQUETAS.PDF"_s);
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("anterior");
    old.close();
    const std::vector<ShelfLabel> labels(61, {u"7891234567895"_s, u"Cola"_s, u"R$ 1,00"_s});
    QList<qsizetype> asked;
    EXPECT_FALSE(writeShelfLabels(labels, path, [&](qsizetype done, qsizetype total) {
        asked << done;
        EXPECT_EQ(total, 61);
        return false;
    }));
    EXPECT_EQ(asked, (QList<qsizetype>{30})); // after the first sheet
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), "anterior");
    old.close();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{u"ETIQUETAS.PDF"_s});

    asked.clear();
    EXPECT_TRUE(writeShelfLabels(labels, path, [&](qsizetype done, qsizetype) {
        asked << done;
        return true;
    }));
    EXPECT_EQ(asked, (QList<qsizetype>{30, 60, 61}));
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_TRUE(old.read(5) == "%PDF-");
}

TEST_F(GlanceWidgetsTest, MovementsOfOneDayDrawALineUnderDistinctDates) {
    const QDate day(2024, 2, 1);
    const qreal midnight = qreal(day.startOfDay().toMSecsSinceEpoch());
    const qreal oneDay = 86400000.0;
    // Three movements on one day: spread over it in order, a step each.
    const ChartSeries s = buildChartSeries(
        {{day, 1, true, 10, 10, 2}, {day, 2, false, 4, 6, 2}, {day, 3, true, 4, 10, 3}});
    EXPECT_EQ(s.entries, (QList<QPointF>{{midnight, 10}, {midnight + 2 * oneDay / 3, 10}}));
    EXPECT_EQ(s.exits, (QList<QPointF>{{midnight + oneDay / 3, 6}}));
    // A single movement is a level held, drawn as a line.
    const ChartSeries one = buildChartSeries({{day, 1, true, 5, 5, 1}});
    EXPECT_EQ(one.balance, (QList<QPointF>{{midnight, 5}, {midnight + oneDay, 5}}));

    product(u"78"_s, u"Cola"_s, u"1"_s, u"0"_s);
    Table movements(window->data().db(), u"EST250"_s);
    movements.open();
    for (int i = 1; i <= 3; ++i) {
        movements.append();
        movements.fieldByName(u"CODPRO"_s).setText(u"78"_s);
        movements.fieldByName(u"SEQMOV"_s).setText(QString::number(i));
        movements.fieldByName(u"DATMOV"_s).setText(u"01/02/2024"_s);
        movements.fieldByName(u"ENTSAI"_s).setText(u"Entrada"_s);
        movements.fieldByName(u"ESTATU"_s).setText(QString::number(i));
        movements.post();
    }
    ProductChartDialog chart(window->data().db(), u"78"_s, u"Cola"_s);
    const QList<QAbstractAxis*> axes = chart.chart()->axes(Qt::Horizontal);
    ASSERT_EQ(axes.size(), 1);
    auto* dates = static_cast<QDateTimeAxis*>(axes.first());
    // The day before to the day after, one tick a midnight: no date twice.
    EXPECT_EQ(dates->min(), day.addDays(-1).startOfDay());
    EXPECT_EQ(dates->max(), day.addDays(2).startOfDay());
    EXPECT_EQ(dates->tickCount(), 4);
}

#include "test_glance_widgets.moc"
