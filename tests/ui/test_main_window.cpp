#include "app/ui/login_dialog.h"
#include "app/ui/main_window.h"
#include "app/ui/navigation.h"
#include "app/ui/startup.h"
#include "data/common/image_button.h"
#include "data/core/app_data.h"
#include "data/core/errors.h"
#include "data/ui/data_source.h"
#include "data/ui/db_combo_box.h"
#include "data/ui/db_edit.h"
#include "data/ui/db_grid.h"
#include "data/ui/db_lookup_combo_box.h"
#include "data/ui/db_memo.h"
#include "inventory/ui/count_page.h"
#include "inventory/ui/inventory_page.h"
#include "inventory/ui/product_selection_page.h"
#include "movements/ui/movement_page.h"
#include "movements/ui/recalc_page.h"
#include "queries/ui/inventory_search_page.h"
#include "queries/ui/movement_query_page.h"
#include "queries/ui/product_search_page.h"
#include "registers/ui/company_page.h"
#include "registers/ui/groups_page.h"
#include "registers/ui/product_page.h"
#include "reports/ui/reports_page.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include "message_boxes.h"
#include "window_helpers.h"

#include <memory>
#include <tuple>

using namespace orvela;
using namespace orvela::test;

namespace {

/// Receives what QDesktopServices would hand to the desktop shell.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls.append(url); }
};

/// Every test runs in a directory of its own, where the window creates a
/// fresh "ORVELA.mdb".
class MainWindowTest : public FolderTest {
protected:
    QString path(const QString& name) const { return QDir(folder()).filePath(name); }
};

QList<QWidget*> visiblePages(TFORVELA& window) {
    QList<QWidget*> visible;
    for (QWidget* page : window.pages())
        if (page->isVisibleTo(pageControl(window)))
            visible.append(page);
    return visible;
}

/// A click where the user clicks: on the picture, not on the frame around it.
void click(ImageButton* button) {
    QTest::mouseClick(button->imageLabel(), Qt::LeftButton);
}

void addRow(DataSet& dataSet, const QList<std::pair<QString, QString>>& values) {
    dataSet.append();
    for (const auto& [field, text] : values)
        dataSet.fieldByName(field).setText(text);
    dataSet.post();
}

void addProduct(TFORVELA& window, const QString& code) {
    addRow(window.data().ADOTable_PRO075, {{"CODPRO", code}, {"DESPRO", "Produto " + code}});
}

/// Makes the picker's row with `code` current, as a click on it would.
void pickProduct(TFORVELA& window, const QString& code) {
    Query& result = window.data().ADOQuery_PES_PRO;
    for (result.first(); !result.eof(); result.next())
        if (result.field(0).text() == code)
            return;
    FAIL() << "product not listed: " << code.toStdString();
}

/// From the product page: the picker, a double-click on `code`'s row.
void pickProductFor(TFORVELA& window, const QString& code) {
    click(at<ImageButton>(window, PageId::Product, "Image9"));
    pickProduct(window, code);
    pageAs<ProductSearchPage>(window, PageId::ProductSearch).DBGrid11DblClick();
}

} // namespace

