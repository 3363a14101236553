#include "registers/ui/product_page.h"

#include "data/common/error_box.h"
#include "data/common/image_button.h"
#include "data/core/app_data.h"
#include "data/ui/data_source.h"
#include "data/ui/data_sources.h"
#include "data/ui/db_edit.h"
#include "data/ui/db_lookup_combo_box.h"
#include "data/ui/db_navigator.h"
#include "registers/core/fiscal_data.h"
#include "registers/core/key_guard.h"
#include "registers/core/product_code_change.h"
#include "widgets/ui/page_builders.h"
#include "widgets/ui/routing.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScopedValueRollback>
#include <QVBoxLayout>

#include <algorithm>

namespace orvela {

ProductPage::ProductPage(AppData& data, DataSources& sources, QWidget* parent)
    : Page(PageId::Product, QStringLiteral("T4_Produto"), QStringLiteral("Cadastro de Produtos"),
           parent)
    , m_data(data) {
    QWidget* b = body();
    DataSource* products = sources.DataSource_PRO075;
    DataSource* groups = sources.DataSource_GRU075;

    DBEdit1 = makeDBEdit("DBEdit1", products, "CODPRO", b);
    DBEdit_DESPRO = makeDBEdit("DBEdit_DESPRO", products, "DESPRO", b);
    DBEdit17 = makeDBEdit("DBEdit17", products, "UNIPRO", b);
    DBLookupComboBox3 = new DBLookupComboBox(b);
    DBLookupComboBox3->setObjectName(QStringLiteral("DBLookupComboBox3"));
    DBLookupComboBox3->setListSource(groups);
    DBLookupComboBox3->setListField(QStringLiteral("GRUEST"));
    DBLookupComboBox3->setKeyField(QStringLiteral("GRUEST"));
    DBLookupComboBox3->setDataSource(products);
    DBLookupComboBox3->setDataField(QStringLiteral("GRUEST"));
    DBEdit2 = makeDBEdit("DBEdit2", products, "LOCEST", b);
    DBEdit_ESTMIN = makeDBEdit("DBEdit_ESTMIN", products, "ESTMIN", b);
    DBEdit_ESTMAX = makeDBEdit("DBEdit_ESTMAX", products, "ESTMAX", b);
    DBEdit10 = makeDBEdit("DBEdit10", products, "PRECUS", b);
    DBEdit13 = makeDBEdit("DBEdit13", products, "PREVEN", b);
    DBEdit_ESTATU = makeDBEdit("DBEdit_ESTATU", products, "ESTATU", b);

    QStringList types;
    for (const auto& [code, text] : itemTypes())
        types << code + QStringLiteral(" – ") + text;
    ComboBox_TipoItem = makeChoiceBox("ComboBox_TipoItem", types, b);
    Edit_NCM = makeLineEdit("Edit_NCM", b);
    Edit_NCM->setMaxLength(12); // room for "8471.30.12"
    Edit_CEST = makeLineEdit("Edit_CEST", b);
    Edit_CEST->setMaxLength(10);

    L_rep = makeLabel(noSuggestion(), b, "L_rep");
    L_rep->setProperty("role", QStringLiteral("value"));

    DBNavigator4 = new DBNavigator(b);
    DBNavigator4->setObjectName(QStringLiteral("DBNavigator4"));
    DBNavigator4->setDataSource(products);

    Memo_Localizacao = makeNote(
        "Memo_Localizacao",
        {QStringLiteral("Exemplo de Codificação de "), QStringLiteral("Localização de EStoque: "),
         QStringLiteral("Localização: AD0305"), QStringLiteral("A = Corredor"),
         QStringLiteral("D = Lado Direiro ou E = Lado "), QStringLiteral("Esquerdo."),
         QStringLiteral("03 = Terceira Coluna"), QStringLiteral("05 = Quinta Prateleira")},
        b);
    Memo_Localizacao->setFocusPolicy(Qt::NoFocus);
    // Takes the height of the rows beside it rather than setting it.
    Memo_Localizacao->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);

    Image9 = makeImageButton("Image9", QStringLiteral("pesquisar"), kHintProductSearch, b, {},
                             kInlineImageSize);
    Panel6 = wrapInPanel("Panel6", Image9, b);
    Image3 = makeReturnButton("Image3", this);
    Panel2 = wrapInPanel("Panel2", Image3, this);
    addHeaderButton(Panel2);

