#include "queries/ui/movement_query_page.h"

#include "data/common/error_box.h"
#include "data/common/image_button.h"
#include "data/core/app_data.h"
#include "data/ui/data_source.h"
#include "data/ui/data_sources.h"
#include "data/ui/db_grid.h"
#include "queries/core/movement_search.h"
#include "queries/ui/product_chart_dialog.h"
#include "reports/core/search_exports.h"
#include "reports/core/xlsx_export.h"
#include "widgets/ui/page_builders.h"
#include "widgets/ui/report_opener.h"
#include "widgets/ui/routing.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace orvela {

MovementQueryPage::MovementQueryPage(AppData& data, DataSources& sources, QWidget* parent)
    : Page(PageId::MovementQuery, QStringLiteral("T7_PES_Mov"),
           QStringLiteral("Ficha de Movimentação de Estoque"), parent)
    , m_data(data) {
    QWidget* b = body();
    DataSource* result = sources.DataSource_PES_PRO;

    Edit1 = makeLineEdit("Edit1", b);
    ComboBox1 = makeChoiceBox("ComboBox1", movementSearchCriteria(), b);
    Image10 = makeRunSearchButton("Image10", b);
    DBGrid2 = makeDBGrid("DBGrid2", result, b);

    Image29 = makeImageButton("Image29", QStringLiteral("web"), kHintExportWeb, this);
    Image27 = makeImageButton("Image27", QStringLiteral("excel"), kHintExportExcel, this);
    Image_Planilha =
        makeImageButton("Image_Planilha", QStringLiteral("planilha"), kHintExportXlsx, this);
    Image_VoltarConsMov = makeReturnButton("Image_VoltarConsMov", this);
    Image_Grafico = makeImageButton("Image_Grafico", QStringLiteral("grafico"),
                                    QStringLiteral("Gráfico do produto"), this);
    addHeaderButton(Image_Grafico);
    addHeaderButton(Image29);
    addHeaderButton(Image27);
    addHeaderButton(Image_Planilha);
    addHeaderButton(Image_VoltarConsMov);

    QGridLayout* filters = makeSearchFilters(b, Edit1, ComboBox1, Image10);

    QVBoxLayout* layout = makeBodyLayout(b);
    layout->addWidget(makeStepLabel(QStringLiteral("1o Passo - Definir filtros a pesquisar"), b));
    layout->addLayout(filters);
    layout->addWidget(makeStepLabel(QStringLiteral("2o Passo - Resultado da Pesquisa"), b));
    layout->addWidget(DBGrid2, 1);

    setTabChain({Edit1, ComboBox1, DBGrid2});

    connectReturnToMenu(Image_VoltarConsMov);
    connect(DBGrid2, &DBGrid::rowDoubleClicked, this, &MovementQueryPage::DBGrid2DblClick);
    connect(Image10, &ImageButton::clicked, this, &MovementQueryPage::Image10Click);
    connect(Image29, &ImageButton::clicked, this, &MovementQueryPage::Image29Click);
    connect(Image27, &ImageButton::clicked, this, &MovementQueryPage::Image27Click);
    connect(Image_Planilha, &ImageButton::clicked, this, &MovementQueryPage::Image_PlanilhaClick);
    connect(Image_Grafico, &ImageButton::clicked, this, &MovementQueryPage::Image_GraficoClick);
}

QList<GridColumn> MovementQueryPage::movementColumns() {
    return {
        {QStringLiteral("Cod.Prod."), 80},
        {QStringLiteral("Produto"), 180},
        {QStringLiteral("SEQMOV"), 50},
        {QStringLiteral("Dat.Mov."), 60},
        {QStringLiteral("Ent/Sai"), 55},
        {QStringLiteral("Quantidade"), 80},
        {QStringLiteral("Estoque Atual"), 100},
        {QStringLiteral("Tipo Mov."), 80},
        {QStringLiteral("Valor Mov."), 100, {}, 2},
        {QStringLiteral("Preço Médio"), 150, {}, 4},
        {QStringLiteral("Grupo Estoque"), 200},
        {QStringLiteral("Localização"), 100},
    };
}

void MovementQueryPage::prepare() {
    // The criterion and the text keep what they held.
    loadAllMovements(m_data.ADOQuery_PES_PRO);
    DBGrid2->setColumns(movementColumns());
}

void MovementQueryPage::Image10Click() {
    runGuarded(this, [this] {
        searchMovements(m_data.ADOQuery_PES_PRO, ComboBox1->currentText(), Edit1->text());
        DBGrid2->setColumns(movementColumns());
    });
}

void MovementQueryPage::DBGrid2DblClick() {
    runGuarded(this, [this] {
        Query& result = m_data.ADOQuery_PES_PRO;
        const bool hasRow = result.isOpen() && !result.isEmpty();
        const QString code = hasRow ? result.field(0).text() : QString();
        const QString sequence = hasRow ? result.field(2).text() : QString();
        openPage(host(), PageId::Movement);
        // A walk, not a search: when nothing matches the last movement stays current.
        Table& movements = m_data.ADOTable_EST250;
        const QString codeField = QStringLiteral("CODPRO");
        const QString sequenceField = QStringLiteral("SEQMOV");
        for (movements.first(); !movements.eof(); movements.next()) {
            if (movements.fieldByName(codeField).text() == code &&
                movements.fieldByName(sequenceField).text() == sequence)
                break;
        }
    });
}

void MovementQueryPage::Image29Click() {
    runGuarded(this, [this] {
        const WaitCursor wait;
        openReportFile(writeMovementQueryReport(m_data.ADOQuery_PES_PRO, reportDirectory()));
    });
}

void MovementQueryPage::Image27Click() {
    runGuarded(this, [this] {
        const WaitCursor wait;
        openReportFile(writeMovementQueryExport(m_data.ADOQuery_PES_PRO, reportDirectory()));
    });
}

void MovementQueryPage::Image_PlanilhaClick() {
    runGuarded(this, [this] {
        const WaitCursor wait;
        openReportFile(writeMovementQueryWorkbook(m_data.ADOQuery_PES_PRO, reportDirectory()));
    });
}

void MovementQueryPage::Image_GraficoClick() {
    runGuarded(this, [this] {
        Query& result = m_data.ADOQuery_PES_PRO;
        // Nothing to draw without a movement row.
        if (!result.isOpen() || result.isEmpty() || result.fieldCount() < 2)
            return;
        auto* chart = new ProductChartDialog(m_data.db(), result.field(0).text(),
                                             result.field(1).text(), this);
        chart->setAttribute(Qt::WA_DeleteOnClose);
        chart->show();
    });
}

} // namespace orvela
