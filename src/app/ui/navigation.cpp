#include "app/ui/navigation.h"

#include "app/ui/data_folder.h"
#include "backup/ui/backup_notice.h"
#include "data/common/error_box.h"
#include "data/common/image_button.h"
#include "data/core/app_data.h"
#include "queries/core/stock_alerts.h"
#include "queries/ui/alerts_dialog.h"
#include "widgets/ui/page_builders.h"
#include "widgets/ui/report_opener.h"
#include "widgets/ui/routing.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace orvela {

namespace {

/// Turns a left press followed by a release inside a menu card into a call,
/// as for the image it holds.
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

MenuPage::MenuPage(AppData& data, DataSources&, QWidget* parent)
    : Page(PageId::Menu, QStringLiteral("T1_Menu_Principal"), QStringLiteral("Estoque de Produtos"),
           parent)
    , m_data(data) {
    QWidget* b = body();

    struct Entry {
        QFrame*& panel;
        ImageButton*& image;
        const char* panelName;
        const char* imageName;
        const char* icon;
        QString hint;
        void (MenuPage::*handler)();
    };
    const Entry entries[] = {
        {Painel_Empresa, I_Emp, "Painel_Empresa", "I_Emp", "empresa",
         QStringLiteral("Cadastro de Empresa"), &MenuPage::I_EmpClick},
        {Painel_GRupos, I_Grupos, "Painel_GRupos", "I_Grupos", "grupos",
         QStringLiteral("Grupos de Estoque"), &MenuPage::I_GruposClick},
        {Painel_Produtos, I_Produtos, "Painel_Produtos", "I_Produtos", "produtos",
         QStringLiteral("Cadastro de Produtos"), &MenuPage::I_ProdutosClick},
        {Painel_EStoques, I_Mov, "Painel_EStoques", "I_Mov", "movimentacao",
         QStringLiteral("Movimentação de Estoque"), &MenuPage::I_MovClick},
        {Painel_Contagem, I_Cont, "Painel_Contagem", "I_Cont", "contagem",
         QStringLiteral("Contagem"), &MenuPage::I_ContClick},
        {Painel_Consulta, I_Cons, "Painel_Consulta", "I_Cons", "consulta_movimento",
         QStringLiteral("Consulta Movimento de Estoque"), &MenuPage::I_ConsClick},
        {Panel_Inventario, I_Inv, "Panel_Inventario", "I_Inv", "inventario",
         QStringLiteral("Inventário"), &MenuPage::I_InvClick},
        {Panel23, Image20, "Panel23", "Image20", "consulta_estoque",
         QStringLiteral("Consulta Estoque"), &MenuPage::Image20Click},
        {Panel28, Image24, "Panel28", "Image24", "recalcular",
         QStringLiteral("Recalcular Estoque de Produto"), &MenuPage::Image24Click},
        {Panel_Rel, Image33, "Panel_Rel", "Image33", "relatorios",
         QStringLiteral("Relatórios Gerenciais"), &MenuPage::Panel_RelClick},
        {Panel_Notas, I_Notas, "Panel_Notas", "I_Notas", "importar",
         QStringLiteral("Notas de Entrada"), &MenuPage::I_NotasClick},
        {Panel_Ajuda, Image4, "Panel_Ajuda", "Image4", "ajuda", QStringLiteral("Ajuda do Sistema"),
         &MenuPage::Image4Click},
    };

    auto* buttons = new QGridLayout;
    buttons->setSpacing(14);
    constexpr int columns = kColumns;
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

        // The whole card answers, not only its picture.
        const auto handler = entry.handler;
        connect(entry.image, &ImageButton::clicked, this, handler);
        new PanelClick(entry.panel, [this, handler] { (this->*handler)(); });
        entry.image->installEventFilter(this);
        m_cards.append(entry.image);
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

    // Where the data lives, so that a start in another folder is seen at once.
    const QString folder = QDir::toNativeSeparators(QDir::currentPath());
    Label_PastaDados =
        makeLabel(QStringLiteral("Pasta de dados: %1 · versão %2").arg(folder, programVersion()), b,
                  "Label_PastaDados");
    Label_PastaDados->setToolTip(folder);
    Label_PastaDados->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A long path must not widen the fixed window: it is cut, the tip is whole.
    Label_PastaDados->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    Label_PastaDados->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(Label_PastaDados);
    layout->addWidget(listbox_Excel);

    // Stock alerts in the footer: counted at start, after every post that
    // can change a balance or a minimum, and whenever the menu comes back.
    Label_Alertas = makeLabel(QString(), b, "Label_Alertas");
    Label_Alertas->setTextFormat(Qt::RichText);
    Label_Alertas->setCursor(Qt::PointingHandCursor);
    // Reached with Tab like the cards; Enter opens it.
    Label_Alertas->setTextInteractionFlags(Qt::LinksAccessibleByMouse |
                                           Qt::LinksAccessibleByKeyboard);
    Label_Alertas->setFocusPolicy(Qt::StrongFocus);
    Label_Alertas->installEventFilter(this);
    Label_Alertas->hide();
    layout->addWidget(Label_Alertas, 0, Qt::AlignLeft);
    connect(Label_Alertas, &QLabel::linkActivated, this, &MenuPage::Label_AlertasClick);
    m_data.ADOTable_PRO075.addPostHook(this, [this] { scheduleAlertCount(); });
    m_data.ADOTable_EST250.addPostHook(this, [this] { scheduleAlertCount(); });
    scheduleAlertCount();
}

void MenuPage::showEvent(QShowEvent* event) {
    Page::showEvent(event);
    // Recalculations and inventory postings change balances with statements
    // of their own: the menu counts again when it comes back.
    scheduleAlertCount();
}

bool MenuPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Label_Alertas && event->type() == QEvent::KeyPress) {
        // Enter opens the list as soon as the link has the focus.
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
            Label_AlertasClick();
            return true;
        }
        if (key == Qt::Key_Up && !m_cards.isEmpty()) {
            m_cards.last()->setFocus(Qt::TabFocusReason);
            return true;
        }
    }
    // Compared as objects: the watched one need not be a card at all.
    const auto card = std::find(m_cards.cbegin(), m_cards.cend(), watched);
    const qsizetype at = card == m_cards.cend() ? -1 : card - m_cards.cbegin();
    if (at >= 0 && event->type() == QEvent::KeyPress) {
        qsizetype to = -1;
        switch (static_cast<QKeyEvent*>(event)->key()) {
        case Qt::Key_Left:
            to = at - 1;
            break;
        case Qt::Key_Right:
            to = at + 1;
            break;
        case Qt::Key_Up:
            to = at - kColumns;
            break;
        case Qt::Key_Down:
            to = at + kColumns;
            // From the last row down to the alerts, when there are any.
            if (to >= m_cards.size() && at / kColumns == (m_cards.size() - 1) / kColumns) {
                if (Label_Alertas->isVisible())
                    Label_Alertas->setFocus(Qt::TabFocusReason);
                return true;
            }
            // Below a card with none under it: the last card.
            to = std::min(to, m_cards.size() - 1);
            break;
        default:
            return Page::eventFilter(watched, event);
        }
        if (to >= 0 && to < m_cards.size())
            m_cards[to]->setFocus(Qt::TabFocusReason);
        return true;
    }
    return Page::eventFilter(watched, event);
}

