#pragma once

#include "app/core/app_data.h"

#include <QList>
#include <QWidget>
#include <memory>

class QFrame;
class QLabel;
class QListWidget;
class QStackedWidget;

namespace orvela {

class CompanyPage;
class CountPage;
class DataSource;
class GroupsPage;
class ImageButton;
class InventoryPage;
class InventorySearchPage;
class MovementPage;
class MovementQueryPage;
class Page;
class ProductPage;
class ProductSearchPage;
class ProductSelectionPage;
class RecalcPage;
class ReportsPage;
class TForm_Senha;

/// The program's one window: it owns the database objects, the thirteen
/// pages of which exactly one is visible, and the handlers that move
/// between them.
class TFORVELA : public QWidget {
    Q_OBJECT
public:
    /// Connects to "ORVELA.mdb" in the working directory and opens the data
    /// objects; throws Error when the file cannot be used.
    explicit TFORVELA(QWidget* parent = nullptr);
    ~TFORVELA() override;

    AppData& data() { return *m_data; }
    TForm_Senha* loginDialog() const { return m_login.get(); }

    /// The thirteen pages, TabSheet1 first.
    QList<QWidget*> pages() const;
    /// Hides every page, TabSheet1 to TabSheet13 in order.
    void Limpatelas();
    /// Limpatelas, then shows `page` as the only visible page.
    void showPage(QWidget* page);

    // Data sources, one per data object.
    DataSource* DataSource_Emp001;
    DataSource* DataSource_GRU075;
    DataSource* DataSource_PRO075;
    DataSource* DataSource_EST250;
    DataSource* DataSource_EST200;
    DataSource* DataSource_EST260;
    DataSource* DataSource_EST262;
    DataSource* DataSource_EST265;
    DataSource* DataSource_PES_PRO;
    DataSource* DataSource_PES_EST250;
    DataSource* DataSource_PES_INV;
    DataSource* DataSource_PES_EST262;
    DataSource* DataSource_PES_EST265;

    QStackedWidget* PageControl1;
    Page* TabSheet1;
    CompanyPage* TabSheet2;
    GroupsPage* TabSheet3;
    ProductPage* TabSheet4;
    MovementPage* TabSheet5;
    ProductSearchPage* TabSheet6;
    MovementQueryPage* TabSheet7;
    InventoryPage* TabSheet8;
    InventorySearchPage* TabSheet9;
    ProductSelectionPage* TabSheet10;
    CountPage* TabSheet11;
    RecalcPage* TabSheet12;
    ReportsPage* TabSheet13;

    // The menu page.
    QLabel* Label_Versao;
    QFrame* Painel_Empresa;
    ImageButton* I_Emp;
    QFrame* Painel_GRupos;
    ImageButton* I_Grupos;
    QFrame* Painel_Produtos;
    ImageButton* I_Produtos;
    QFrame* Painel_EStoques;
    ImageButton* I_Mov;
    QFrame* Painel_Contagem;
    ImageButton* I_Cont;
    QFrame* Painel_Consulta;
    ImageButton* I_Cons;
    QFrame* Panel_Inventario;
    ImageButton* I_Inv;
    QFrame* Panel23;
    ImageButton* Image20;
    QFrame* Panel28;
    ImageButton* Image24;
    QFrame* Panel_Rel;
    ImageButton* Image33;
    QFrame* Panel_Ajuda;
    ImageButton* Image4;
    /// Hidden: the lines of the report or export being written.
    QListWidget* listbox_Excel;

    // Routines that reload a page's list; they throw on a data error and
    // are called from guarded handlers.

    /// Every product, by code and description, into the product picker.
    void ATPESPRO();
    /// The items of the inventory named in the inventory page's code box.
    void Atualisa_Pes_Inv();
    /// The count view, filtered by the hidden inventory box when it has text.
    void AtualizaContagem();
    /// Every movement of every product into the recalculation grid.
    void AtualizaRecalculo();
    /// One product's movements into the recalculation grid.
    void loadRecalcMovements(const QString& productCode);
    /// The description of the chosen report.
    void ComboBox_relSelect();
    /// The replenishment suggestion of the current product, in L_rep.
    void AtualizaSugestao();
    /// Opens the movement page from the menu or the movement query.
    void openMovementPage();

public slots:
    /// Runs when the window is shown: the menu page alone, then the login.
    void FormShow();
    /// The login of the registered system user.
    void checkLogin();

    // Menu buttons.
    void I_EmpClick();
    void I_GruposClick();
    void I_ProdutosClick();
    void I_MovClick();
    void I_ContClick();
    void I_ConsClick();
    void I_InvClick();
    void Image20Click();
    void Image24Click();
    void Panel_RelClick();
    void Image4Click();

    // Shared return to the menu.
    void Image5Click();

    // Pickers: opening, choosing, returning.
    void Image9Click();
    void Image26Click();
    void Image18Click();
    void Image25Click();
    void Image31Click();
    void Image14Click();
    void Image32Click();
    void DBGrid11DblClick();
    void Image8Click();
    void DBGrid4DblClick();
    void Image13Click();

    // Lists that follow a navigator bar.
    void DBNavigator3Click();
    void DBNavigator4Click();
    void DBNavigator5Click();

    /// Opens the movement page on the movement double-clicked in the query.
    void DBGrid2DblClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildMenuPage();
    void connectNavigation();
    void openProductPicker(const QString& mode);
    void openInventoryPicker(const QString& mode);

    std::unique_ptr<AppData> m_data;
    std::unique_ptr<TForm_Senha> m_login;
};

} // namespace orvela
