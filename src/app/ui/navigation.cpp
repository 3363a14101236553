// Page changes of the main window: the menu buttons, the shared return to
// the menu, and the two shared pickers (products and inventories), which
// send the picked code back to the page named by the mode word.

#include "app/ui/navigation.h"

#include "app/ui/main_window.h"
#include "app/ui/page.h"
#include "data/ui/data_source.h"
#include "data/ui/db_edit.h"
#include "data/ui/db_grid.h"
#include "data/ui/db_navigator.h"
#include "data/ui/error_box.h"
#include "data/ui/image_button.h"
#include "inventory/ui/count_page.h"
#include "inventory/ui/inventory_page.h"
#include "inventory/ui/product_selection_page.h"
#include "movements/core/recalculation.h"
#include "movements/ui/movement_page.h"
#include "movements/ui/recalc_page.h"
#include "queries/ui/inventory_search_page.h"
#include "queries/ui/movement_query_page.h"
#include "queries/ui/product_search_page.h"
#include "registers/ui/company_page.h"
#include "registers/ui/groups_page.h"
#include "registers/ui/product_page.h"
#include "reports/ui/reports_page.h"

#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QLineEdit>
#include <QMouseEvent>

#include <functional>
#include <tuple>

namespace orvela {

namespace {

/// Opening an open table keeps it, and its current record, as it is.
void openIfClosed(DataSet& dataSet) {
    if (!dataSet.isOpen())
        dataSet.open();
}

/// Replaces a query's statement and opens it.
void reload(Query& query, const QStringList& lines) {
    query.close();
    query.setSql(lines);
    query.open();
}

/// The text of the first column of the current row; empty without a row.
QString firstColumnText(DataSet& dataSet) {
    if (!dataSet.isOpen() || dataSet.isEmpty())
        return {};
    return dataSet.field(0).text();
}

/// Turns a left press followed by a release inside a panel into a call, as
/// for the image it holds.
class PanelClick : public QObject {
public:
    PanelClick(QWidget* panel, std::function<void()> onClick)
        : QObject(panel)
        , m_onClick(std::move(onClick)) {
        panel->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* panel = static_cast<QWidget*>(watched);
        if (event->type() == QEvent::MouseButtonPress) {
            m_pressed = static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
        } else if (event->type() == QEvent::MouseButtonRelease && m_pressed) {
            m_pressed = false;
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton &&
                panel->rect().contains(mouse->position().toPoint()))
                m_onClick();
        }
        return false;
    }

private:
    std::function<void()> m_onClick;
    bool m_pressed = false;
};

} // namespace

