#include "app/ui/main_window.h"
#include "data/common/image_button.h"
#include "data/core/app_data.h"
#include "message_boxes.h"
#include "reports/core/line_list.h"
#include "window_helpers.h"

#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

using namespace orvela;
using namespace orvela::test;
using namespace Qt::StringLiterals;

namespace {

// Stands in for the desktop: records the files it is asked to open.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    UrlCatcher() { QDesktopServices::setUrlHandler(u"file"_s, this, "open"); }
    ~UrlCatcher() override { QDesktopServices::unsetUrlHandler(u"file"_s); }
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened.append(url); }
};

class ReportPageTest : public WindowTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(WindowTest::SetUp());
        window->show();
        AppData& d = window->data();
        insert(d.ADOTable_PRO075, {{"CODPRO", u"P1"_s},
                                   {"DESPRO", u"Parafuso"_s},
                                   {"PRECUS", u"2"_s},
                                   {"PREVEN", u"3"_s},
                                   {"ESTMIN", u"5"_s},
                                   {"ESTMAX", u"9"_s},
                                   {"ESTATU", u"4"_s}});
        insert(d.ADOTable_EST250, {{"CODPRO", u"P1"_s},
                                   {"SEQMOV", u"1"_s},
                                   {"DATMOV", u"02/01/2024"_s},
                                   {"ENTSAI", u"Entrada"_s},
                                   {"TIPMOV", u"Movimento"_s},
                                   {"QTDMOV", u"4"_s},
                                   {"VLRMOV", u"2"_s},
                                   {"PREMED", u"2"_s},
                                   {"ESTATU", u"4"_s}});
        insert(d.ADOTable_EST262, {{"CODINV", u"INV1"_s},
                                   {"CODPRO", u"P1"_s},
                                   {"ESTATU", u"4"_s},
                                   {"QTDCON", u"0"_s},
                                   {"DIFCON", u"0"_s},
                                   {"SEQMOV", u"0"_s}});
        combo = at<QComboBox>(*window, PageId::Reports, "ComboBox_rel");
        memo = at<QPlainTextEdit>(*window, PageId::Reports, "Memo_Rel");
        code = at<QLineEdit>(*window, PageId::Reports, "Edit_codpro_rel");
        start = at<QLineEdit>(*window, PageId::Reports, "Edit_DatIni");
        end = at<QLineEdit>(*window, PageId::Reports, "Edit_datfin");
        inventory = at<QLineEdit>(*window, PageId::Reports, "Edit_Inventario_rel");
        run = at<PanelButton>(*window, PageId::Reports, "Panel35");
    }

    void insert(Table& table, std::initializer_list<std::pair<const char*, QString>> fields) {
        table.append();
        for (const auto& [name, text] : fields)
            table.fieldByName(QLatin1String(name)).setText(text);
        table.post();
    }

    void openPage() {
        auto* menuButton = at<QFrame>(*window, PageId::Menu, "Panel_Rel");
        QTest::mouseClick(menuButton, Qt::LeftButton);
        ASSERT_TRUE(window->page(PageId::Reports).isVisible());
    }
    /// Picks report `index` of the list with the keyboard, as a user does.
    void choose(int index) {
        combo->setFocus(Qt::TabFocusReason);
        while (combo->currentIndex() > index)
            QTest::keyClick(combo, Qt::Key_Up);
        while (combo->currentIndex() < index)
            QTest::keyClick(combo, Qt::Key_Down);
    }
    void type(QLineEdit* box, const QString& text) {
        box->clear();
        QTest::keyClicks(box, text);
    }
    QByteArray report() const {
        QFile f(QDir(folder()).filePath(u"REL_HTML.HTML"_s));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    QUrl reportUrl() const {
        return QUrl::fromLocalFile(QDir(folder()).filePath(u"REL_HTML.HTML"_s));
    }
    bool boxesEmpty() const {
        return code->text().isEmpty() && start->text().isEmpty() && end->text().isEmpty() &&
               inventory->text().isEmpty();
    }

    QComboBox* combo = nullptr;
    QPlainTextEdit* memo = nullptr;
    QLineEdit* code = nullptr;
    QLineEdit* start = nullptr;
    QLineEdit* end = nullptr;
    QLineEdit* inventory = nullptr;
    PanelButton* run = nullptr;
};

} // namespace