TEST_F(MainWindowTest, StartsOnTheMenuAloneWhateverPageWasActive) {
    TFORVELA window;
    pageControl(window)->setCurrentWidget(sheet(window, 5));
    sheet(window, 8)->show();
    window.show();

    EXPECT_EQ(visiblePages(window), QList<QWidget*>{sheet(window, 1)});
    EXPECT_EQ(pageControl(window)->currentWidget(), sheet(window, 1));
    EXPECT_EQ(window.objectName(), "FORVELA");
    EXPECT_EQ(window.windowTitle(), "ORVELA - Controle de Estoque");
    EXPECT_EQ(window.size(), QSize(766, 546));
    EXPECT_TRUE(window.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(window.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(window.minimumSize(), QSize(766, 546));
    EXPECT_TRUE(window.OrigemPesquisa() == SearchMode::None);

    const QStringList captions = {"T1_Menu_Principal", "T2_Empresa",      "T3_Grupos",
                                  "T4_Produto",        "T5_MovEstoques",  "T6_PES_Prod",
                                  "T7_PES_Mov",        "T8_Inventário",   "T9_PES_Inventario",
                                  "T10_SelectPro",     "T11_Contagem",    "T12_Recalcular",
                                  "T13_Relatorios",    "T14_NotasEntrada"};
    const QList<Page*> pages = window.pages();
    ASSERT_EQ(pages.size(), 14);
    for (int i = 0; i < 14; ++i) {
        EXPECT_EQ(pages[i]->objectName(), QStringLiteral("TabSheet%1").arg(i + 1));
        EXPECT_EQ(pages[i]->property("caption").toString(), captions[i]);
        EXPECT_EQ(pageControl(window)->widget(i), pages[i]);
    }
}

TEST_F(MainWindowTest, MenuCarriesElevenHintedButtons) {
    TFORVELA window;
    const struct {
        const char* panel;
        const char* image;
        const char* hint;
    } buttons[] = {
        {"Painel_Empresa", "I_Emp", "Cadastro de Empresa"},
        {"Painel_GRupos", "I_Grupos", "Grupos de Estoque"},
        {"Painel_Produtos", "I_Produtos", "Cadastro de Produtos"},
        {"Painel_EStoques", "I_Mov", "Movimentação de Estoque"},
        {"Painel_Contagem", "I_Cont", "Contagem"},
        {"Painel_Consulta", "I_Cons", "Consulta Movimento de Estoque"},
        {"Panel_Inventario", "I_Inv", "Inventário"},
        {"Panel23", "Image20", "Consulta Estoque"},
        {"Panel28", "Image24", "Recalcular Estoque de Produto"},
        {"Panel_Rel", "Image33", "Relatórios Gerenciais"},
        {"Panel_Ajuda", "Image4", "Ajuda do Sistema"},
    };
    for (const auto& b : buttons) {
        SCOPED_TRACE(b.image);
        auto* panel = sheet(window, 1)->findChild<QFrame*>(b.panel);
        auto* image = sheet(window, 1)->findChild<ImageButton*>(b.image);
        ASSERT_NE(panel, nullptr);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->parentWidget(), panel);
        EXPECT_EQ(image->toolTip(), QString::fromUtf8(b.hint));
        EXPECT_EQ(image->cursor().shape(), Qt::PointingHandCursor);
        EXPECT_EQ(panel->cursor().shape(), Qt::PointingHandCursor);
    }

    QStringList labels;
    for (QLabel* label : sheet(window, 1)->findChildren<QLabel*>())
        labels << label->text();
    EXPECT_TRUE(labels.contains("ORVELA - Controle de Estoque"));
    EXPECT_TRUE(labels.contains("Estoque de Produtos"));
    EXPECT_TRUE(labels.contains("Versão Beta 1.01.001 - 12/07/2016"));
    ASSERT_NE(at<QListWidget>(window, PageId::Menu, "listbox_Excel"), nullptr);
    EXPECT_FALSE(
        at<QListWidget>(window, PageId::Menu, "listbox_Excel")->isVisibleTo(sheet(window, 1)));
}

TEST_F(MainWindowTest, EachMenuButtonShowsOnlyItsPage) {
    TFORVELA window;
    window.show();
    const std::pair<ImageButton*, QWidget*> routes[] = {
        {at<ImageButton>(window, PageId::Menu, "I_Emp"), sheet(window, 2)},
        {at<ImageButton>(window, PageId::Menu, "I_Grupos"), sheet(window, 3)},
        {at<ImageButton>(window, PageId::Menu, "I_Produtos"), sheet(window, 4)},
        {at<ImageButton>(window, PageId::Menu, "I_Mov"), sheet(window, 5)},
        {at<ImageButton>(window, PageId::Menu, "I_Cont"), sheet(window, 11)},
        {at<ImageButton>(window, PageId::Menu, "I_Cons"), sheet(window, 7)},
        {at<ImageButton>(window, PageId::Menu, "I_Inv"), sheet(window, 8)},
        {at<ImageButton>(window, PageId::Menu, "Image20"), sheet(window, 6)},
        {at<ImageButton>(window, PageId::Menu, "Image24"), sheet(window, 12)},
        {at<ImageButton>(window, PageId::Menu, "Image33"), sheet(window, 13)},
    };
    for (const auto& [button, page] : routes) {
        SCOPED_TRACE(button->objectName().toStdString());
        click(button);
        EXPECT_EQ(visiblePages(window), QList<QWidget*>{page});
        window.Image5Click();
        EXPECT_EQ(visiblePages(window), QList<QWidget*>{sheet(window, 1)});
    }

    // A card answers a click beside its picture as well as on it.
    QTest::mouseClick(at<QFrame>(window, PageId::Menu, "Panel_Rel"), Qt::LeftButton, {},
                      QPoint(2, 2));
    EXPECT_EQ(visiblePages(window), QList<QWidget*>{sheet(window, 13)});
    window.Image5Click();
    QTest::mouseClick(at<QFrame>(window, PageId::Menu, "Painel_Empresa"), Qt::LeftButton, {},
                      QPoint(2, 2));
    EXPECT_EQ(visiblePages(window), QList<QWidget*>{sheet(window, 2)});
}

TEST_F(MainWindowTest, DataObjectsAreOpenAsAtStartAndBoundToTheirSources) {
    TFORVELA window;
    AppData& d = window.data();
    for (DataSet* open : std::initializer_list<DataSet*>{
             &d.ADOTable_Emp001, &d.ADOTable_GRU075, &d.ADOTable_PRO075, &d.ADOTable_EST250,
             &d.ADOTable_EST200, &d.ADOTable_EST260, &d.ADOTable_EST262, &d.ADOTable_EST265,
             &d.ADOQuery_PES_PRO, &d.ADOQuery_PES_INV, &d.ADOQuery_PES_EST262, &d.ADOQuery_EST265})
        EXPECT_TRUE(open->isOpen()) << open->objectName().toStdString();
    EXPECT_FALSE(d.ADOQuery_Pes_EST250.isOpen());

    const std::pair<const char*, DataSet*> sources[] = {
        {"DataSource_Emp001", &d.ADOTable_Emp001},
        {"DataSource_GRU075", &d.ADOTable_GRU075},
        {"DataSource_PRO075", &d.ADOTable_PRO075},
        {"DataSource_EST250", &d.ADOTable_EST250},
        {"DataSource_EST200", &d.ADOTable_EST200},
        {"DataSource_EST260", &d.ADOTable_EST260},
        {"DataSource_EST262", &d.ADOTable_EST262},
        {"DataSource_EST265", &d.ADOTable_EST265},
        {"DataSource_PES_PRO", &d.ADOQuery_PES_PRO},
        {"DataSource_PES_EST250", &d.ADOQuery_Pes_EST250},
        {"DataSource_PES_INV", &d.ADOQuery_PES_INV},
        {"DataSource_PES_EST262", &d.ADOQuery_PES_EST262},
        {"DataSource_PES_EST265", &d.ADOQuery_EST265},
    };
    for (const auto& [name, dataSet] : sources) {
        auto* source = window.findChild<DataSource*>(name);
        ASSERT_NE(source, nullptr) << name;
        EXPECT_EQ(source->dataSet(), dataSet) << name;
    }

    // The four grids of the shared result all show the one query.
    for (DBGrid* grid : {at<DBGrid>(window, PageId::ProductSearch, "DBGrid11"),
                         at<DBGrid>(window, PageId::MovementQuery, "DBGrid2"),
                         at<DBGrid>(window, PageId::ProductSelection, "DBGrid5"),
                         at<DBGrid>(window, PageId::Recalculation, "DBGrid7")})
        EXPECT_EQ(grid->dataSource(), sourceNamed(window, "DataSource_PES_PRO"));
    EXPECT_EQ(at<DBEdit>(window, PageId::Movement, "DBEdit_VLRMOV")->dataSource(),
              sourceNamed(window, "DataSource_EST250"));
    EXPECT_EQ(at<DBEdit>(window, PageId::Movement, "DBEdit_VLRMOV")->dataField(), "VLRMOV");
}

TEST_F(MainWindowTest, BoxesAreBoundToTheirSourcesAndFields) {
    TFORVELA window;
    const struct {
        QWidget* page;
        const char* box;
        DataSource* source;
        const char* field;
    } bindings[] = {
        {sheet(window, 2), "DBEdit_EMP001_CNPJCPF", sourceNamed(window, "DataSource_Emp001"),
         "CNPCPF"},
        {sheet(window, 2), "DBEdit_EMP001_NOMEMP", sourceNamed(window, "DataSource_Emp001"),
         "NOMEMP"},
        {sheet(window, 2), "DBEdit3", sourceNamed(window, "DataSource_Emp001"), "ENDEMP"},
        {sheet(window, 2), "DBEdit9", sourceNamed(window, "DataSource_Emp001"), "NUMEND"},
        {sheet(window, 2), "DBEdit4", sourceNamed(window, "DataSource_Emp001"), "BAIEND"},
        {sheet(window, 2), "DBEdit_EMP001_CIDEND", sourceNamed(window, "DataSource_Emp001"),
         "CIDEND"},
        {sheet(window, 2), "DBEdit5", sourceNamed(window, "DataSource_Emp001"), "CEPLOC"},
        {sheet(window, 2), "DBEdit_EMP001_FOMEMP", sourceNamed(window, "DataSource_Emp001"),
         "FONEMP"},
        {sheet(window, 2), "DBEdit6", sourceNamed(window, "DataSource_Emp001"), "EMAEMP"},
        {sheet(window, 2), "DBEdit11", sourceNamed(window, "DataSource_Emp001"), "USUSIS"},
        {sheet(window, 2), "DBEdit12", sourceNamed(window, "DataSource_Emp001"), "SENUSU"},
        {sheet(window, 4), "DBEdit1", sourceNamed(window, "DataSource_PRO075"), "CODPRO"},
        {sheet(window, 4), "DBEdit_DESPRO", sourceNamed(window, "DataSource_PRO075"), "DESPRO"},
        {sheet(window, 4), "DBEdit17", sourceNamed(window, "DataSource_PRO075"), "UNIPRO"},
        {sheet(window, 4), "DBEdit2", sourceNamed(window, "DataSource_PRO075"), "LOCEST"},
        {sheet(window, 4), "DBEdit_ESTMIN", sourceNamed(window, "DataSource_PRO075"), "ESTMIN"},
        {sheet(window, 4), "DBEdit_ESTMAX", sourceNamed(window, "DataSource_PRO075"), "ESTMAX"},
        {sheet(window, 4), "DBEdit10", sourceNamed(window, "DataSource_PRO075"), "PRECUS"},
        {sheet(window, 4), "DBEdit13", sourceNamed(window, "DataSource_PRO075"), "PREVEN"},
        {sheet(window, 4), "DBEdit_ESTATU", sourceNamed(window, "DataSource_PRO075"), "ESTATU"},
        {sheet(window, 5), "DBEdit_CodPRO_MOV", sourceNamed(window, "DataSource_EST250"), "CODPRO"},
        {sheet(window, 5), "DBEdit_SEQMOV", sourceNamed(window, "DataSource_EST250"), "SEQMOV"},
        {sheet(window, 5), "DBEdit_DATMOV", sourceNamed(window, "DataSource_EST250"), "DATMOV"},
        {sheet(window, 5), "DBEdit_QTDMOV", sourceNamed(window, "DataSource_EST250"), "QTDMOV"},
        {sheet(window, 5), "DBEdit_VLRMOV", sourceNamed(window, "DataSource_EST250"), "VLRMOV"},
        {sheet(window, 5), "DBEdit15", sourceNamed(window, "DataSource_EST250"), "DOCORI"},
        {sheet(window, 5), "DBEdit16", sourceNamed(window, "DataSource_EST250"), "SEQDOC"},
        {sheet(window, 5), "DBEdit_SALATU", sourceNamed(window, "DataSource_EST250"), "ESTATU"},
        {sheet(window, 5), "DBEdit_PREMED", sourceNamed(window, "DataSource_EST250"), "PREMED"},
        {sheet(window, 8), "DBEdit_codInv", sourceNamed(window, "DataSource_EST260"), "CODINV"},
        {sheet(window, 8), "DBEdit_DATENV", sourceNamed(window, "DataSource_EST260"), "DATENT"},
        {sheet(window, 11), "DBEdit7", sourceNamed(window, "DataSource_EST265"), "CODPRO"},
        {sheet(window, 11), "DBEdit8", sourceNamed(window, "DataSource_EST265"), "QTDCON"},
    };
    for (const auto& b : bindings) {
        auto* box = b.page->findChild<DBEdit*>(b.box);
        ASSERT_NE(box, nullptr) << b.box;
        EXPECT_EQ(box->dataSource(), b.source) << b.box;
        EXPECT_EQ(box->dataField(), b.field) << b.box;
    }
    const std::tuple<DBComboBox*, DataSource*, const char*> combos[] = {
        {at<DBComboBox>(window, PageId::Company, "DBComboBox1"),
         sourceNamed(window, "DataSource_Emp001"), "SIGUFS"},
        {at<DBComboBox>(window, PageId::Movement, "DBComboBox_EndSai"),
         sourceNamed(window, "DataSource_EST250"), "ENTSAI"},
        {at<DBComboBox>(window, PageId::Movement, "DBComboBox_Mov"),
         sourceNamed(window, "DataSource_EST250"), "TIPMOV"},
        {at<DBComboBox>(window, PageId::Inventory, "DBComboBox2"),
         sourceNamed(window, "DataSource_EST260"), "SITINV"},
    };
    for (const auto& [combo, source, field] : combos) {
        EXPECT_EQ(combo->dataSource(), source) << field;
        EXPECT_EQ(combo->dataField(), field);
    }
    EXPECT_EQ(at<DBLookupComboBox>(window, PageId::Product, "DBLookupComboBox3")->dataField(),
              "GRUEST");
    EXPECT_EQ(at<DBLookupComboBox>(window, PageId::Product, "DBLookupComboBox3")->listSource(),
              sourceNamed(window, "DataSource_GRU075"));
    EXPECT_EQ(at<DBMemo>(window, PageId::Inventory, "DBMemo1")->dataField(), "OBSINV");
    EXPECT_EQ(at<DBGrid>(window, PageId::Inventory, "DBGrid3")->dataSource(),
              sourceNamed(window, "DataSource_PES_EST262"));
    EXPECT_EQ(at<DBGrid>(window, PageId::InventorySearch, "DBGrid4")->dataSource(),
              sourceNamed(window, "DataSource_PES_INV"));
    EXPECT_EQ(at<DBGrid>(window, PageId::Count, "DBGrid6")->dataSource(),
              sourceNamed(window, "DataSource_EST265"));
    EXPECT_FALSE(at<DBEdit>(window, PageId::Movement, "DBEdit_SALATU")->isEnabled());
    EXPECT_FALSE(at<DBEdit>(window, PageId::Movement, "DBEdit_PREMED")->isEnabled());
}

TEST_F(MainWindowTest, ChoiceBoxesOfferTheirExactItems) {
    TFORVELA window;
    auto items = [](QComboBox* box) {
        QStringList list;
        for (int i = 0; i < box->count(); ++i)
            list << box->itemText(i);
        return list;
    };
    const QStringList states = items(at<DBComboBox>(window, PageId::Company, "DBComboBox1"));
    ASSERT_EQ(states.size(), 27);
    EXPECT_EQ(states.first(), "AC");
    EXPECT_EQ(states.indexOf("DF"), 6);
    EXPECT_EQ(states.last(), "TO");
    EXPECT_TRUE(at<DBComboBox>(window, PageId::Company, "DBComboBox1")->charCaseUpper());
    EXPECT_EQ(items(at<DBComboBox>(window, PageId::Movement, "DBComboBox_EndSai")),
              (QStringList{"Entrada", "Saída"}));
    EXPECT_EQ(items(at<DBComboBox>(window, PageId::Movement, "DBComboBox_Mov")),
              (QStringList{"Movimento", "Acerto"}));
    EXPECT_EQ(items(at<DBComboBox>(window, PageId::Inventory, "DBComboBox2")),
              (QStringList{"Aberto", "Acertos", "Fechado", "Cancelado"}));

    // The search criteria start at "(Todos)"; the two product lists spell
    // the code criterion differently.
    const std::pair<QComboBox*, QStringList> criteria[] = {
        {at<QComboBox>(window, PageId::ProductSearch, "ComboBox1_PESG"),
         {"(Todos)", "Codigo do Produto", "Descrição do Produto", "Grupo de Estoque",
          "Localização"}},
        {at<QComboBox>(window, PageId::ProductSelection, "ComboBox3"),
         {"(Todos)", "Código do Produto", "Descrição do Produto", "Grupo de Estoque",
          "Localização"}},
        {at<QComboBox>(window, PageId::MovementQuery, "ComboBox1"),
         {"(Todos)", "Codigo do Produto", "Descrição do Produto", "Grupo de Estoque", "Localização",
          "Data Movimentação", "Parte do Código"}},
        {at<QComboBox>(window, PageId::InventorySearch, "ComboBox2"),
         {"(Todos)", "Inventário", "Data", "Observação", "Situação"}},
    };
    for (const auto& [box, expected] : criteria) {
        EXPECT_EQ(items(box), expected) << box->objectName().toStdString();
        EXPECT_EQ(box->currentText(), "(Todos)");
        EXPECT_TRUE(box->isEditable());
    }
    // The five management reports keep their places; the inventory book follows.
    EXPECT_EQ(at<QComboBox>(window, PageId::Reports, "ComboBox_rel")->count(), 6);
    EXPECT_EQ(at<QComboBox>(window, PageId::Reports, "ComboBox_rel")->currentText(),
              "Movimentação de Estoque");
    EXPECT_EQ(at<QComboBox>(window, PageId::Reports, "ComboBox_rel")->itemText(4),
              "Sugestão de Reposição com Base no Estoque Mímimo e Máximo");
}

TEST_F(MainWindowTest, MovementPageTabsThroughItsBoxesInOrder) {
    TFORVELA window;
    window.show();
    click(at<ImageButton>(window, PageId::Menu, "I_Mov"));
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QWidget* page = sheet(window, 5);
    findIn<QWidget>(page, "DBEdit_SEQMOV")->setFocus(Qt::OtherFocusReason);
    QList<QWidget*> order;
    for (const char* name :
         {"DBEdit_DATMOV", "DBComboBox_EndSai", "DBComboBox_Mov", "DBEdit_QTDMOV", "DBEdit_VLRMOV",
          "DBEdit15", "DBEdit16", "DBNavigator2", "DBEdit_CodPRO_MOV"})
        order << findIn<QWidget>(page, name);
    for (QWidget* expected : order) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* focus = QApplication::focusWidget();
        ASSERT_TRUE(focus == expected || expected->isAncestorOf(focus))
            << "expected " << expected->objectName().toStdString() << ", got "
            << (focus ? focus->metaObject()->className() : "nothing");
    }
    EXPECT_TRUE(
        findIn<QCalendarWidget>(page, "MonthCalendar_TES310_datmov")->verticalHeaderFormat() ==
        QCalendarWidget::ISOWeekNumbers);
}

