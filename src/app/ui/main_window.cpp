#include "app/ui/main_window.h"

#include "app/ui/login_dialog.h"
#include "app/ui/page.h"
#include "data/ui/data_source.h"
#include "data/ui/error_box.h"
#include "data/ui/image_button.h"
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

#include <QDesktopServices>
#include <QDir>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QScreen>
#include <QShowEvent>
#include <QStackedWidget>
#include <QUrl>
#include <QVBoxLayout>

// The resource initialiser is declared at global scope by this macro, so it
// is called from here rather than from inside the namespace.
static void initOrvelaResources() {
    Q_INIT_RESOURCE(orvela);
}

namespace orvela {

namespace {

const QString kManualFileName = QStringLiteral("ORVELA - Manual do Sistema.pdf");

const char* const kStyle = R"(
#FORVELA { background: #eef2f7; }
QFrame#PageHeader {
    background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #1f4e79, stop:1 #3a7cc0);
}
QLabel[role="banner"] { color: #cfe0f1; font-weight: bold; }
QLabel[role="title"] { color: white; font-size: 15pt; font-weight: bold; }
QLabel[role="step"] {
    color: #1f4e79; font-weight: bold;
    background: #dce6f2; border-left: 3px solid #3a7cc0; padding: 3px 6px;
}
QLabel[role="hint"] { color: #5b6b7c; font-style: italic; }
QLabel[role="value"] { color: #1f4e79; font-weight: bold; }
QLabel#Label_Versao { color: #5b6b7c; }
QFrame[role="imagePanel"] { background: transparent; }
QFrame[role="menuPanel"] {
    background: white; border: 1px solid #c9d6e6; border-radius: 8px;
}
QFrame[role="menuPanel"]:hover { border: 1px solid #3a7cc0; background: #f5f9ff; }
)";

DataSource* makeSource(DataSet& dataSet, const char* objectName, QObject* parent) {
    auto* source = new DataSource(&dataSet, parent);
    source->setObjectName(QLatin1String(objectName));
    return source;
}

} // namespace

TFORVELA::TFORVELA(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint)
    , m_data(
          std::make_unique<AppData>(QString::fromLatin1(kDatabaseFileName), Regional::system())) {
    initOrvelaResources();
    setObjectName(QStringLiteral("FORVELA"));
    setWindowTitle(kApplicationTitle);
    setWindowIcon(QIcon(QStringLiteral(":/icons/orvela.svg")));
    setFixedSize(766, 546);
    setStyleSheet(QLatin1String(kStyle));

    AppData& d = *m_data;
    DataSource_Emp001 = makeSource(d.ADOTable_Emp001, "DataSource_Emp001", this);
    DataSource_GRU075 = makeSource(d.ADOTable_GRU075, "DataSource_GRU075", this);
    DataSource_PRO075 = makeSource(d.ADOTable_PRO075, "DataSource_PRO075", this);
    DataSource_EST250 = makeSource(d.ADOTable_EST250, "DataSource_EST250", this);
    DataSource_EST200 = makeSource(d.ADOTable_EST200, "DataSource_EST200", this);
    DataSource_EST260 = makeSource(d.ADOTable_EST260, "DataSource_EST260", this);
    DataSource_EST262 = makeSource(d.ADOTable_EST262, "DataSource_EST262", this);
    DataSource_EST265 = makeSource(d.ADOTable_EST265, "DataSource_EST265", this);
    DataSource_PES_PRO = makeSource(d.ADOQuery_PES_PRO, "DataSource_PES_PRO", this);
    DataSource_PES_EST250 = makeSource(d.ADOQuery_Pes_EST250, "DataSource_PES_EST250", this);
    DataSource_PES_INV = makeSource(d.ADOQuery_PES_INV, "DataSource_PES_INV", this);
    DataSource_PES_EST262 = makeSource(d.ADOQuery_PES_EST262, "DataSource_PES_EST262", this);
    DataSource_PES_EST265 = makeSource(d.ADOQuery_EST265, "DataSource_PES_EST265", this);

    PageControl1 = new QStackedWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(PageControl1);

    buildMenuPage();
    TabSheet2 = new CompanyPage(DataSource_Emp001);
    TabSheet3 = new GroupsPage(DataSource_GRU075);
    TabSheet4 = new ProductPage(DataSource_PRO075, DataSource_GRU075);
    TabSheet5 = new MovementPage(d, DataSource_EST250, DataSource_PES_EST250);
    TabSheet6 = new ProductSearchPage(DataSource_PES_PRO);
    TabSheet7 = new MovementQueryPage(DataSource_PES_PRO);
    TabSheet8 = new InventoryPage(DataSource_EST260, DataSource_PES_EST262);
    TabSheet9 = new InventorySearchPage(DataSource_PES_INV);
    TabSheet10 = new ProductSelectionPage(DataSource_PES_PRO);
    TabSheet11 = new CountPage(DataSource_EST265);
    TabSheet12 = new RecalcPage(d, DataSource_PES_PRO);
    TabSheet13 = new ReportsPage;
    for (QWidget* page : pages())
        PageControl1->addWidget(page);

    connectNavigation();

    // Created hidden at start, shown once by the login check.
    m_login = std::make_unique<TForm_Senha>();

    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

TFORVELA::~TFORVELA() {
    // Controls first, while the data objects they are bound to still exist;
    // then the data objects and the connection.
    delete PageControl1;
    for (DataSource* source :
         {DataSource_Emp001, DataSource_GRU075, DataSource_PRO075, DataSource_EST250,
          DataSource_EST200, DataSource_EST260, DataSource_EST262, DataSource_EST265,
          DataSource_PES_PRO, DataSource_PES_EST250, DataSource_PES_INV, DataSource_PES_EST262,
          DataSource_PES_EST265})
        delete source;
    m_login.reset();
    m_data.reset();
}

void TFORVELA::buildMenuPage() {
    TabSheet1 = new Page(QStringLiteral("TabSheet1"), QStringLiteral("T1_Menu_Principal"),
                         QStringLiteral("Estoque de Produtos"));
    QWidget* b = TabSheet1->body();

    struct Entry {
        QFrame*& panel;
        ImageButton*& image;
        const char* panelName;
        const char* imageName;
        const char* icon;
        QString hint;
    };
    const Entry entries[] = {
        {Painel_Empresa, I_Emp, "Painel_Empresa", "I_Emp", "empresa",
         QStringLiteral("Cadastro de Empresa")},
        {Painel_GRupos, I_Grupos, "Painel_GRupos", "I_Grupos", "grupos",
         QStringLiteral("Grupos de Estoque")},
        {Painel_Produtos, I_Produtos, "Painel_Produtos", "I_Produtos", "produtos",
         QStringLiteral("Cadastro de Produtos")},
        {Painel_EStoques, I_Mov, "Painel_EStoques", "I_Mov", "movimentacao",
         QStringLiteral("Movimentação de Estoque")},
        {Painel_Contagem, I_Cont, "Painel_Contagem", "I_Cont", "contagem",
         QStringLiteral("Contagem")},
        {Painel_Consulta, I_Cons, "Painel_Consulta", "I_Cons", "consulta_movimento",
         QStringLiteral("Consulta Movimento de Estoque")},
        {Panel_Inventario, I_Inv, "Panel_Inventario", "I_Inv", "inventario",
         QStringLiteral("Inventário")},
        {Panel23, Image20, "Panel23", "Image20", "consulta_estoque",
         QStringLiteral("Consulta Estoque")},
        {Panel28, Image24, "Panel28", "Image24", "recalcular",
         QStringLiteral("Recalcular Estoque de Produto")},
        {Panel_Rel, Image33, "Panel_Rel", "Image33", "relatorios",
         QStringLiteral("Relatórios Gerenciais")},
        {Panel_Ajuda, Image4, "Panel_Ajuda", "Image4", "ajuda", QStringLiteral("Ajuda do Sistema")},
    };

    auto* buttons = new QGridLayout;
    buttons->setSpacing(14);
    constexpr int columns = 4;
    int index = 0;
    for (const Entry& entry : entries) {
        entry.image = makeImageButton(entry.imageName, QLatin1String(entry.icon), entry.hint, b,
                                      entry.hint, QSize(48, 48));
        // Room for two lines under every picture, so that the pictures line up.
        QLabel* caption = entry.image->captionLabel();
        caption->setWordWrap(true);
        caption->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        caption->setFixedHeight(caption->fontMetrics().lineSpacing() * 2 + 2);
        entry.panel = wrapInPanel(entry.panelName, entry.image, b);
        entry.panel->setProperty("role", QStringLiteral("menuPanel"));
        entry.panel->setFixedSize(156, 112);
        entry.panel->layout()->setContentsMargins(4, 6, 4, 4);
        buttons->addWidget(entry.panel, index / columns, index % columns);
        ++index;
    }

    Label_Versao =
        makeLabel(QStringLiteral("Versão Beta 1.01.001 - 12/07/2016"), b, "Label_Versao");
    listbox_Excel = new QListWidget(b);
    listbox_Excel->setObjectName(QStringLiteral("listbox_Excel"));
    listbox_Excel->hide();

    auto* layout = new QVBoxLayout(b);
    layout->setContentsMargins(30, 24, 30, 12);
    layout->addLayout(buttons);
    layout->addStretch();
    layout->addWidget(Label_Versao, 0, Qt::AlignRight);
    layout->addWidget(listbox_Excel);
}

QList<QWidget*> TFORVELA::pages() const {
    return {TabSheet1, TabSheet2, TabSheet3,  TabSheet4,  TabSheet5,  TabSheet6, TabSheet7,
            TabSheet8, TabSheet9, TabSheet10, TabSheet11, TabSheet12, TabSheet13};
}

void TFORVELA::Limpatelas() {
    for (QWidget* page : pages())
        page->hide();
}

void TFORVELA::showPage(QWidget* page) {
    Limpatelas();
    PageControl1->setCurrentWidget(page);
    // The stack skips showing a page that already is its current one.
    page->show();
}

void TFORVELA::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Restoring from the taskbar is not showing the window anew.
    if (!event->spontaneous())
        FormShow();
}

void TFORVELA::FormShow() {
    PageControl1->setCurrentWidget(TabSheet1);
    Limpatelas();
    TabSheet1->show();
    checkLogin();
}

void TFORVELA::checkLogin() {}

void TFORVELA::Image4Click() {
    // The shell's answer is of no use here: a missing manual is not reported.
    QDesktopServices::openUrl(
        QUrl::fromLocalFile(QDir::current().absoluteFilePath(kManualFileName)));
}

void TFORVELA::Atualisa_Pes_Inv() {}

void TFORVELA::AtualizaContagem() {}

void TFORVELA::ComboBox_relSelect() {}

void TFORVELA::AtualizaSugestao() {
    TabSheet4->L_rep->setText(ProductPage::noSuggestion());
}

} // namespace orvela