void TFORVELA::connectNavigation() {
    // The whole card of a menu button answers, not only its picture.
    const std::tuple<QFrame*, ImageButton*, void (TFORVELA::*)()> menu[] = {
        {Painel_Empresa, I_Emp, &TFORVELA::I_EmpClick},
        {Painel_GRupos, I_Grupos, &TFORVELA::I_GruposClick},
        {Painel_Produtos, I_Produtos, &TFORVELA::I_ProdutosClick},
        {Painel_EStoques, I_Mov, &TFORVELA::I_MovClick},
        {Painel_Contagem, I_Cont, &TFORVELA::I_ContClick},
        {Painel_Consulta, I_Cons, &TFORVELA::I_ConsClick},
        {Panel_Inventario, I_Inv, &TFORVELA::I_InvClick},
        {Panel23, Image20, &TFORVELA::Image20Click},
        {Panel28, Image24, &TFORVELA::Image24Click},
        {Panel_Rel, Image33, &TFORVELA::Panel_RelClick},
        {Panel_Ajuda, Image4, &TFORVELA::Image4Click},
    };
    for (const auto& entry : menu) {
        const auto handler = std::get<2>(entry);
        connect(std::get<1>(entry), &ImageButton::clicked, this, handler);
        new PanelClick(std::get<0>(entry), [this, handler] { (this->*handler)(); });
    }

    for (ImageButton* back :
         {TabSheet2->Image5, TabSheet3->Image2, TabSheet4->Image3, TabSheet5->Image_VoltarMov,
          TabSheet7->Image_VoltarConsMov, TabSheet8->Image12, TabSheet11->Image19,
          TabSheet12->Image_VoltarRecalc, TabSheet13->Image30})
        connect(back, &ImageButton::clicked, this, &TFORVELA::Image5Click);

    connect(TabSheet4->Image9, &ImageButton::clicked, this, &TFORVELA::Image9Click);
    connect(TabSheet5->Image26, &ImageButton::clicked, this, &TFORVELA::Image26Click);
    connect(TabSheet11->Image18, &ImageButton::clicked, this, &TFORVELA::Image18Click);
    connect(TabSheet12->Image25, &ImageButton::clicked, this, &TFORVELA::Image25Click);
    connect(TabSheet13->Image31, &ImageButton::clicked, this, &TFORVELA::Image31Click);
    connect(TabSheet8->Image14, &ImageButton::clicked, this, &TFORVELA::Image14Click);
    connect(TabSheet13->Image32, &ImageButton::clicked, this, &TFORVELA::Image32Click);

    connect(TabSheet6->DBGrid11, &DBGrid::doubleClicked, this, &TFORVELA::DBGrid11DblClick);
    connect(TabSheet6->Image8, &ImageButton::clicked, this, &TFORVELA::Image8Click);
    connect(TabSheet9->DBGrid4, &DBGrid::doubleClicked, this, &TFORVELA::DBGrid4DblClick);
    connect(TabSheet9->Image13, &ImageButton::clicked, this, &TFORVELA::Image13Click);
    connect(TabSheet10->Image16, &ImageButton::clicked, this, &TFORVELA::Image13Click);
    // A double-click on the selection page's list is left alone: it would
    // return to whatever inventory the inventory picker last showed, not to
    // anything on this page.

    connect(TabSheet8->DBNavigator3, &DBNavigator::buttonClicked, this,
            &TFORVELA::DBNavigator3Click);
    connect(TabSheet4->DBNavigator4, &DBNavigator::buttonClicked, this,
            &TFORVELA::DBNavigator4Click);
    connect(TabSheet11->DBNavigator5, &DBNavigator::buttonClicked, this,
            &TFORVELA::DBNavigator5Click);

    connect(TabSheet7->DBGrid2, &DBGrid::doubleClicked, this, &TFORVELA::DBGrid2DblClick);
    connect(TabSheet13->ComboBox_rel, &QComboBox::activated, this,
            [this] { runGuarded(this, [this] { ComboBox_relSelect(); }); });
}

// --- Menu ---------------------------------------------------------------

void TFORVELA::I_EmpClick() {
    showPage(TabSheet2);
}

void TFORVELA::I_GruposClick() {
    showPage(TabSheet3);
}

void TFORVELA::I_ProdutosClick() {
    runGuarded(this, [this] {
        showPage(TabSheet4);
        openIfClosed(data().ADOTable_PRO075);
        AtualizaSugestao();
    });
}

void TFORVELA::I_MovClick() {
    runGuarded(this, [this] { openMovementPage(); });
}

void TFORVELA::openMovementPage() {
    showPage(TabSheet5);
    openIfClosed(data().ADOTable_EST250);
}

void TFORVELA::I_ContClick() {
    runGuarded(this, [this] {
        showPage(TabSheet11);
        data().OrigemPesquisa = mode::Contagem;
        openIfClosed(data().ADOTable_EST265);
        TabSheet11->Edit_INV_Contagem->clear();
        AtualizaContagem();
    });
}

void TFORVELA::I_ConsClick() {
    runGuarded(this, [this] {
        showPage(TabSheet7);
        reload(data().ADOQuery_PES_PRO,
               {QStringLiteral("select EST250.Codpro, PRO075.DESPRO, SEQMOV, DATMOV, ENTSAI, "
                               "QTDMOV, EST250.ESTATU, TIPMOV, VLRMOV, PREMED, GRUEST, LOCEST "),
                QStringLiteral(" from EST250, PRO075 where PRO075.CODPRO = EST250.CODPRO order by "
                               "1, 3,4")});
        MovementQueryPage::setResultColumns(TabSheet7->DBGrid2);
    });
}