TEST_F(MainWindowTest, HelpButtonAsksTheShellForTheManual) {
    TFORVELA window;
    window.show();
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler("file", &catcher, "open");
    click(at<ImageButton>(window, PageId::Menu, "Image4"));
    QDesktopServices::unsetUrlHandler("file");

    ASSERT_EQ(catcher.urls.size(), 1);
    EXPECT_EQ(catcher.urls.first(), QUrl::fromLocalFile(path("ORVELA - Manual do Sistema.pdf")));
    EXPECT_EQ(visiblePages(window), QList<QWidget*>{sheet(window, 1)});
}

TEST_F(MainWindowTest, ReturnButtonEmptiesTheModeWordAndClosesFourTables) {
    TFORVELA window;
    window.show();
    AppData& d = window.data();
    click(at<ImageButton>(window, PageId::Menu, "I_Produtos"));
    d.ADOTable_PRO075.insert();
    d.ADOTable_PRO075.fieldByName("CODPRO").setText("999");
    d.ADOTable_GRU075.insert(); // pending on a table that stays open
    // Leaving typed work asks each time; "Não" goes on as the buttons always did.
    MessageBoxAnswerer no({QMessageBox::No});
    pageAs<ProductPage>(window, PageId::Product).Image9Click();
    ASSERT_EQ(window.OrigemPesquisa(), SearchMode::Produto);
    pageAs<ProductSearchPage>(window, PageId::ProductSearch).Image8Click();
    ASSERT_EQ(visiblePages(window), QList<QWidget*>{sheet(window, 4)});

    click(at<ImageButton>(window, PageId::Product, "Image3"));
    EXPECT_EQ(no.texts.size(), 2);

    EXPECT_EQ(visiblePages(window), QList<QWidget*>{sheet(window, 1)});
    EXPECT_TRUE(window.OrigemPesquisa() == SearchMode::None);
    for (DataSet* closed : std::initializer_list<DataSet*>{&d.ADOTable_PRO075, &d.ADOTable_EST250,
                                                           &d.ADOTable_EST265, &d.ADOTable_EST262})
        EXPECT_FALSE(closed->isOpen()) << closed->objectName().toStdString();
    for (DataSet* open : std::initializer_list<DataSet*>{&d.ADOTable_Emp001, &d.ADOTable_GRU075,
                                                         &d.ADOTable_EST200, &d.ADOTable_EST260})
        EXPECT_TRUE(open->isOpen()) << open->objectName().toStdString();
    EXPECT_EQ(d.ADOTable_GRU075.state(), DataSet::State::Insert);

    // The product typed but not posted is gone.
    click(at<ImageButton>(window, PageId::Menu, "I_Produtos"));
    EXPECT_EQ(d.ADOTable_PRO075.recordCount(), 0);
}

