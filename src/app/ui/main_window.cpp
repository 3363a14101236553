#include "app/ui/main_window.h"

#include "app/ui/login_dialog.h"
#include "app/ui/navigation.h"
#include "app/ui/start_database.h"
#include "data/common/app_title.h"
#include "data/common/error_box.h"
#include "data/core/app_data.h"
#include "data/core/schema.h"
#include "data/ui/data_sources.h"
#include "inventory/ui/count_page.h"
#include "inventory/ui/inventory_page.h"
#include "inventory/ui/product_selection_page.h"
#include "invoices/ui/invoice_page.h"
#include "movements/ui/movement_page.h"
#include "movements/ui/recalc_page.h"
#include "queries/ui/inventory_search_page.h"
#include "queries/ui/movement_query_page.h"
#include "queries/ui/product_search_page.h"
#include "registers/core/login.h"
#include "registers/ui/company_page.h"
#include "registers/ui/groups_page.h"
#include "registers/ui/product_page.h"
#include "reports/ui/reports_page.h"
#include "widgets/ui/page_builders.h"

#include <QCloseEvent>
#include <QDir>
#include <QGuiApplication>
#include <QIcon>
#include <QLineEdit>
#include <QScreen>
#include <QSettings>
#include <QShowEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace orvela {

namespace {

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
orvela--ImageButton:focus, orvela--PanelButton:focus { border: 1px dotted #1f4e79; }
)";

} // namespace

TFORVELA::TFORVELA(QWidget* parent)
    : TFORVELA(std::make_unique<AppData>(openStartDatabase(Regional::system())), parent) {}

TFORVELA::TFORVELA(std::unique_ptr<AppData> data, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint)
    , m_data(std::move(data)) {
    initWidgetResources();
    setObjectName(QStringLiteral("FORVELA"));
    setWindowTitle(kApplicationTitle);
    setWindowIcon(QIcon(QStringLiteral(":/icons/orvela.svg")));
    // The pages are laid out for this size; larger, their grids take the room.
    setMinimumSize(kDefaultWidth, kDefaultHeight);
    resize(kDefaultWidth, kDefaultHeight);
    setStyleSheet(QLatin1String(kStyle));

    AppData& d = *m_data;
    m_sources = new DataSources(d, this);
    DataSources& s = *m_sources;

    PageControl1 = new QStackedWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(PageControl1);

    m_pages = {new MenuPage(d, s),
               new CompanyPage(d, s),
               new GroupsPage(d, s),
               new ProductPage(d, s),
               new MovementPage(d, s),
               new ProductSearchPage(d, s),
               new MovementQueryPage(d, s),
               new InventoryPage(d, s),
               new InventorySearchPage(d, s),
               new ProductSelectionPage(d, s),
               new CountPage(d, s),
               new RecalcPage(d, s),
               new ReportsPage(d, s),
               new InvoicePage(d, s)};
    for (Page* p : m_pages) {
        Q_ASSERT(p->objectName() == pageObjectName(p->id()));
        p->setHost(this);
        PageControl1->addWidget(p);
    }

    // Created hidden at start, shown once by the login check.
    m_login = std::make_unique<TForm_Senha>();

    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

TFORVELA::~TFORVELA() {
    // Controls first, while the data objects they are bound to still exist;
    // then the data sources, the data objects and the connection.
    delete PageControl1;
    delete m_sources;
    m_login.reset();
    m_data.reset();
}

QList<Page*> TFORVELA::pages() const {
    return QList<Page*>(m_pages.begin(), m_pages.end());
}

Page& TFORVELA::page(PageId id) {
    return *m_pages[std::size_t(int(id) - 1)];
}

void TFORVELA::Limpatelas() {
    for (Page* p : m_pages)
        p->hide();
}

void TFORVELA::showPage(PageId id) {
    Limpatelas();
    Page& shown = page(id);
    PageControl1->setCurrentWidget(&shown);
    // The stack skips showing a page that already is its current one.
    shown.show();
}

void TFORVELA::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Restoring from the taskbar is not showing the window anew.
    if (!event->spontaneous())
        FormShow();
}

void TFORVELA::closeEvent(QCloseEvent* event) {
    // Typed work on the page shown is not thrown away without a question.
    for (Page* shown : pages()) {
        if (shown->isVisible() && !shown->confirmLeave()) {
            event->ignore();
            return;
        }
    }
    if (!m_sizeFile.isEmpty()) {
        QSettings settings(m_sizeFile, QSettings::IniFormat);
        // The size to come back to when it is no longer maximised.
        settings.setValue(QStringLiteral("Janela/Tamanho"),
                          isMaximized() ? normalGeometry().size() : size());
        settings.setValue(QStringLiteral("Janela/Maximizada"), isMaximized());
        settings.sync();
        if (settings.status() != QSettings::NoError)
            logError(QStringLiteral("O tamanho da janela não pôde ser guardado em %1.")
                         .arg(QDir::toNativeSeparators(m_sizeFile)));
    }
    QWidget::closeEvent(event);
}

void TFORVELA::rememberSizeIn(const QString& settingsFile) {
    m_sizeFile = settingsFile;
    const QSettings settings(settingsFile, QSettings::IniFormat);
    QSize wanted = settings.value(QStringLiteral("Janela/Tamanho")).toSize();
    if (wanted.isValid()) {
        // A size kept on a larger screen still fits this one.
        if (QScreen* shownOn = screen())
            wanted = wanted.boundedTo(shownOn->availableGeometry().size());
        resize(wanted.expandedTo(minimumSize()));
        if (QScreen* shownOn = screen())
            move(shownOn->availableGeometry().center() - rect().center());
    }
    if (settings.value(QStringLiteral("Janela/Maximizada")).toBool())
        setWindowState(windowState() | Qt::WindowMaximized);
}

void TFORVELA::FormShow() {
    PageControl1->setCurrentWidget(&page(PageId::Menu));
    Limpatelas();
    page(PageId::Menu).show();
    checkLogin();
}

void TFORVELA::checkLogin() {
    QString user;
    QString password;
    bool required = false;
    runGuarded(this, [&] {
        // The current record of the company table: its first one at start.
        Table& company = m_data->ADOTable_Emp001;
        const bool hasRecord = company.isOpen() && !company.isEmpty();
        user = hasRecord ? company.fieldByName(QStringLiteral("USUSIS")).text() : QString();
        required = loginRequired(user);
        if (required)
            password = company.fieldByName(QStringLiteral("SENUSU")).text();
    });
    if (!required)
        return;
    // A typo is tried again; closing the dialog gives up at once.
    for (int attempt = 1; attempt <= kLoginAttempts; ++attempt) {
        m_login->MaskEdit1->clear();
        const int answer = m_login->exec();
        const QStringList failures =
            loginFailures(user, password, m_login->Edit1->text(), m_login->MaskEdit1->text());
        if (failures.isEmpty())
            return;
        for (const QString& failure : failures) {
            logError(failure);
            showMessage(this, failure);
        }
        if (answer != QDialog::Accepted)
            break;
    }
    // Ends the program once this handler has returned, not from inside it.
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

void TFORVELA::Image5Click() {
    runGuarded(this, [this] {
        showPage(PageId::Menu);
        m_origemPesquisa = SearchMode::None;
        // Closing drops what was typed and not posted on these tables.
        m_data->ADOTable_PRO075.close();
        m_data->ADOTable_EST250.close();
        m_data->ADOTable_EST265.close();
        m_data->ADOTable_EST262.close();
    });
}

} // namespace orvela
