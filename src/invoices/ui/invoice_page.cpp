#include "invoices/ui/invoice_page.h"

#include "data/common/error_box.h"
#include "data/common/image_button.h"
#include "data/core/app_data.h"
#include "data/core/command.h"
#include "data/core/errors.h"
#include "data/core/value_text.h"
#include "widgets/ui/page_builders.h"
#include "widgets/ui/routing.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QTableWidget>
#include <QVBoxLayout>

namespace orvela {

namespace {

QTableWidget* makeTable(const char* objectName, const QStringList& titles, QWidget* parent) {
    auto* table = new QTableWidget(0, int(titles.size()), parent);
    table->setObjectName(QLatin1String(objectName));
    table->setHorizontalHeaderLabels(titles);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(true);
    return table;
}

void setCell(QTableWidget* table, int row, int column, const QString& text) {
    table->setItem(row, column, new QTableWidgetItem(text));
}

QString productText(const ItemPlan& item) {
    if (item.product.isEmpty())
        return QStringLiteral("(sem produto)");
    return item.productUnit.isEmpty()
               ? item.product
               : QStringLiteral("%1 (%2)").arg(item.product, item.productUnit);
}

} // namespace

InvoicePage::InvoicePage(AppData& data, DataSources&, QWidget* parent)
    : Page(PageId::Invoices, QStringLiteral("T14_NotasEntrada"), QStringLiteral("Notas de Entrada"),
           parent)
    , m_data(data)
    , m_store(openInvoiceStore(data.db()))
    , m_importer(std::make_unique<InvoiceImporter>(data.db(), *m_store)) {
    QWidget* b = body();
    Panel_Arquivos =
        makePanelButton("Panel_Arquivos", "Label_Arquivos", QStringLiteral("Escolher Arquivos"), b);
    Panel_Pasta =
        makePanelButton("Panel_Pasta", "Label_Pasta", QStringLiteral("Escolher Pasta"), b);
    CheckBox_ICMS = new QCheckBox(
        QStringLiteral("Descontar do custo o ICMS recuperável (empresa fora do Simples Nacional)"),
        b);
    CheckBox_ICMS->setObjectName(QStringLiteral("CheckBox_ICMS"));
    Grid_Notas =
        makeTable("Grid_Notas",
                  {QStringLiteral("Fornecedor"), QStringLiteral("Número"), QStringLiteral("Data"),
                   QStringLiteral("Total"), QStringLiteral("Situação")},
                  b);
    Grid_Itens = makeTable("Grid_Itens",
                           {QStringLiteral("Cód. Fornecedor"), QStringLiteral("Descrição"),
                            QStringLiteral("Unid."), QStringLiteral("Quantidade"),
                            QStringLiteral("Valor Unit."), QStringLiteral("Produto"),
                            QStringLiteral("Fator")},
                           b);
    Image_Produto =
        makeImageButton("Image_Produto", QStringLiteral("pesquisar"),
                        QStringLiteral("Escolher o produto do item"), b, {}, QSize(24, 24));
    Edit_Fator = makeLineEdit("Edit_Fator", b);
    Edit_Fator->setText(QStringLiteral("1"));
    Edit_Fator->setMaximumWidth(80);
    Edit_Fator->setToolTip(QStringLiteral("Unidades do produto em cada unidade do fornecedor "
                                          "(uma caixa com 12: 12)"));
    Panel_NovoProduto = makePanelButton("Panel_NovoProduto", "Label_NovoProduto",
                                        QStringLiteral("Novo Produto"), b);
    Panel_Lancar =
        makePanelButton("Panel_Lancar", "Label_Lancar", QStringLiteral("Lançar Nota"), b);
    Panel_LancarTodas = makePanelButton("Panel_LancarTodas", "Label_LancarTodas",
                                        QStringLiteral("Lançar Todas as Prontas"), b);
    Panel_Estornar = makePanelButton("Panel_Estornar", "Label_Estornar",
                                     QStringLiteral("Estornar Nota Cancelada"), b);
    Image_VoltarNotas = makeReturnButton("Image_VoltarNotas", this);
    addHeaderButton(Image_VoltarNotas);

    auto* choose = new QHBoxLayout;
    choose->addWidget(Panel_Arquivos);
    choose->addWidget(Panel_Pasta);
    choose->addSpacing(12);
    choose->addWidget(CheckBox_ICMS, 1);

    auto* match = new QHBoxLayout;
    match->addWidget(makeLabel(QStringLiteral("Produto do item"), b));
    match->addWidget(Image_Produto);
    match->addSpacing(8);
    match->addWidget(makeLabel(QStringLiteral("Fator de unidade"), b));
    match->addWidget(Edit_Fator);
    match->addWidget(Panel_NovoProduto);
    match->addStretch(1);
    match->addWidget(Panel_Lancar);
    match->addWidget(Panel_LancarTodas);
    match->addWidget(Panel_Estornar);

    QVBoxLayout* layout = makeBodyLayout(b);
    layout->addWidget(
        makeStepLabel(QStringLiteral("1o Passo - Escolha as Notas (XML da NF-e)"), b));
    layout->addLayout(choose);
    layout->addWidget(Grid_Notas, 2);
    layout->addWidget(
        makeStepLabel(QStringLiteral("2o Passo - Confira o Produto de Cada Item e Lance"), b));
    layout->addWidget(Grid_Itens, 3);
    layout->addLayout(match);

    connectReturnToMenu(Image_VoltarNotas);
    connect(Panel_Arquivos, &PanelButton::clicked, this, &InvoicePage::Panel_ArquivosClick);
    connect(Panel_Pasta, &PanelButton::clicked, this, &InvoicePage::Panel_PastaClick);
    connect(Image_Produto, &ImageButton::clicked, this, &InvoicePage::Image_ProdutoClick);
    connect(Panel_NovoProduto, &PanelButton::clicked, this, &InvoicePage::Panel_NovoProdutoClick);
    connect(Panel_Lancar, &PanelButton::clicked, this, &InvoicePage::Panel_LancarClick);
    connect(Panel_LancarTodas, &PanelButton::clicked, this, &InvoicePage::Panel_LancarTodasClick);
    connect(Panel_Estornar, &PanelButton::clicked, this, &InvoicePage::Panel_EstornarClick);
    connect(Grid_Notas, &QTableWidget::itemSelectionChanged, this, &InvoicePage::showItems);
    connect(Grid_Itens, &QTableWidget::itemSelectionChanged, this, [this] {
        const InvoicePlan* plan = currentPlan();
        const int item = currentItem();
        if (plan && item >= 0)
            Edit_Fator->setText(formatNumber(plan->items.at(item).factor, m_data.db().regional()));
    });
    CheckBox_ICMS->setChecked(m_importer->subtractsRecoverableIcms());
    connect(CheckBox_ICMS, &QCheckBox::toggled, this, [this](bool on) {
        if (!runGuarded(this, [&] { m_importer->setSubtractRecoverableIcms(on); })) {
            const QSignalBlocker block(CheckBox_ICMS);
            CheckBox_ICMS->setChecked(!on);
        }
    });
}

InvoicePage::~InvoicePage() = default;

InvoicePlan* InvoicePage::currentPlan() {
    const int row = Grid_Notas->currentRow();
    return row >= 0 && row < int(m_plans.size()) ? &m_plans[std::size_t(row)] : nullptr;
}

int InvoicePage::currentItem() const {
    return Grid_Itens->currentRow();
}

double InvoicePage::typedFactor() const {
    double factor = 0;
    if (!tryParseNumber(Edit_Fator->text(), m_data.db().regional(), &factor))
        return 0;
    return factor;
}

void InvoicePage::Panel_ArquivosClick() {
    const QStringList files = QFileDialog::getOpenFileNames(
        this, QStringLiteral("Notas de Entrada"), {}, QStringLiteral("NF-e (*.xml *.XML)"));
    if (!files.isEmpty())
        loadFiles(files);
}

void InvoicePage::Panel_PastaClick() {
    const QString folder =
        QFileDialog::getExistingDirectory(this, QStringLiteral("Notas de Entrada"));
    if (!folder.isEmpty())
        loadFiles(invoiceFiles({folder}));
}

void InvoicePage::loadFiles(const QStringList& files) {
    QProgressDialog progress(QStringLiteral("Lendo as notas..."), QStringLiteral("Cancelar"), 0,
                             int(files.size()), this);
    progress.setObjectName(QStringLiteral("ProgressNotas"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    for (qsizetype i = 0; i < files.size(); ++i) {
        // Progress keeps the window answering and reads Cancel between files.
        progress.setValue(int(i));
        if (progress.wasCanceled())
            break;
        InvoicePlan plan;
        plan.path = files.at(i);
        try {
            plan = m_importer->plan(files.at(i));
        } catch (const Error& e) {
            plan.refusal = e.message();
        }
        // A file read twice is shown once.
        const auto same = std::find_if(m_plans.begin(), m_plans.end(), [&](const InvoicePlan& p) {
            return p.path == plan.path ||
                   (!plan.invoice.key.isEmpty() && p.invoice.key == plan.invoice.key &&
                    p.state != InvoicePlan::State::Refused);
        });
        if (same != m_plans.end())
            *same = plan;
        else
            m_plans.push_back(plan);
    }
    progress.setValue(int(files.size()));
    showPlans();
}

void InvoicePage::showPlans() {
    const int keep = Grid_Notas->currentRow();
    const QSignalBlocker block(Grid_Notas);
    Grid_Notas->setRowCount(int(m_plans.size()));
    const Regional& regional = m_data.db().regional();
    for (int row = 0; row < int(m_plans.size()); ++row) {
        const InvoicePlan& p = m_plans[std::size_t(row)];
        const Invoice& inv = p.invoice;
        setCell(Grid_Notas, row, 0,
                inv.issuerName.isEmpty() ? QFileInfo(p.path).fileName() : inv.issuerName);
        setCell(Grid_Notas, row, 1, inv.number);
        setCell(Grid_Notas, row, 2,
                p.entryDate().isValid() ? formatDate(p.entryDate(), regional) : QString());
        setCell(Grid_Notas, row, 3,
                inv.items.isEmpty() ? QString() : formatFixed(inv.total, 2, regional));
        setCell(Grid_Notas, row, 4,
                p.state == InvoicePlan::State::Ready ? QStringLiteral("pronta para lançar")
                                                     : p.stateText());
    }
    Grid_Notas->setCurrentCell(
        keep >= 0 && keep < int(m_plans.size()) ? keep : (m_plans.empty() ? -1 : 0), 0);
    showItems();
}

void InvoicePage::showItems() {
    const int keep = Grid_Itens->currentRow();
    const QSignalBlocker block(Grid_Itens);
    const InvoicePlan* plan = currentPlan();
    const QList<ItemPlan> items = plan ? plan->items : QList<ItemPlan>();
    const Regional& regional = m_data.db().regional();
    Grid_Itens->setRowCount(int(items.size()));
    for (int row = 0; row < int(items.size()); ++row) {
        const ItemPlan& i = items.at(row);
        setCell(Grid_Itens, row, 0, i.item.supplierCode);
        setCell(Grid_Itens, row, 1, i.item.description);
        setCell(Grid_Itens, row, 2, i.item.unit);
        setCell(Grid_Itens, row, 3, formatNumber(i.item.quantity, regional));
        setCell(Grid_Itens, row, 4, formatNumber(i.item.unitValue, regional));
        setCell(Grid_Itens, row, 5, productText(i));
        setCell(Grid_Itens, row, 6, formatNumber(i.factor, regional));
    }
    Grid_Itens->setCurrentCell(keep >= 0 && keep < int(items.size()) ? keep : -1, 0);
    const bool pending = plan && plan->state == InvoicePlan::State::Pending;
    const bool open = pending || (plan && plan->state == InvoicePlan::State::Ready);
    Image_Produto->setEnabled(open);
    Panel_NovoProduto->setEnabled(open);
    Panel_Lancar->setEnabled(plan && plan->state == InvoicePlan::State::Ready);
    Panel_Estornar->setEnabled(plan && plan->state == InvoicePlan::State::Cancellation);
}

void InvoicePage::Image_ProdutoClick() {
    const InvoicePlan* plan = currentPlan();
    if (!plan || currentItem() < 0)
        return;
    m_pickingPlan = Grid_Notas->currentRow();
    m_pickingItem = currentItem();
    runGuarded(this, [this] { openProductPicker(host(), SearchMode::NotaEntrada); });
}

void InvoicePage::receivePickedProduct(const QString& code) {
    if (m_pickingPlan < 0 || m_pickingPlan >= int(m_plans.size()))
        return;
    InvoicePlan& plan = m_plans[std::size_t(m_pickingPlan)];
    const int item = m_pickingItem;
    runGuarded(this, [&] { m_importer->choose(plan, item, code, typedFactor()); });
    Grid_Notas->setCurrentCell(m_pickingPlan, 0);
    showPlans();
    Grid_Itens->setCurrentCell(item, 0);
}

void InvoicePage::Panel_NovoProdutoClick() {
    InvoicePlan* plan = currentPlan();
    const int item = currentItem();
    if (!plan || item < 0)
        return;
    const InvoiceItem& source = plan->items.at(item).item;
    bool ok = false;
    const QString code = QInputDialog::getText(
        this, QStringLiteral("Novo Produto"),
        QStringLiteral("Código do novo produto para \"%1\":").arg(source.description),
        QLineEdit::Normal, source.gtin.isEmpty() ? source.supplierCode : source.gtin, &ok);
    if (!ok || code.trimmed().isEmpty())
        return;
    QStringList groups;
    runGuarded(this, [&] {
        Command read(m_data.db(), QStringLiteral("select GRUEST from GRU075 order by GRUEST"));
        while (read.next())
            groups << read.value(0).toString();
    });
    QString group;
    if (!groups.isEmpty()) {
        group = QInputDialog::getItem(this, QStringLiteral("Novo Produto"),
                                      QStringLiteral("Grupo de Estoque:"), groups, 0, false, &ok);
        if (!ok)
            return;
    }
    runGuarded(this, [&] { m_importer->createProduct(*plan, item, code.trimmed(), group); });
    showPlans();
}

void InvoicePage::Panel_LancarClick() {
    InvoicePlan* plan = currentPlan();
    if (!plan)
        return;
    runGuarded(this, [&] { m_importer->post(*plan); });
    showPlans();
}

void InvoicePage::Panel_LancarTodasClick() {
    std::vector<std::size_t> ready;
    for (std::size_t i = 0; i < m_plans.size(); ++i)
        if (m_plans[i].state == InvoicePlan::State::Ready)
            ready.push_back(i);
    QProgressDialog progress(QStringLiteral("Lançando as notas..."), QStringLiteral("Cancelar"), 0,
                             int(ready.size()), this);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    for (std::size_t n = 0; n < ready.size(); ++n) {
        progress.setValue(int(n));
        if (progress.wasCanceled())
            break;
        InvoicePlan& plan = m_plans[ready[n]];
        try {
            m_importer->post(plan);
        } catch (const Error& e) {
            // One invoice's failure leaves the others to go on.
            plan.state = InvoicePlan::State::Refused;
            plan.refusal = e.message();
        }
    }
    progress.setValue(int(ready.size()));
    showPlans();
}

void InvoicePage::Panel_EstornarClick() {
    InvoicePlan* plan = currentPlan();
    if (!plan || plan->state != InvoicePlan::State::Cancellation)
        return;
    runGuarded(this, [&] { m_importer->reverse(*plan, QDate::currentDate()); });
    showPlans();
}

} // namespace orvela