TEST_F(MainWindowTest, MenuButtonsOpenWhatTheirPagesNeed) {
    TFORVELA window;
    window.show();
    AppData& d = window.data();
    auto openTables = [&] {
        QStringList open;
        for (DataSet* t : std::initializer_list<DataSet*>{&d.ADOTable_PRO075, &d.ADOTable_EST250,
                                                          &d.ADOTable_EST265, &d.ADOTable_EST262})
            if (t->isOpen())
                open << t->objectName();
        return open;
    };

    window.Image5Click();
    click(at<ImageButton>(window, PageId::Menu, "I_Mov"));
    EXPECT_EQ(openTables(), QStringList{"ADOTable_EST250"});

    window.Image5Click();
    click(at<ImageButton>(window, PageId::Menu, "Image24"));
    EXPECT_EQ(openTables(), (QStringList{"ADOTable_PRO075", "ADOTable_EST250", "ADOTable_EST265"}));
    EXPECT_TRUE(at<QLineEdit>(window, PageId::Recalculation, "Edit_codpro")->text().isEmpty());
    EXPECT_EQ(at<DBGrid>(window, PageId::Recalculation, "DBGrid7")->columnTitle(6), "Preço Médio");

    window.Image5Click();
    click(at<ImageButton>(window, PageId::Menu, "I_Inv"));
    EXPECT_EQ(openTables(), (QStringList{"ADOTable_PRO075", "ADOTable_EST250", "ADOTable_EST265",
                                         "ADOTable_EST262"}));
    EXPECT_TRUE(window.OrigemPesquisa() == SearchMode::None);

    window.Image5Click();
    at<QLineEdit>(window, PageId::Count, "Edit_INV_Contagem")->setText("INV9");
    click(at<ImageButton>(window, PageId::Menu, "I_Cont"));
    EXPECT_EQ(openTables(), QStringList{"ADOTable_EST265"});
    EXPECT_EQ(window.OrigemPesquisa(), SearchMode::Contagem);
    EXPECT_TRUE(at<QLineEdit>(window, PageId::Count, "Edit_INV_Contagem")->text().isEmpty());
}

