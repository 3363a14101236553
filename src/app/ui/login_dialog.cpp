#include "app/ui/login_dialog.h"

#include "data/common/app_title.h"
#include "data/common/image_button.h"
#include "widgets/ui/page_builders.h"

#include <QApplication>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QVBoxLayout>

namespace orvela {

TForm_Senha::TForm_Senha(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(QStringLiteral("Form_Senha"));
    setWindowTitle(QStringLiteral("Senha de Usuário"));
    setFixedSize(454, 246);
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setStyleSheet(QStringLiteral("QLabel#Label_Banner { color: #1f4e79; font-size: 13pt;"
                                 " font-weight: bold; }"
                                 "QLabel[role=\"step\"] { color: #1f4e79; }"));

    auto* banner = makeLabel(kApplicationTitle, this, "Label_Banner");
    banner->setProperty("role", QStringLiteral("loginBanner"));
    auto* step = makeStepLabel(QStringLiteral("Passo 1 - Digite o usuário e senha"), this);

    Memo1 = makeNote(
        "Memo1",
        {QStringLiteral("A senha de usuário é a "), QStringLiteral("segurança que o sistema "),
         QStringLiteral("possui contra pessoas que "), QStringLiteral("não possuem permissão "),
         QStringLiteral("para acessar os controles "), QStringLiteral("de Visitantes de sua "),
         QStringLiteral("empresa."), QString(), QStringLiteral("Digite o nome do usuário e "),
         QStringLiteral("a senha que você "), QStringLiteral("cadastrou anteriormente no "),
         QStringLiteral("momento de cadastrar os "), QStringLiteral("dados de sua empresa.")},
        this, false);
    Memo1->setFixedWidth(200);

    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    MaskEdit1 = new QLineEdit(this);
    MaskEdit1->setObjectName(QStringLiteral("MaskEdit1"));
    MaskEdit1->setEchoMode(QLineEdit::Password);
    MaskEdit1->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
    MaskEdit1->installEventFilter(this);

    Panel2 = makePanelButton("Panel2", "Label3", QStringLiteral("Confirmar"), this);
    Label3 = Panel2->label();
    connect(Panel2, &PanelButton::clicked, this, &TForm_Senha::Panel2Click);
    // Enter in the name box goes on to the password; in the password box it confirms.
    connect(Edit1, &QLineEdit::returnPressed, MaskEdit1,
            [this] { MaskEdit1->setFocus(Qt::TabFocusReason); });
    connect(MaskEdit1, &QLineEdit::returnPressed, this, &TForm_Senha::Panel2Click);

    auto* boxes = new QVBoxLayout;
    boxes->setSpacing(2);
    boxes->addWidget(step);
    boxes->addSpacing(8);
    auto* userLabel = makeLabel(QStringLiteral("Usuário"), this);
    userLabel->setBuddy(Edit1);
    boxes->addWidget(userLabel);
    boxes->addWidget(Edit1);
    boxes->addSpacing(6);
    auto* passwordLabel = makeLabel(QStringLiteral("Senha"), this);
    passwordLabel->setBuddy(MaskEdit1);
    boxes->addWidget(passwordLabel);
    boxes->addWidget(MaskEdit1);
    boxes->addStretch();
    boxes->addWidget(Panel2);

    auto* columns = new QHBoxLayout;
    columns->setSpacing(14);
    columns->addWidget(Memo1);
    columns->addLayout(boxes, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 10, 16, 14);
    layout->setSpacing(8);
    layout->addWidget(banner);
    layout->addLayout(columns, 1);

    setTabOrder(Memo1, Edit1);
    setTabOrder(Edit1, MaskEdit1);

    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TForm_Senha::Panel2Click() {
    accept();
}

void TForm_Senha::MaskEdit1Exit() {
    if (isVisible())
        accept();
}

void TForm_Senha::done(int result) {
    // Hiding the dialog takes the focus out of the password box, which
    // would close it a second time.
    if (m_closing)
        return;
    m_closing = true;
    QDialog::done(result);
    m_closing = false;
}

void TForm_Senha::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    Edit1->setFocus(Qt::OtherFocusReason);
}

bool TForm_Senha::eventFilter(QObject* watched, QEvent* event) {
    // Leaving the password box for another control of the dialog (Tab, a
    // click into the user box) confirms. The window losing activation (the
    // user switching to another program) or a context menu does not: the
    // focus then goes nowhere or outside the dialog. The new focus widget
    // is already set when the box hears of its loss.
    if (watched == MaskEdit1 && event->type() == QEvent::FocusOut) {
        const QWidget* now = QApplication::focusWidget();
        if (now && now != MaskEdit1 && now->window() == this)
            MaskEdit1Exit();
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace orvela