void TFORVELA::I_InvClick() {
    runGuarded(this, [this] {
        showPage(TabSheet8);
        openIfClosed(data().ADOTable_PRO075);
        openIfClosed(data().ADOTable_EST265);
        openIfClosed(data().ADOTable_EST250);
        openIfClosed(data().ADOTable_EST262);
        Atualisa_Pes_Inv();
    });
}

void TFORVELA::Image20Click() {
    openProductPicker(mode::ConsultaProduto);
}

void TFORVELA::Image24Click() {
    runGuarded(this, [this] {
        showPage(TabSheet12);
        openIfClosed(data().ADOTable_PRO075);
        openIfClosed(data().ADOTable_EST250);
        openIfClosed(data().ADOTable_EST265);
        TabSheet12->Edit_codpro->clear();
        AtualizaRecalculo();
    });
}

void TFORVELA::Panel_RelClick() {
    runGuarded(this, [this] {
        showPage(TabSheet13);
        ComboBox_relSelect();
        // The inventory filter is kept between visits; the others are not.
        TabSheet13->Edit_codpro_rel->clear();
        TabSheet13->Edit_DatIni->clear();
        TabSheet13->Edit_datfin->clear();
    });
}

// --- Back to the menu -----------------------------------------------------

void TFORVELA::Image5Click() {
    runGuarded(this, [this] {
        showPage(TabSheet1);
        data().OrigemPesquisa.clear();
        // Closing drops what was typed and not posted on these tables.
        data().ADOTable_PRO075.close();
        data().ADOTable_EST250.close();
        data().ADOTable_EST265.close();
        data().ADOTable_EST262.close();
    });
}

// --- Product picker -------------------------------------------------------

void TFORVELA::openProductPicker(const QString& mode) {
    runGuarded(this, [this, &mode] {
        showPage(TabSheet6);
        data().OrigemPesquisa = mode;
        ATPESPRO();
    });
}

void TFORVELA::ATPESPRO() {
    reload(data().ADOQuery_PES_PRO, {QStringLiteral("select * from PRO075 order by 1,2")});
    ProductSearchPage::setResultColumns(TabSheet6->DBGrid11);
}

void TFORVELA::Image9Click() {
    openProductPicker(mode::Produto);
}

void TFORVELA::Image26Click() {
    // A movement that already names its product keeps it.
    if (!TabSheet5->DBEdit_CodPRO_MOV->text().isEmpty())
        return;
    openProductPicker(mode::Movimento);
}

void TFORVELA::Image18Click() {
    openProductPicker(mode::Contagem);
}

void TFORVELA::Image25Click() {
    openProductPicker(mode::Recalculo);
}

void TFORVELA::Image31Click() {
    openProductPicker(mode::Relatorio);
}

void TFORVELA::DBGrid11DblClick() {
    runGuarded(this, [this] {
        const QString code = firstColumnText(data().ADOQuery_PES_PRO);
        const QString& origin = data().OrigemPesquisa;
        Limpatelas();
        if (origin == mode::Produto) {
            Table& products = data().ADOTable_PRO075;
            products.first();
            showPage(TabSheet4);
            products.locate(QStringLiteral("CODPRO"), code);
            // The suggestion belongs to the product now shown.
            AtualizaSugestao();
        } else if (origin == mode::Movimento) {
            showPage(TabSheet5);
            TabSheet5->DBEdit_CodPRO_MOV->setTextAsTyped(code);
        } else if (origin == mode::Contagem) {
            showPage(TabSheet11);
            Table& counts = data().ADOTable_EST265;
            counts.insert();
            counts.fieldByName(QStringLiteral("CODPRO")).setText(code);
        } else if (origin == mode::Relatorio) {
            showPage(TabSheet13);
            TabSheet13->Edit_codpro_rel->setText(code);
        } else if (origin == mode::Recalculo) {
            showPage(TabSheet12);
            TabSheet12->Edit_codpro->setText(code);
            loadRecalcMovements(code);
        } else {
            // The product query of the menu, or no page to go back to.
            showPage(TabSheet1);
        }
    });
}