TEST_F(MainWindowTest, ProductPickerHandsTheCodeToTheProductAndMovementPages) {
    TFORVELA window;
    window.show();
    AppData& d = window.data();
    addProduct(window, "123");
    addProduct(window, "12");

    // A code that begins another one, stored after it, is still found exactly.
    click(at<ImageButton>(window, PageId::Menu, "I_Produtos"));
    click(at<ImageButton>(window, PageId::Product, "Image9"));
    EXPECT_EQ(visiblePages(window), QList<QWidget*>{sheet(window, 6)});
    EXPECT_EQ(at<DBGrid>(window, PageId::ProductSearch, "DBGrid11")->columnTitle(0),
              "Codigo do Produto");
    pickProduct(window, "12");
    pageAs<ProductSearchPage>(window, PageId::ProductSearch).DBGrid11DblClick();
    EXPECT_EQ(visiblePages(window), QList<QWidget*>{sheet(window, 4)});
    EXPECT_EQ(d.ADOTable_PRO075.fieldByName("CODPRO").text(), "12");
    EXPECT_EQ(at<DBEdit>(window, PageId::Product, "DBEdit1")->text(), "12");
    pickProductFor(window, "123");
    EXPECT_EQ(d.ADOTable_PRO075.fieldByName("CODPRO").text(), "123");

    // The movement page's search is refused while a code is in the box.
    window.Image5Click();
    click(at<ImageButton>(window, PageId::Menu, "I_Mov"));
    d.ADOTable_EST250.insert();
    ASSERT_TRUE(at<DBEdit>(window, PageId::Movement, "DBEdit_CodPRO_MOV")->setTextAsTyped("777"));
    click(at<ImageButton>(window, PageId::Movement, "Image26"));
    EXPECT_EQ(visiblePages(window), QList<QWidget*>{sheet(window, 5)});
    EXPECT_TRUE(window.OrigemPesquisa() == SearchMode::None);

    at<DBEdit>(window, PageId::Movement, "DBEdit_CodPRO_MOV")->setTextAsTyped("");
    click(at<ImageButton>(window, PageId::Movement, "Image26"));
    EXPECT_EQ(window.OrigemPesquisa(), SearchMode::Movimento);
    pickProduct(window, "123");
    pageAs<ProductSearchPage>(window, PageId::ProductSearch).DBGrid11DblClick();
    EXPECT_EQ(visiblePages(window), QList<QWidget*>{sheet(window, 5)});
    EXPECT_EQ(at<DBEdit>(window, PageId::Movement, "DBEdit_CodPRO_MOV")->text(), "123");
    EXPECT_EQ(d.ADOTable_EST250.state(), DataSet::State::Insert);
    EXPECT_EQ(window.OrigemPesquisa(), SearchMode::Movimento); // kept until the menu
}