    QHBoxLayout* code = boxWithButton(DBEdit1, Panel6);
    auto* suggestionLabel = makeLabel(QStringLiteral("Sugestão de Reposição"), b);
    auto* suggestion = new QVBoxLayout;
    suggestion->setSpacing(2);
    suggestion->addWidget(suggestionLabel);
    suggestion->addWidget(L_rep);

    auto* form = new QGridLayout;
    form->setHorizontalSpacing(12);
    form->setVerticalSpacing(8);
    for (int column = 0; column < 4; ++column)
        form->setColumnStretch(column, 1);
    form->setColumnMinimumWidth(3, 200);
    form->addWidget(makeStepLabel(QStringLiteral("1o Passo - Dados Principais do Produto"), b), 0,
                    0, 1, 4);
    addLabelled(form, 1, 0, makeLabel(QStringLiteral("Codigo do Produto"), b), code, DBEdit1);
    addLabelled(form, 1, 1, makeLabel(QStringLiteral("Descrição"), b), DBEdit_DESPRO, 2);
    addLabelled(form, 1, 3, makeLabel(QStringLiteral("Unidade de Medida"), b), DBEdit17);
    form->addWidget(
        makeStepLabel(QStringLiteral("2o Passo - Defina o Grupo e a Localização no Estoque"), b), 3,
        0, 1, 3);
    addLabelled(form, 4, 0, makeLabel(QStringLiteral("Grupo de Estoque"), b), DBLookupComboBox3);
    addLabelled(form, 4, 1, makeLabel(QStringLiteral("Localização no Estoque"), b), DBEdit2);
    form->addWidget(
        makeStepLabel(QStringLiteral("3o Passo - Dados para Sugestão de Reposição de Estoque"), b),
        6, 0, 1, 3);
    addLabelled(form, 7, 0, makeLabel(QStringLiteral("Estoque Mínimo"), b), DBEdit_ESTMIN);
    addLabelled(form, 7, 1, makeLabel(QStringLiteral("Estoque Máximo"), b), DBEdit_ESTMAX);
    form->addLayout(suggestion, 7, 2, 2, 1);
    // The location example sits beside the steps that ask for a location.
    form->addWidget(Memo_Localizacao, 3, 3, 6, 1);
    form->addWidget(
        makeStepLabel(QStringLiteral("Dados Atualizados Automáticamente pelo Controle de Estoque"),
                      b),
        9, 0, 1, 4);
    addLabelled(form, 10, 0, makeLabel(QStringLiteral("Preço de Custo"), b), DBEdit10);
    addLabelled(form, 10, 1, makeLabel(QStringLiteral("Preço de Venda"), b), DBEdit13);
    addLabelled(form, 10, 2, makeLabel(QStringLiteral("Saldo de Estoque Atual"), b), DBEdit_ESTATU);
    form->addWidget(makeStepLabel(QStringLiteral("Dados Fiscais do Item (Bloco H)"), b), 12, 0, 1,
                    4);
    addLabelled(form, 13, 0, makeLabel(QStringLiteral("Tipo do Item"), b), ComboBox_TipoItem, 2);
    addLabelled(form, 13, 2, makeLabel(QStringLiteral("NCM (8 dígitos)"), b), Edit_NCM);
    addLabelled(form, 13, 3, makeLabel(QStringLiteral("CEST (7 dígitos)"), b), Edit_CEST);

    QVBoxLayout* layout = makeBodyLayout(b);
    layout->addLayout(form);
    layout->addStretch();
    layout->addWidget(DBNavigator4, 0, Qt::AlignLeft);

    setTabChain({DBEdit1, DBEdit_DESPRO, DBEdit17, DBLookupComboBox3, DBEdit2, DBEdit_ESTMIN,
                 DBEdit_ESTMAX, DBEdit10, DBEdit13, DBEdit_ESTATU, ComboBox_TipoItem, Edit_NCM,
                 Edit_CEST, DBNavigator4});
    setFirstBox(DBEdit1);