void TFORVELA::Image8Click() {
    runGuarded(this, [this] {
        const QString& origin = data().OrigemPesquisa;
        Limpatelas();
        if (origin == mode::Produto) {
            showPage(TabSheet4);
        } else if (origin == mode::Movimento) {
            showPage(TabSheet5);
        } else if (origin == mode::Contagem) {
            showPage(TabSheet11);
        } else if (origin == mode::Relatorio) {
            showPage(TabSheet13);
            TabSheet13->Edit_codpro_rel->clear();
        } else if (origin == mode::Recalculo) {
            showPage(TabSheet12);
            TabSheet12->Edit_codpro->clear();
            AtualizaRecalculo();
        } else {
            showPage(TabSheet1);
        }
    });
}

// --- Inventory picker -----------------------------------------------------

void TFORVELA::openInventoryPicker(const QString& mode) {
    runGuarded(this, [this, &mode] {
        showPage(TabSheet9);
        data().OrigemPesquisa = mode;
        // Same statement as the last search, with the rows as they are now.
        Query& inventories = data().ADOQuery_PES_INV;
        inventories.close();
        inventories.open();
    });
}

void TFORVELA::Image14Click() {
    openInventoryPicker(mode::Inventario);
}

void TFORVELA::Image32Click() {
    openInventoryPicker(mode::RelatorioInventario);
}

void TFORVELA::DBGrid4DblClick() {
    runGuarded(this, [this] {
        const QString code = firstColumnText(data().ADOQuery_PES_INV);
        const QString& origin = data().OrigemPesquisa;
        Limpatelas();
        if (origin == mode::Inventario) {
            showPage(TabSheet8);
            Table& headers = data().ADOTable_EST260;
            headers.first();
            headers.locate(QStringLiteral("CODINV"), code);
            Atualisa_Pes_Inv();
        } else if (origin == mode::RelatorioInventario) {
            showPage(TabSheet13);
            TabSheet13->Edit_Inventario_rel->setText(code);
        } else {
            showPage(TabSheet1);
        }
    });
}

void TFORVELA::Image13Click() {
    runGuarded(this, [this] {
        const QString& origin = data().OrigemPesquisa;
        Limpatelas();
        if (origin == mode::Inventario) {
            showPage(TabSheet8);
        } else if (origin == mode::RelatorioInventario) {
            showPage(TabSheet13);
            TabSheet13->Edit_Inventario_rel->clear();
        } else {
            showPage(TabSheet1);
        }
        Atualisa_Pes_Inv();
        AtualizaContagem();
    });
}

// --- Lists that follow a navigator bar or a pick -------------------------

void TFORVELA::DBNavigator3Click() {
    runGuarded(this, [this] { Atualisa_Pes_Inv(); });
}

void TFORVELA::DBNavigator4Click() {
    runGuarded(this, [this] { AtualizaSugestao(); });
}

void TFORVELA::DBNavigator5Click() {
    runGuarded(this, [this] { AtualizaContagem(); });
}

void TFORVELA::AtualizaRecalculo() {
    orvela::AtualizaRecalculo(data());
    RecalcPage::setResultColumns(TabSheet12->DBGrid7);
}

void TFORVELA::loadRecalcMovements(const QString& productCode) {
    loadRecalculationMovements(data(), productCode);
    RecalcPage::setResultColumns(TabSheet12->DBGrid7);
}

void TFORVELA::DBGrid2DblClick() {
    runGuarded(this, [this] {
        Query& result = data().ADOQuery_PES_PRO;
        const bool hasRow = result.isOpen() && !result.isEmpty();
        const QString code = hasRow ? result.field(0).text() : QString();
        const QString sequence = hasRow ? result.field(2).text() : QString();
        openMovementPage();
        // A walk, not a search: when nothing matches the last movement stays current.
        Table& movements = data().ADOTable_EST250;
        const QString codeField = QStringLiteral("CODPRO");
        const QString sequenceField = QStringLiteral("SEQMOV");
        for (movements.first(); !movements.eof(); movements.next()) {
            if (movements.fieldByName(codeField).text() == code &&
                movements.fieldByName(sequenceField).text() == sequence)
                break;
        }
    });
}

} // namespace orvela
