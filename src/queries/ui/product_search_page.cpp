#include "queries/ui/product_search_page.h"

#include "data/common/error_box.h"
#include "data/common/image_button.h"
#include "data/core/app_data.h"
#include "data/core/errors.h"
#include "data/ui/data_source.h"
#include "data/ui/data_sources.h"
#include "data/ui/db_grid.h"
#include "queries/core/product_search.h"
#include "queries/ui/shelf_label_sheet.h"
#include "reports/core/search_exports.h"
#include "reports/core/xlsx_export.h"
#include "widgets/ui/page_builders.h"
#include "widgets/ui/product_columns.h"
#include "widgets/ui/report_opener.h"
#include "widgets/ui/routing.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QVBoxLayout>

namespace orvela {

ProductSearchPage::ProductSearchPage(AppData& data, DataSources& sources, QWidget* parent)
    : Page(PageId::ProductSearch, QStringLiteral("T6_PES_Prod"),
           QStringLiteral("Pesquisa de Produtos"), parent)
    , m_data(data) {
    QWidget* b = body();
    DataSource* result = sources.DataSource_PES_PRO;

    Edit1_PESG = makeLineEdit("Edit1_PESG", b);
    ComboBox1_PESG =
        makeChoiceBox("ComboBox1_PESG", productSearchCriteria(ProductSearchForm::SearchPage), b);
    Image7 = makeRunSearchButton("Image7", b);
    DBGrid11 = makeDBGrid("DBGrid11", result, b);
    // The balance is what a stock query is for: beside the description.
    DBGrid11->showColumnAfter(8, 1);

    Image21 = makeImageButton("Image21", QStringLiteral("web"), kHintExportWeb, this);
    Image22 = makeImageButton("Image22", QStringLiteral("excel"), kHintExportExcel, this);
    Image_Planilha =
        makeImageButton("Image_Planilha", QStringLiteral("planilha"), kHintExportXlsx, this);
    Image8 = makeReturnButton("Image8", this);
    Image_Etiquetas = makeImageButton("Image_Etiquetas", QStringLiteral("imprimir"),
                                      QStringLiteral("Imprimir Etiquetas"), this);
    addHeaderButton(Image_Etiquetas);
    addHeaderButton(Image21);
    addHeaderButton(Image22);
    addHeaderButton(Image_Planilha);
    addHeaderButton(Image8);

    QGridLayout* filters = makeSearchFilters(b, Edit1_PESG, ComboBox1_PESG, Image7);

    QVBoxLayout* layout = makeBodyLayout(b);
    layout->addWidget(makeStepLabel(QStringLiteral("1o Passo - Definir filtros a pesquisar"), b));
    layout->addLayout(filters);
    layout->addWidget(
        makeStepLabel(QStringLiteral("2o Passo - Selecione o Registro com Duplo Clik"), b));
    layout->addWidget(DBGrid11, 1);

    setTabChain({Edit1_PESG, ComboBox1_PESG, DBGrid11});

    connect(DBGrid11, &DBGrid::rowDoubleClicked, this, &ProductSearchPage::DBGrid11DblClick);
    connect(Image8, &ImageButton::clicked, this, &ProductSearchPage::Image8Click);
    connect(Image7, &ImageButton::clicked, this, &ProductSearchPage::Image7Click);
    connect(Image21, &ImageButton::clicked, this, &ProductSearchPage::Image21Click);
    connect(Image22, &ImageButton::clicked, this, &ProductSearchPage::Image22Click);
    connect(Image_Planilha, &ImageButton::clicked, this, &ProductSearchPage::Image_PlanilhaClick);
    connect(Image_Etiquetas, &ImageButton::clicked, this, &ProductSearchPage::Image_EtiquetasClick);
}

void ProductSearchPage::ATPESPRO() {
    loadAllProducts(m_data.ADOQuery_PES_PRO);
    DBGrid11->setColumns(productGridColumns());
}

void ProductSearchPage::Image7Click() {
    runGuarded(this, [this] {
        searchProducts(m_data.ADOQuery_PES_PRO, ProductSearchForm::SearchPage,
                       ComboBox1_PESG->currentText(), Edit1_PESG->text());
        DBGrid11->setColumns(productGridColumns());
    });
}

void ProductSearchPage::DBGrid11DblClick() {
    runGuarded(this, [this] {
        // Every list this page shows has the product code first.
        returnPickedProduct(host(), firstColumnText(m_data.ADOQuery_PES_PRO));
    });
}

void ProductSearchPage::Image8Click() {
    runGuarded(this, [this] { leaveProductPicker(host()); });
}

void ProductSearchPage::Image21Click() {
    runGuarded(this, [this] {
        const WaitCursor wait;
        openReportFile(writeProductSearchReport(m_data.ADOQuery_PES_PRO, reportDirectory()));
    });
}

void ProductSearchPage::Image_PlanilhaClick() {
    runGuarded(this, [this] {
        const WaitCursor wait;
        openReportFile(writeProductSearchWorkbook(m_data.ADOQuery_PES_PRO, reportDirectory()));
    });
}

void ProductSearchPage::Image22Click() {
    runGuarded(this, [this] {
        const WaitCursor wait;
        openReportFile(writeProductSearchExport(m_data.ADOQuery_PES_PRO, reportDirectory()));
    });
}

void ProductSearchPage::Image_EtiquetasClick() {
    runGuarded(this, [this] {
        const std::vector<ShelfLabel> labels = shelfLabels(m_data.ADOQuery_PES_PRO);
        if (labels.empty())
            throw Error(QStringLiteral("Nenhum produto na lista: não há etiquetas a imprimir."));
        QProgressDialog progress(QStringLiteral("Gravando as etiquetas..."),
                                 QStringLiteral("Cancelar"), 0, int(labels.size()), this);
        progress.setObjectName(QStringLiteral("Progresso_Etiquetas"));
        progress.setWindowTitle(QStringLiteral("Imprimir Etiquetas"));
        progress.setWindowModality(Qt::WindowModal);
        progress.setMinimumDuration(400);
        const QString path = reportPath(reportDirectory(), QLatin1String(kShelfLabelsFileName));
        const bool written = writeShelfLabels(labels, path, [&progress](qsizetype done, qsizetype) {
            progress.setValue(int(done));
            return !progress.wasCanceled();
        });
        progress.reset();
        if (written)
            openReportFile(path);
    });
}

} // namespace orvela
