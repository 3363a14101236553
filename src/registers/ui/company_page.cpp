#include "registers/ui/company_page.h"

#include "data/common/error_box.h"
#include "data/common/image_button.h"
#include "data/core/app_data.h"
#include "data/ui/data_sources.h"
#include "data/ui/db_combo_box.h"
#include "data/ui/db_edit.h"
#include "data/ui/db_navigator.h"
#include "registers/core/company_rules.h"
#include "registers/core/fiscal_data.h"
#include "widgets/ui/page_builders.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScopedValueRollback>
#include <QVBoxLayout>

#include <algorithm>

namespace orvela {

namespace {

const QStringList kProfiles = {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};
const QStringList kActivities = {QStringLiteral("0 – Industrial ou equiparado a industrial"),
                                 QStringLiteral("1 – Outros")};

} // namespace

CompanyPage::CompanyPage(AppData& data, DataSources& sources, QWidget* parent)
    : Page(PageId::Company, QStringLiteral("T2_Empresa"), QStringLiteral("Cadastro de Empresa"),
           parent)
    , m_data(data) {
    QWidget* b = body();
    DataSource* company = sources.DataSource_Emp001;

    DBEdit_EMP001_CNPJCPF = makeDBEdit("DBEdit_EMP001_CNPJCPF", company, "CNPCPF", b);
    DBEdit_EMP001_NOMEMP = makeDBEdit("DBEdit_EMP001_NOMEMP", company, "NOMEMP", b);
    DBEdit3 = makeDBEdit("DBEdit3", company, "ENDEMP", b);
    DBEdit9 = makeDBEdit("DBEdit9", company, "NUMEND", b);
    DBEdit4 = makeDBEdit("DBEdit4", company, "BAIEND", b);
    DBEdit_EMP001_CIDEND = makeDBEdit("DBEdit_EMP001_CIDEND", company, "CIDEND", b);
    DBComboBox1 = new DBComboBox(b);
    DBComboBox1->setObjectName(QStringLiteral("DBComboBox1"));
    // Items first: the binding then shows the field's text, not the first item.
    DBComboBox1->addItems(stateCodes());
    DBComboBox1->setCharCaseUpper(true);
    DBComboBox1->setDataSource(company);
    DBComboBox1->setDataField(QStringLiteral("SIGUFS"));
    DBEdit5 = makeDBEdit("DBEdit5", company, "CEPLOC", b);
    DBEdit_EMP001_FOMEMP = makeDBEdit("DBEdit_EMP001_FOMEMP", company, "FONEMP", b);
    DBEdit6 = makeDBEdit("DBEdit6", company, "EMAEMP", b);
    DBEdit11 = makeDBEdit("DBEdit11", company, "USUSIS", b);
    DBEdit12 = makeDBEdit("DBEdit12", company, "SENUSU", b);
    // Shown as dots, stored as typed.
    DBEdit12->setEchoMode(QLineEdit::Password);

    Edit_ConfirmaSenha = makeLineEdit("Edit_ConfirmaSenha", b);
    Edit_ConfirmaSenha->setEchoMode(QLineEdit::Password);

    Edit_INSEST = makeLineEdit("Edit_INSEST", b);
    Edit_INSEST->setMaxLength(20); // room for the separators people type
    Edit_CODMUN = makeLineEdit("Edit_CODMUN", b);
    Edit_CODMUN->setMaxLength(9);
    ComboBox_PERFIS = makeChoiceBox("ComboBox_PERFIS", kProfiles, b);
    ComboBox_PERFIS->setEditable(false);
    ComboBox_ATIVID = makeChoiceBox("ComboBox_ATIVID", kActivities, b);
    ComboBox_ATIVID->setEditable(false);

    DBNavigator1 = new DBNavigator(b);
    DBNavigator1->setObjectName(QStringLiteral("DBNavigator1"));
    DBNavigator1->setDataSource(company);
    // A mistyped password would lock the owner out at the next start.
    DBNavigator1->setPostCheck([this] {
        if (DBEdit12->text() == m_storedPassword || Edit_ConfirmaSenha->text() == DBEdit12->text())
            return true;
        showMessage(this, QStringLiteral("A senha e a confirmação da senha não conferem: digite "
                                         "a mesma senha nas duas caixas."));
        Edit_ConfirmaSenha->setFocus(Qt::OtherFocusReason);
        Edit_ConfirmaSenha->selectAll();
        return false;
    });
    connect(company, &DataSource::stateChanged, this, [this, company](DataSet::State state) {
        Edit_ConfirmaSenha->clear();
        DataSet* record = company->dataSet();
        if (state == DataSet::State::Edit && record)
            m_storedPassword = record->fieldByName(QStringLiteral("SENUSU")).text();
        else if (state == DataSet::State::Insert)
            m_storedPassword.clear();
    });
    DBNavigator1->setVisibleButtons({DBNavigator::Button::Edit, DBNavigator::Button::Post,
                                     DBNavigator::Button::Cancel, DBNavigator::Button::Refresh});

    Image5 = makeReturnButton("Image5", this);
    Panel13 = wrapInPanel("Panel13", Image5, this);
    addHeaderButton(Panel13);

    auto* form = new QGridLayout;
    form->setHorizontalSpacing(12);
    form->setVerticalSpacing(8);
    for (int column = 0; column < 4; ++column)
        form->setColumnStretch(column, 1);
    form->addWidget(makeStepLabel(QStringLiteral("1o Passo - Dados Gerais da Empresa"), b), 0, 0, 1,
                    4);
    addLabelled(form, 1, 0, makeLabel(QStringLiteral("CNPJ"), b), DBEdit_EMP001_CNPJCPF);
    addLabelled(form, 1, 1, makeLabel(QStringLiteral("Nome"), b), DBEdit_EMP001_NOMEMP, 3);
    addLabelled(form, 3, 0, makeLabel(QStringLiteral("Enderaço"), b), DBEdit3, 3);
    addLabelled(form, 3, 3, makeLabel(QStringLiteral("NR"), b), DBEdit9);
    addLabelled(form, 5, 0, makeLabel(QStringLiteral("Bairro"), b), DBEdit4);
    addLabelled(form, 5, 1, makeLabel(QStringLiteral("Cidade"), b), DBEdit_EMP001_CIDEND);
    addLabelled(form, 5, 2, makeLabel(QStringLiteral("UF"), b), DBComboBox1);
    addLabelled(form, 5, 3, makeLabel(QStringLiteral("CEP"), b), DBEdit5);
    addLabelled(form, 7, 0, makeLabel(QStringLiteral("Fone"), b), DBEdit_EMP001_FOMEMP);
    addLabelled(form, 7, 1, makeLabel(QStringLiteral("E-Mail"), b), DBEdit6, 3);
    form->setRowMinimumHeight(9, 12);
    form->addWidget(
        makeStepLabel(QStringLiteral("2o Passo - Dados de  Segurança e Acesso ao Sistema"), b), 10,
        0, 1, 4);
    addLabelled(form, 11, 0, makeLabel(QStringLiteral("Usuário do Sistema"), b), DBEdit11);
    addLabelled(form, 11, 1, makeLabel(QStringLiteral("Senha de Acesso"), b), DBEdit12);
    addLabelled(form, 11, 2, makeLabel(QStringLiteral("Confirme a Senha"), b), Edit_ConfirmaSenha);
    form->setRowMinimumHeight(13, 12);
    form->addWidget(makeStepLabel(QStringLiteral("3o Passo - Dados Fiscais (Bloco H para o "
                                                 "contador)"),
                                  b),
                    14, 0, 1, 4);
    addLabelled(form, 15, 0, makeLabel(QStringLiteral("Inscrição Estadual"), b), Edit_INSEST);
    addLabelled(form, 15, 1, makeLabel(QStringLiteral("Código IBGE do Município"), b), Edit_CODMUN);
    addLabelled(form, 15, 2, makeLabel(QStringLiteral("Perfil da EFD"), b), ComboBox_PERFIS);
    addLabelled(form, 15, 3, makeLabel(QStringLiteral("Atividade"), b), ComboBox_ATIVID);

    QVBoxLayout* layout = makeBodyLayout(b);
    layout->addLayout(form);
    layout->addStretch();
    layout->addWidget(DBNavigator1, 0, Qt::AlignLeft);

    setTabChain({DBEdit_EMP001_CNPJCPF, DBEdit_EMP001_NOMEMP, DBEdit3, DBEdit9, DBEdit4,
                 DBEdit_EMP001_CIDEND, DBComboBox1, DBEdit5, DBEdit_EMP001_FOMEMP, DBEdit6,
                 DBEdit11, DBEdit12, Edit_ConfirmaSenha, Edit_INSEST, Edit_CODMUN, ComboBox_PERFIS,
                 ComboBox_ATIVID, DBNavigator1});

    connectReturnToMenu(Image5);

    Table& record = m_data.ADOTable_Emp001;
    const auto follow = [this] {
        if (!m_data.ADOTable_Emp001.isEditing())
            showFiscalData();
    };
    connect(&record, &DataSet::recordChanged, this, follow);
    connect(&record, &DataSet::rowsReset, this, follow);
    connect(&record, &DataSet::stateChanged, this, [this](DataSet::State state) {
        if ((state == DataSet::State::Insert && !m_startingEdit) || state == DataSet::State::Browse)
            showFiscalData();
    });
    connect(Edit_INSEST, &QLineEdit::textEdited, this, &CompanyPage::fiscalDataEdited);
    connect(Edit_CODMUN, &QLineEdit::textEdited, this, &CompanyPage::fiscalDataEdited);
    connect(ComboBox_PERFIS, &QComboBox::activated, this, &CompanyPage::fiscalDataEdited);
    connect(ComboBox_ATIVID, &QComboBox::activated, this, &CompanyPage::fiscalDataEdited);
    // After the company's row: the data goes with it or not at all, and an
    // error stops the post.
    record.addPostHook(this, [this] { storeFiscalData(); });
}

void CompanyPage::showFiscalData() {
    Table& record = m_data.ADOTable_Emp001;
    CompanyFiscalData data;
    m_fiscalOwner.clear();
    if (record.isOpen() && record.state() != DataSet::State::Insert && !record.isEmpty()) {
        m_fiscalOwner = record.fieldByName(QStringLiteral("CNPCPF")).text();
        data = readCompanyFiscalData(m_data.db(), m_fiscalOwner);
    }
    Edit_INSEST->setText(data.stateRegistration);
    Edit_CODMUN->setText(data.municipalityCode);
    ComboBox_PERFIS->setCurrentIndex(std::max(0, int(kProfiles.indexOf(data.profile))));
    ComboBox_ATIVID->setCurrentIndex(data.activity == QStringLiteral("0") ? 0 : 1);
    m_fiscalEdited = false;
}

void CompanyPage::fiscalDataEdited() {
    runGuarded(this, [this] {
        Table& record = m_data.ADOTable_Emp001;
        if (!record.isOpen())
            return;
        m_fiscalEdited = true;
        if (record.isEditing())
            return;
        const QScopedValueRollback starting(m_startingEdit, true);
        record.edit();
    });
}

void CompanyPage::storeFiscalData() {
    Table& record = m_data.ADOTable_Emp001;
    const QString cnpjCpf = record.fieldByName(QStringLiteral("CNPCPF")).text();
    // A changed CNPJ/CPF takes the data along even when the boxes were not touched.
    const bool keyChanged = !m_fiscalOwner.isEmpty() && m_fiscalOwner != cnpjCpf;
    if (!m_fiscalEdited && !keyChanged)
        return;
    // The state is the company record's own: one box for it on the page.
    writeCompanyFiscalData(m_data.db(), cnpjCpf,
                           {Edit_INSEST->text(), Edit_CODMUN->text(),
                            record.fieldByName(QStringLiteral("SIGUFS")).text(),
                            ComboBox_PERFIS->currentText(),
                            ComboBox_ATIVID->currentText().left(1)});
    if (keyChanged)
        forgetCompanyFiscalData(m_data.db(), m_fiscalOwner);
}

} // namespace orvela