    connectReturnToMenu(Image3);
    connect(Image9, &ImageButton::clicked, this, &ProductPage::Image9Click);
    connect(DBNavigator4, &DBNavigator::buttonClicked, this, &ProductPage::DBNavigator4Click);
    connect(DBEdit1, &DBEdit::exited, this, &ProductPage::DBEdit1Exit);
    connect(DBEdit_ESTMIN, &DBEdit::exited, this, &ProductPage::DBEdit_ESTMINExit);
    connect(DBEdit_ESTMAX, &DBEdit::exited, this, &ProductPage::DBEdit_ESTMAXExit);
    connect(DBEdit10, &DBEdit::exited, this, &ProductPage::DBEdit10Exit);
    connect(DBEdit13, &DBEdit::exited, this, &ProductPage::DBEdit13Exit);
    connect(DBEdit_ESTATU, &DBEdit::exited, this, &ProductPage::DBEdit_ESTATUExit);
    connect(DBEdit_ESTATU, &DBEdit::entered, this, &ProductPage::DBEdit_ESTATUEnter);
    // The suggestion follows the product shown, however it became current;
    // while the page is hidden (another page walking the table) it waits.
    const auto follow = [this] {
        if (isVisible())
            AtualizaSugestao();
    };
    connect(products, &DataSource::recordChanged, this, follow);
    connect(products, &DataSource::rowsReset, this, follow);

    Table& productTable = m_data.ADOTable_PRO075;
    connect(&productTable, &DataSet::recordChanged, this, [this] {
        if (!m_data.ADOTable_PRO075.isEditing())
            showItemData();
    });
    connect(&productTable, &DataSet::rowsReset, this, [this] {
        if (!m_data.ADOTable_PRO075.isEditing())
            showItemData();
    });
    connect(&productTable, &DataSet::stateChanged, this, [this](DataSet::State state) {
        if (state == DataSet::State::Insert && !m_startingEdit)
            showItemData();
        else if (state == DataSet::State::Browse)
            showItemData(); // a cancel puts back what is kept
    });
    connect(ComboBox_TipoItem, &QComboBox::activated, this, &ProductPage::itemDataEdited);
    connect(Edit_NCM, &QLineEdit::textEdited, this, &ProductPage::itemDataEdited);
    connect(Edit_CEST, &QLineEdit::textEdited, this, &ProductPage::itemDataEdited);
    // After the product's row and a code change's carrying: the data goes
    // with the product or not at all, and an error stops the post.
    productTable.addPostHook(this, [this] { storeItemData(); });

    // After the boxes: it must see the code they hand over on post.
    guardProductCode(m_data.ADOTable_PRO075);
    // A product's history goes with its code, or the code stays.
    new ProductCodeChange(m_data.ADOTable_PRO075, [this](const QString& from, const QString& to,
                                                         const ProductReferences& references) {
        QStringList what;
        if (references.movements > 0)
            what << QStringLiteral("%1 movimento(s)").arg(references.movements);
        if (references.counts > 0)
            what << QStringLiteral("%1 contagem(ns)").arg(references.counts);
        if (references.items > 0)
            what << QStringLiteral("%1 item(ns) de inventário").arg(references.items);
        if (what.isEmpty())
            what << QStringLiteral("um contador de movimentos");
        return askYesNo(this, QStringLiteral("O produto \"%1\" tem %2. Mudar o código para \"%3\" "
                                             "levando tudo isso com ele?")
                                  .arg(from, what.join(QStringLiteral(", ")), to));
    });
}

void ProductPage::prepare() {
    openIfClosed(m_data.ADOTable_PRO075);
    AtualizaSugestao();
}

void ProductPage::receivePickedProduct(const QString& code) {
    locateExactly(m_data.ADOTable_PRO075, QStringLiteral("CODPRO"), code);
    // The suggestion belongs to the product now shown.
    AtualizaSugestao();
}

void ProductPage::showEvent(QShowEvent* event) {
    Page::showEvent(event);
    if (m_itemStale && !m_data.ADOTable_PRO075.isEditing())
        showItemData();
    AtualizaSugestao();
}

void ProductPage::AtualizaSugestao() {
    L_rep->setText(currentReplenishmentSuggestion(m_data.ADOTable_PRO075));
}

DBEdit* ProductPage::numberBox(ProductNumber number) const {
    switch (number) {
    case ProductNumber::Minimum:
        return DBEdit_ESTMIN;
    case ProductNumber::Maximum:
        return DBEdit_ESTMAX;
    case ProductNumber::CostPrice:
        return DBEdit10;
    case ProductNumber::SalePrice:
        return DBEdit13;
    case ProductNumber::Balance:
        break;
    }
    return DBEdit_ESTATU;
}

