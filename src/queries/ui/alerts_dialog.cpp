#include "queries/ui/alerts_dialog.h"

#include "data/common/error_box.h"
#include "data/common/image_button.h"
#include "data/core/query.h"
#include "data/ui/data_source.h"
#include "data/ui/db_grid.h"
#include "queries/core/stock_alerts.h"
#include "widgets/ui/page_builders.h"
#include "widgets/ui/report_opener.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace orvela {

AlertsDialog::AlertsDialog(Database& db, QWidget* parent)
    : QDialog(parent)
    , m_list(new Query(db, this))
    , m_source(new DataSource(m_list, this)) {
    setObjectName(QStringLiteral("Form_Alertas"));
    setWindowTitle(QStringLiteral("Produtos abaixo do estoque mínimo"));
    resize(880, 480);
    m_list->setObjectName(QStringLiteral("PRO075"));

    DBGrid_Alertas = makeDBGrid("DBGrid_Alertas", m_source, this);
    DBGrid_Alertas->installEventFilter(this);
    Image_AlertasWeb =
        makeImageButton("Image_AlertasWeb", QStringLiteral("web"),
                        QStringLiteral("Converte a lista em Web"), this, QStringLiteral("HTML"));
    Image_AlertasExcel =
        makeImageButton("Image_AlertasExcel", QStringLiteral("excel"),
                        QStringLiteral("Converte a lista em excel"), this, QStringLiteral("CSV"));
    auto* close = new QDialogButtonBox(QDialogButtonBox::Close, this);
    close->setObjectName(QStringLiteral("Botoes_Alertas"));
    close->button(QDialogButtonBox::Close)->setText(QStringLiteral("Fechar"));

    auto* commands = new QHBoxLayout;
    commands->addWidget(makeLabel(
        QStringLiteral("Enter ou duplo clique abre o produto no cadastro de produtos."), this));
    commands->addStretch();
    commands->addWidget(Image_AlertasWeb);
    commands->addWidget(Image_AlertasExcel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(DBGrid_Alertas, 1);
    layout->addLayout(commands);
    layout->addWidget(close);

    connect(close, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(DBGrid_Alertas, &DBGrid::rowDoubleClicked, this, &AlertsDialog::DBGrid_AlertasDblClick);
    connect(Image_AlertasWeb, &ImageButton::clicked, this, &AlertsDialog::Image_AlertasWebClick);
    connect(Image_AlertasExcel, &ImageButton::clicked, this,
            &AlertsDialog::Image_AlertasExcelClick);

    runGuarded(this, [this] {
        loadStockAlerts(*m_list);
        DBGrid_Alertas->setColumns(alertColumns());
    });
    DBGrid_Alertas->setFocus();
}

AlertsDialog::~AlertsDialog() {
    // The grid goes before the rows it shows.
    delete DBGrid_Alertas;
}

QList<GridColumn> AlertsDialog::alertColumns() {
    return {
        {QStringLiteral("Código"), 80},
        {QStringLiteral("Produto"), 200},
        {QStringLiteral("Grupo"), 100},
        {QStringLiteral("Saldo Atual"), 80},
        {QStringLiteral("Estoque Mínimo"), 105},
        {QStringLiteral("Estoque Máximo"), 105},
        {QStringLiteral("Sugestão de Compra"), 125},
    };
}

void AlertsDialog::DBGrid_AlertasDblClick() {
    if (!m_list->isOpen() || m_list->isEmpty())
        return;
    const QString code = m_list->field(0).text();
    accept();
    emit productChosen(code);
}

void AlertsDialog::Image_AlertasWebClick() {
    runGuarded(this, [this] { openReportFile(writeStockAlertReport(*m_list, reportDirectory())); });
}

void AlertsDialog::Image_AlertasExcelClick() {
    runGuarded(this, [this] { openReportFile(writeStockAlertExport(*m_list, reportDirectory())); });
}

bool AlertsDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == DBGrid_Alertas && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            DBGrid_AlertasDblClick();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace orvela