TEST_F(MainWindowTest, ProductPickerServesCountsReportsRecalculationAndTheMenu) {
    TFORVELA window;
    window.show();
    AppData& d = window.data();
    addProduct(window, "A1");
    addRow(d.ADOTable_EST250, {{"CODPRO", "A1"}, {"SEQMOV", "1"}});
    addRow(d.ADOTable_EST250, {{"CODPRO", "B2"}, {"SEQMOV", "1"}});

    // Count: a new count record with the picked code.
    click(at<ImageButton>(window, PageId::Menu, "I_Cont"));
    click(at<ImageButton>(window, PageId::Count, "Image18"));
    pickProduct(window, "A1");
    pageAs<ProductSearchPage>(window, PageId::ProductSearch).DBGrid11DblClick();
    EXPECT_EQ(visiblePages(window), QList<QWidget*>{sheet(window, 11)});
    EXPECT_EQ(d.ADOTable_EST265.state(), DataSet::State::Insert);
    EXPECT_EQ(d.ADOTable_EST265.fieldByName("CODPRO").text(), "A1");
    EXPECT_EQ(at<DBEdit>(window, PageId::Count, "DBEdit7")->text(), "A1");
    d.ADOTable_EST265.cancel();

    // Recalculation: the picked product's movements, then all of them again
    // after a second visit to the picker left without picking.
    window.Image5Click();
    click(at<ImageButton>(window, PageId::Menu, "Image24"));
    EXPECT_EQ(d.ADOQuery_PES_PRO.recordCount(), 2);
    click(at<ImageButton>(window, PageId::Recalculation, "Image25"));
    EXPECT_EQ(window.OrigemPesquisa(), SearchMode::Recalculo);
    pickProduct(window, "A1");
    pageAs<ProductSearchPage>(window, PageId::ProductSearch).DBGrid11DblClick();
    EXPECT_EQ(visiblePages(window), QList<QWidget*>{sheet(window, 12)});
    EXPECT_EQ(at<QLineEdit>(window, PageId::Recalculation, "Edit_codpro")->text(), "A1");
    EXPECT_EQ(d.ADOQuery_PES_PRO.recordCount(), 1);
    EXPECT_EQ(at<DBGrid>(window, PageId::Recalculation, "DBGrid7")->columnTitle(0), "Cod.Prod.");
    click(at<ImageButton>(window, PageId::Recalculation, "Image25"));
    click(at<ImageButton>(window, PageId::ProductSearch, "Image8"));
    EXPECT_EQ(visiblePages(window), QList<QWidget*>{sheet(window, 12)});
    EXPECT_TRUE(at<QLineEdit>(window, PageId::Recalculation, "Edit_codpro")->text().isEmpty());
    EXPECT_EQ(d.ADOQuery_PES_PRO.recordCount(), 2);

    // Reports: the code fills the product filter; returning empties it.
    window.Image5Click();
    click(at<ImageButton>(window, PageId::Menu, "Image33"));
    click(at<ImageButton>(window, PageId::Reports, "Image31"));
    pickProduct(window, "A1");
    pageAs<ProductSearchPage>(window, PageId::ProductSearch).DBGrid11DblClick();
    EXPECT_EQ(visiblePages(window), QList<QWidget*>{sheet(window, 13)});
    EXPECT_EQ(at<QLineEdit>(window, PageId::Reports, "Edit_codpro_rel")->text(), "A1");
    click(at<ImageButton>(window, PageId::Reports, "Image31"));
    click(at<ImageButton>(window, PageId::ProductSearch, "Image8"));
    EXPECT_TRUE(at<QLineEdit>(window, PageId::Reports, "Edit_codpro_rel")->text().isEmpty());

    // The menu's product query leads back to the menu both ways.
    window.Image5Click();
    click(at<ImageButton>(window, PageId::Menu, "Image20"));
    EXPECT_EQ(window.OrigemPesquisa(), SearchMode::ConsultaProduto);
    pickProduct(window, "A1");
    pageAs<ProductSearchPage>(window, PageId::ProductSearch).DBGrid11DblClick();
    EXPECT_EQ(visiblePages(window), QList<QWidget*>{sheet(window, 1)});
    click(at<ImageButton>(window, PageId::Menu, "Image20"));
    click(at<ImageButton>(window, PageId::ProductSearch, "Image8"));
    EXPECT_EQ(visiblePages(window), QList<QWidget*>{sheet(window, 1)});
}