void ProductPage::putDefault(ProductNumber number) {
    // With no product shown there is nothing to complete: passing through a
    // box must not start a new record of its own.
    Table& products = m_data.ADOTable_PRO075;
    if (!products.isOpen() || (!products.isEditing() && products.isEmpty()))
        return;
    DBEdit* box = numberBox(number);
    // Only a box with no text at all: spaces or "0" are the user's.
    if (box->text().isEmpty())
        box->setTextAsTyped(productDefault(number));
}

void ProductPage::showItemData() {
    Table& products = m_data.ADOTable_PRO075;
    ItemFiscalData data;
    m_itemCode.clear();
    m_itemEdited = false;
    if (products.isOpen() && products.state() != DataSet::State::Insert && !products.isEmpty()) {
        m_itemCode = products.fieldByName(QStringLiteral("CODPRO")).text();
        // Another page walking the table reads nothing here: the boxes are
        // filled when this page shows.
        m_itemStale = !isVisible();
        if (m_itemStale)
            return;
        data = readItemFiscalData(m_data.db(), m_itemCode);
    }
    m_itemStale = false;
    const auto& types = itemTypes();
    const auto type = std::find_if(types.cbegin(), types.cend(),
                                   [&](const auto& t) { return t.first == data.itemType; });
    ComboBox_TipoItem->setCurrentIndex(type == types.cend() ? 0 : int(type - types.cbegin()));
    Edit_NCM->setText(data.ncm);
    Edit_CEST->setText(data.cest);
}

void ProductPage::itemDataEdited() {
    runGuarded(this, [this] {
        Table& products = m_data.ADOTable_PRO075;
        if (!products.isOpen())
            return;
        m_itemEdited = true;
        if (products.isEditing())
            return;
        const QScopedValueRollback starting(m_startingEdit, true);
        products.edit();
    });
}

void ProductPage::storeItemData() {
    Table& products = m_data.ADOTable_PRO075;
    const QString code = products.fieldByName(QStringLiteral("CODPRO")).text();
    // A changed code takes its data along even when the boxes were not touched.
    const bool codeChanged = !m_itemCode.isEmpty() && m_itemCode != code;
    if (!m_itemEdited && !codeChanged)
        return;
    ItemFiscalData data;
    if (m_itemEdited) {
        const auto& types = itemTypes();
        const int index = ComboBox_TipoItem->currentIndex();
        data = {index >= 0 && index < types.size() ? types[index].first : QString(),
                Edit_NCM->text(), Edit_CEST->text()};
    } else {
        data = readItemFiscalData(m_data.db(), m_itemCode);
    }
    writeItemFiscalData(m_data.db(), code, data);
    if (codeChanged)
        forgetItemFiscalData(m_data.db(), m_itemCode);
}

void ProductPage::DBEdit1Exit() {
    runGuarded(this, [this] {
        for (ProductNumber number : kDefaultsOnCodeExit)
            putDefault(number);
    });
}

void ProductPage::DBEdit_ESTMINExit() {
    runGuarded(this, [this] { putDefault(ProductNumber::Minimum); });
}

void ProductPage::DBEdit_ESTMAXExit() {
    runGuarded(this, [this] { putDefault(ProductNumber::Maximum); });
}

void ProductPage::DBEdit10Exit() {
    runGuarded(this, [this] { putDefault(ProductNumber::CostPrice); });
}

void ProductPage::DBEdit13Exit() {
    runGuarded(this, [this] { putDefault(ProductNumber::SalePrice); });
}

void ProductPage::DBEdit_ESTATUExit() {
    runGuarded(this, [this] { putDefault(ProductNumber::Balance); });
}

void ProductPage::DBEdit_ESTATUEnter() {
    runGuarded(this, [this] { putDefault(ProductNumber::Balance); });
}

void ProductPage::Image9Click() {
    if (!confirmLeave())
        return;
    runGuarded(this, [this] { openProductPicker(host(), SearchMode::Produto); });
}

void ProductPage::DBNavigator4Click() {
    runGuarded(this, [this] { AtualizaSugestao(); });
}

} // namespace orvela