void MenuPage::scheduleAlertCount() {
    if (m_alertCountPending)
        return;
    m_alertCountPending = true;
    QTimer::singleShot(0, this, [this] {
        m_alertCountPending = false;
        // A post inside a larger unit of work counts once it is in the file.
        m_data.db().whenCommitted(
            this, [this] { countAlerts(); }, [this] { countAlerts(); });
    });
}

void MenuPage::countAlerts() {
    qsizetype count = 0;
    try {
        count = countStockAlerts(m_data.db());
    } catch (const std::exception& e) {
        // A busy or damaged file shows up at the next real operation; the
        // footer only goes quiet.
        qWarning("Alertas de estoque: %s", e.what());
        Label_Alertas->hide();
        return;
    }
    const QString text = stockAlertText(count);
    Label_Alertas->setText(
        text.isEmpty() ? text : QStringLiteral("<a href=\"#alertas\">%1</a>").arg(text));
    Label_Alertas->setVisible(!text.isEmpty());
}

void MenuPage::Label_AlertasClick() {
    auto* dialog = new AlertsDialog(m_data.db(), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &AlertsDialog::productChosen, this, &MenuPage::openAlertProduct);
    dialog->open();
}

void MenuPage::openAlertProduct(const QString& code) {
    runGuarded(this, [this, &code] {
        openPage(host(), PageId::Product);
        host().page(PageId::Product).receivePickedProduct(code);
    });
}

void MenuPage::open(PageId id) {
    runGuarded(this, [this, id] { openPage(host(), id); });
}

void MenuPage::I_EmpClick() {
    open(PageId::Company);
}

void MenuPage::I_GruposClick() {
    open(PageId::Groups);
}

void MenuPage::I_ProdutosClick() {
    open(PageId::Product);
}

void MenuPage::I_MovClick() {
    open(PageId::Movement);
}

void MenuPage::I_ContClick() {
    open(PageId::Count);
}

void MenuPage::I_ConsClick() {
    open(PageId::MovementQuery);
}

void MenuPage::I_InvClick() {
    open(PageId::Inventory);
}

void MenuPage::Image20Click() {
    runGuarded(this, [this] { openProductPicker(host(), SearchMode::ConsultaProduto); });
}

void MenuPage::Image24Click() {
    open(PageId::Recalculation);
}

void MenuPage::Panel_RelClick() {
    open(PageId::Reports);
}

void MenuPage::I_NotasClick() {
    open(PageId::Invoices);
}

void MenuPage::Image4Click() {
    // A manual the user put in the working directory comes first, then the
    // installed one; only without either is the bundled copy written there.
    runGuarded(this, [] {
        const bool ownCopy =
            QFileInfo::exists(QDir::current().absoluteFilePath(QLatin1String(kManualFileName)));
        const QString installed = installedManual(QCoreApplication::applicationDirPath());
        if (!ownCopy && !installed.isEmpty())
            openReportFile(installed);
        else
            openManual();
    });
}

} // namespace orvela