TEST_F(MainWindowTest, InventoryPickerReturnsToInventoryOrReports) {
    TFORVELA window;
    window.show();
    AppData& d = window.data();
    click(at<ImageButton>(window, PageId::Menu, "I_Inv"));
    // Written after the picker's query was opened: the picker reopens it.
    addRow(d.ADOTable_EST260, {{"CODINV", "INV1"}, {"SITINV", "Aberto"}});
    addRow(d.ADOTable_EST260, {{"CODINV", "INV2"}, {"SITINV", "Aberto"}});
    d.ADOTable_EST260.first();

    click(at<ImageButton>(window, PageId::Inventory, "Image14"));
    EXPECT_EQ(visiblePages(window), QList<QWidget*>{sheet(window, 9)});
    EXPECT_EQ(window.OrigemPesquisa(), SearchMode::Inventario);
    ASSERT_EQ(d.ADOQuery_PES_INV.recordCount(), 2);
    ASSERT_TRUE(d.ADOQuery_PES_INV.locate("CODINV", "INV2"));
    pageAs<InventorySearchPage>(window, PageId::InventorySearch).DBGrid4DblClick();
    EXPECT_EQ(visiblePages(window), QList<QWidget*>{sheet(window, 8)});
    EXPECT_EQ(d.ADOTable_EST260.fieldByName("CODINV").text(), "INV2");

    // The selection page's return leads to the inventory page too.
    window.showPage(PageId::ProductSelection);
    click(at<ImageButton>(window, PageId::ProductSelection, "Image16"));
    EXPECT_EQ(visiblePages(window), QList<QWidget*>{sheet(window, 8)});

    window.Image5Click();
    click(at<ImageButton>(window, PageId::Menu, "Image33"));
    click(at<ImageButton>(window, PageId::Reports, "Image32"));
    EXPECT_EQ(window.OrigemPesquisa(), SearchMode::RelatorioInventario);
    ASSERT_TRUE(d.ADOQuery_PES_INV.locate("CODINV", "INV1"));
    pageAs<InventorySearchPage>(window, PageId::InventorySearch).DBGrid4DblClick();
    EXPECT_EQ(visiblePages(window), QList<QWidget*>{sheet(window, 13)});
    EXPECT_EQ(at<QLineEdit>(window, PageId::Reports, "Edit_Inventario_rel")->text(), "INV1");

    // Opening the report page again keeps the inventory, not the others.
    at<QLineEdit>(window, PageId::Reports, "Edit_codpro_rel")->setText("A1");
    at<QLineEdit>(window, PageId::Reports, "Edit_DatIni")->setText("01/01/2024");
    at<QLineEdit>(window, PageId::Reports, "Edit_datfin")->setText("31/01/2024");
    window.Image5Click();
    click(at<ImageButton>(window, PageId::Menu, "Image33"));
    EXPECT_EQ(at<QLineEdit>(window, PageId::Reports, "Edit_Inventario_rel")->text(), "INV1");
    EXPECT_TRUE(at<QLineEdit>(window, PageId::Reports, "Edit_codpro_rel")->text().isEmpty());
    EXPECT_TRUE(at<QLineEdit>(window, PageId::Reports, "Edit_DatIni")->text().isEmpty());
    EXPECT_TRUE(at<QLineEdit>(window, PageId::Reports, "Edit_datfin")->text().isEmpty());

    click(at<ImageButton>(window, PageId::Reports, "Image32"));
    click(at<ImageButton>(window, PageId::InventorySearch, "Image13"));
    EXPECT_EQ(visiblePages(window), QList<QWidget*>{sheet(window, 13)});
    EXPECT_TRUE(at<QLineEdit>(window, PageId::Reports, "Edit_Inventario_rel")->text().isEmpty());
}