TEST_F(ReportPageTest, EachReportRunsFromThePageEmptiesTheBoxesAndOpensTheFile) {
    UrlCatcher desktop;
    openPage();
    EXPECT_EQ(combo->currentText(), u"Movimentação de Estoque"_s);
    EXPECT_TRUE(memo->toPlainText().startsWith(u"O relatório de Movimentação de Estoque, "_s));
    EXPECT_EQ(memo->document()->blockCount(), 3);

    struct Case {
        int index;
        QString title;
        QString typedCode;
        QString typedInventory;
        int descriptionLines;
    };
    const Case cases[] = {
        {0, u"Relatório de Movimentação de Estoque"_s, u"P1"_s, {}, 3},
        {1, u"Relatório de Inventário"_s, {}, u"INV1"_s, 2},
        {2,
         u"Relatório de Valorização do Estoque pelo Preço de Custo e Preço de Venda"_s,
         u"P1"_s,
         {},
         4},
        {3, u"Relatório de Valorização do Estoque"_s, {}, {}, 4},
        {4, u"Relatório de Sugestão de Reposição de Estoque"_s, u"P1"_s, u"INV1"_s, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        choose(c.index);
        EXPECT_EQ(memo->document()->blockCount(), c.descriptionLines);
        type(code, c.typedCode);
        type(inventory, c.typedInventory);
        if (c.index == 0)
            type(end, u"31/12/2024"_s);
        const qsizetype before = desktop.opened.size();
        QTest::mouseClick(run, Qt::LeftButton);
        EXPECT_TRUE(boxesEmpty());
        ASSERT_EQ(desktop.opened.size(), before + 1);
        EXPECT_EQ(desktop.opened.last(), reportUrl());
        const QByteArray file = report();
        EXPECT_TRUE(file.startsWith(QByteArray(kHtmlCharsetLine) +
                                    "\r\n<BR>\r\n<Font Size = 5>\r\n<B><U>\r\n" +
                                    c.title.toLatin1() + "\r\n"));
        EXPECT_TRUE(file.contains("\r\nP1\r\n")) << "the product is listed";
        EXPECT_TRUE(file.endsWith("</Font>\r\n"));
    }
}

TEST_F(ReportPageTest, RejectedDateKeepsTheBoxesAndOpensNothing) {
    UrlCatcher desktop;
    MessageBoxReader boxes;
    openPage();
    choose(0);
    type(code, u"P1"_s);
    type(end, u"31/02/2024"_s);
    QTest::mouseClick(run, Qt::LeftButton);
    ASSERT_EQ(boxes.texts.size(), 1);
    EXPECT_EQ(boxes.texts[0], u"'31/02/2024' is not a valid date"_s);
    EXPECT_EQ(code->text(), u"P1"_s);
    EXPECT_EQ(start->text(), u"01/01/1900"_s);
    EXPECT_EQ(end->text(), u"31/02/2024"_s);
    EXPECT_TRUE(desktop.opened.isEmpty());
    EXPECT_EQ(report(), QByteArray("<missing>"));
}

TEST_F(ReportPageTest, TypedNameOfNoReportWritesAnEmptyFileAndReopeningKeepsTheInventory) {
    UrlCatcher desktop;
    openPage();
    combo->setFocus(Qt::TabFocusReason);
    combo->lineEdit()->selectAll();
    QTest::keyClicks(combo->lineEdit(), u"Outro"_s);
    EXPECT_EQ(memo->document()->blockCount(), 3) << "typing does not describe";
    type(code, u"P1"_s);
    QTest::mouseClick(run, Qt::LeftButton);
    EXPECT_EQ(report(), QByteArray());
    EXPECT_EQ(desktop.opened.size(), 1);
    EXPECT_TRUE(boxesEmpty());

    type(code, u"P1"_s);
    type(start, u"01/01/2024"_s);
    type(inventory, u"INV1"_s);
    window->returnToMenu();
    openPage();
    EXPECT_TRUE(code->text().isEmpty());
    EXPECT_TRUE(start->text().isEmpty());
    EXPECT_EQ(inventory->text(), u"INV1"_s);
}

TEST_F(ReportPageTest, ANameTypedInAnotherCaseIsNeitherCompletedNorRun) {
    UrlCatcher desktop;
    openPage();
    combo->setFocus(Qt::TabFocusReason);
    combo->lineEdit()->selectAll();
    QTest::keyClicks(combo->lineEdit(), u"Relat"_s);
    EXPECT_EQ(combo->currentText(), u"Relat"_s) << "nothing completed";
    // Typed keys stop at plain letters here; the rest as if typed.
    combo->lineEdit()->insert(u"ório de I"_s);
    EXPECT_EQ(combo->currentText(), u"Relatório de I"_s);
    combo->lineEdit()->setText(u"relatório de inventário"_s);
    QTest::keyClick(combo->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(combo->currentText(), u"relatório de inventário"_s);
    EXPECT_EQ(memo->document()->blockCount(), 3) << "still the movement report's description";
    type(inventory, u"INV1"_s);
    QTest::mouseClick(run, Qt::LeftButton);
    EXPECT_EQ(report(), QByteArray());
    EXPECT_EQ(desktop.opened.size(), 1);

    // The exact name still runs from the keyboard.
    combo->lineEdit()->setText(u"Relatório de Inventário"_s);
    QTest::keyClick(combo->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(memo->document()->blockCount(), 2);
    type(inventory, u"INV1"_s);
    QTest::mouseClick(run, Qt::LeftButton);
    EXPECT_TRUE(report().contains(u"Relatório de Inventário"_s.toLatin1()));
}

TEST_F(ReportPageTest, SearchPagesExportWhatTheirGridShows) {
    UrlCatcher desktop;
    const QString dir = QDir::currentPath();
    const QUrl html = QUrl::fromLocalFile(QDir(dir).filePath(u"REL_HTML.HTML"_s));
    const QUrl csv = QUrl::fromLocalFile(QDir(dir).filePath(u"REL_EXCEL.CSV"_s));
    const auto readFile = [](const QUrl& url) {
        QFile f(url.toLocalFile());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    };

    QTest::mouseClick(at<QFrame>(*window, PageId::Menu, "Panel23"), Qt::LeftButton);
    QTest::mouseClick(at<ImageButton>(*window, PageId::ProductSearch, "Image21"), Qt::LeftButton);
    ASSERT_EQ(desktop.opened, QList<QUrl>{html});
    EXPECT_TRUE(readFile(html).startsWith(
        QByteArray(kHtmlCharsetLine) + "\r\n<BR>\r\n<Font Size = 5>\r\n<B><U>\r\nRelat\xF3rio de "
                                       "Saldo de Estoque\r\n"));
    QTest::mouseClick(at<ImageButton>(*window, PageId::ProductSearch, "Image22"), Qt::LeftButton);
    ASSERT_EQ(desktop.opened.size(), 2);
    EXPECT_EQ(desktop.opened.last(), csv);
    EXPECT_EQ(readFile(csv), QByteArray("CODPRO;PRODUTO;GRUPO;LOCALIZA\xC7\xC3O;PRECUS;PREVEN;"
                                        "ESTMIN;ESTMAX;SALATU\r\nP1;Parafuso;;;2;3;5;9;4\r\n"));

    window->returnToMenu();
    QTest::mouseClick(at<QFrame>(*window, PageId::Menu, "Painel_Consulta"), Qt::LeftButton);
    QTest::mouseClick(at<ImageButton>(*window, PageId::MovementQuery, "Image29"), Qt::LeftButton);
    ASSERT_EQ(desktop.opened.size(), 3);
    EXPECT_EQ(desktop.opened.last(), html);
    EXPECT_TRUE(readFile(html).contains("\r\nMOVIMENTA\xC7\xC3O DOS PRODUTOS NO ESTOQUE\r\n"));
    QTest::mouseClick(at<ImageButton>(*window, PageId::MovementQuery, "Image27"), Qt::LeftButton);
    ASSERT_EQ(desktop.opened.size(), 4);
    EXPECT_TRUE(
        readFile(csv).endsWith("\r\nP1;Parafuso;1;02/01/2024;Entrada;4;4;Movimento;2;2;;\r\n"));
}

#include "test_report_page.moc"