TEST_F(MainWindowTest, ForeignDatabaseIsRefusedAndLeftUntouched) {
    QByteArray foreign("Some other program\0\0", 20);
    for (int i = 0; i < 4096; ++i)
        foreign.append(char(i * 7));
    {
        QFile file(path("ORVELA.mdb"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(foreign);
    }

    EXPECT_THROW(TFORVELA window, Error);

    // Start-up shows the reason in a modal box and gives no window.
    QString shown;
    QTimer::singleShot(0, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            shown = box->text();
            box->accept();
        }
    });
    EXPECT_EQ(createMainWindow(), nullptr);
    EXPECT_TRUE(shown.contains("ORVELA.mdb")) << shown.toStdString();

    QFile file(path("ORVELA.mdb"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), foreign);
}

TEST_F(MainWindowTest, WindowCanBeDestroyedAndCreatedAgain) {
    {
        TFORVELA window;
        window.show();
        addRow(window.data().ADOTable_GRU075, {{"GRUEST", "Ferragens"}});
        click(at<ImageButton>(window, PageId::Menu, "I_Produtos"));
        window.data().ADOTable_PRO075.insert(); // left pending when the window goes
    }
    TFORVELA again;
    again.show();
    EXPECT_EQ(again.data().ADOTable_GRU075.recordCount(), 1);
    EXPECT_EQ(again.data().ADOTable_PRO075.recordCount(), 0);
    click(at<ImageButton>(again, PageId::Menu, "I_Grupos"));
    EXPECT_EQ(visiblePages(again), QList<QWidget*>{sheet(again, 3)});
}

TEST(LoginDialogTest, HasItsLayoutAndClosesOnConfirmOrLeavingThePassword) {
    TForm_Senha dialog;
    EXPECT_EQ(dialog.objectName(), "Form_Senha");
    EXPECT_EQ(dialog.windowTitle(), "Senha de Usuário");
    EXPECT_EQ(dialog.size(), QSize(454, 246));
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(dialog.MaskEdit1->echoMode(), QLineEdit::Password);
    EXPECT_EQ(dialog.Label3->objectName(), "Label3");
    EXPECT_EQ(dialog.Label3->text(), "Confirmar");
    EXPECT_TRUE(dialog.Memo1->isReadOnly());
    EXPECT_TRUE(dialog.Memo1->toPlainText().startsWith("A senha de usuário é a \n"));
    EXPECT_TRUE(dialog.Memo1->toPlainText().endsWith("\n\nDigite o nome do usuário e \n"
                                                     "a senha que você \n"
                                                     "cadastrou anteriormente no \n"
                                                     "momento de cadastrar os \n"
                                                     "dados de sua empresa."));

    // Leaving the password box by clicking back into the user box.
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    EXPECT_EQ(QApplication::focusWidget(), dialog.Edit1);
    QTest::keyClicks(dialog.Edit1, "admin");
    dialog.MaskEdit1->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(dialog.isVisible());
    QTest::mouseClick(dialog.Edit1, Qt::LeftButton);
    dialog.Edit1->setFocus(Qt::MouseFocusReason);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.Edit1->text(), "admin");

    // "Confirmar", on its label.
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    QTest::mouseClick(dialog.Label3, Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
}

#include "test_main_window.moc"
