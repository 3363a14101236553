#include "movements/ui/movement_page.h"

#include "data/ui/data_source.h"
#include "data/ui/db_combo_box.h"
#include "data/ui/db_edit.h"
#include "data/ui/db_grid.h"
#include "data/ui/db_navigator.h"
#include "data/ui/image_button.h"

#include <QCalendarWidget>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QVBoxLayout>

namespace orvela {

namespace {
DBComboBox* makeDBComboBox(const char* objectName, const QStringList& items, DataSource* source,
                           const char* field, QWidget* parent) {
    auto* box = new DBComboBox(parent);
    box->setObjectName(QLatin1String(objectName));
    // Items first: the binding then shows the field's text, not the first item.
    box->addItems(items);
    box->setDataSource(source);
    box->setDataField(QLatin1String(field));
    return box;
}
} // namespace

MovementPage::MovementPage(DataSource* movements, DataSource* previousMovement, QWidget* parent)
    : Page(QStringLiteral("TabSheet5"), QStringLiteral("T5_MovEstoques"),
           QStringLiteral("Movimentação de Estoque"), parent) {
    QWidget* b = body();

    DBEdit_CodPRO_MOV = makeDBEdit("DBEdit_CodPRO_MOV", movements, "CODPRO", b);
    DBNavigator2 = new DBNavigator(b);
    DBNavigator2->setObjectName(QStringLiteral("DBNavigator2"));
    DBNavigator2->setDataSource(movements);
    DBEdit_SEQMOV = makeDBEdit("DBEdit_SEQMOV", movements, "SEQMOV", b);
    DBEdit_DATMOV = makeDBEdit("DBEdit_DATMOV", movements, "DATMOV", b);
    MonthCalendar_TES310_datmov = new QCalendarWidget(b);
    MonthCalendar_TES310_datmov->setObjectName(QStringLiteral("MonthCalendar_TES310_datmov"));
    MonthCalendar_TES310_datmov->setVerticalHeaderFormat(QCalendarWidget::ISOWeekNumbers);
    MonthCalendar_TES310_datmov->setLocale(QLocale(QLocale::Portuguese, QLocale::Brazil));
    MonthCalendar_TES310_datmov->setFixedSize(300, 200);
    DBComboBox_EndSai =
        makeDBComboBox("DBComboBox_EndSai", {QStringLiteral("Entrada"), QStringLiteral("Saída")},
                       movements, "ENTSAI", b);
    DBComboBox_Mov =
        makeDBComboBox("DBComboBox_Mov", {QStringLiteral("Movimento"), QStringLiteral("Acerto")},
                       movements, "TIPMOV", b);
    DBEdit_QTDMOV = makeDBEdit("DBEdit_QTDMOV", movements, "QTDMOV", b);
    DBEdit_VLRMOV = makeDBEdit("DBEdit_VLRMOV", movements, "VLRMOV", b);
    DBEdit15 = makeDBEdit("DBEdit15", movements, "DOCORI", b);
    DBEdit16 = makeDBEdit("DBEdit16", movements, "SEQDOC", b);
    DBEdit_SALATU = makeDBEdit("DBEdit_SALATU", movements, "ESTATU", b);
    DBEdit_SALATU->setReadOnly(true);
    DBEdit_SALATU->setEnabled(false);
    DBEdit_PREMED = makeDBEdit("DBEdit_PREMED", movements, "PREMED", b);
    DBEdit_PREMED->setReadOnly(true);
    DBEdit_PREMED->setEnabled(false);

    Image26 = makeImageButton("Image26", QStringLiteral("pesquisar"), kHintProductSearch, b, {},
                              kInlineImageSize);
    Image_VoltarMov = makeReturnButton("Image_VoltarMov", this);
    addHeaderButton(Image_VoltarMov);

    DBGrid1 = new DBGrid(b);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setDataSource(previousMovement);
    DBGrid1->hide();

    auto* code = new QHBoxLayout;
    code->setSpacing(6);
    code->addWidget(DBEdit_CodPRO_MOV, 1);
    code->addWidget(Image26);
    auto* note = makeLabel(QStringLiteral("--> 0 para próxima movimentação"), b);
    note->setProperty("role", QStringLiteral("hint"));
    note->setWordWrap(true);
    auto* sequence = new QHBoxLayout;
    sequence->setSpacing(6);
    DBEdit_SEQMOV->setFixedWidth(64);
    sequence->addWidget(DBEdit_SEQMOV);
    sequence->addWidget(note, 1);

    auto* form = new QGridLayout;
    form->setHorizontalSpacing(12);
    form->setVerticalSpacing(8);
    form->setColumnStretch(0, 1);
    form->setColumnStretch(1, 1);
    form->addWidget(makeStepLabel(QStringLiteral("1o Passo - Dados Principais da Movimentação"), b),
                    0, 0, 1, 2);
    addLabelled(form, 1, 0, makeLabel(QStringLiteral("Codigo do Produto"), b), code,
                DBEdit_CodPRO_MOV);
    addLabelled(form, 1, 1, makeLabel(QStringLiteral("Sequencia de Movimentação"), b), sequence,
                DBEdit_SEQMOV);
    addLabelled(form, 3, 0, makeLabel(QStringLiteral("Data  da Movimentação"), b), DBEdit_DATMOV);
    addLabelled(form, 5, 0, makeLabel(QStringLiteral("Entrada / Saída"), b), DBComboBox_EndSai);
    addLabelled(form, 5, 1, makeLabel(QStringLiteral("Tipo de Movimentação"), b), DBComboBox_Mov);
    form->addWidget(makeStepLabel(QStringLiteral("2o Passo - Dados da Movimentação"), b), 7, 0, 1,
                    2);
    addLabelled(form, 8, 0, makeLabel(QStringLiteral("Quantidade"), b), DBEdit_QTDMOV);
    addLabelled(form, 8, 1, makeLabel(QStringLiteral("Valor da Movimentação"), b), DBEdit_VLRMOV);

    auto* top = new QHBoxLayout;
    top->setSpacing(20);
    top->addLayout(form, 1);
    top->addWidget(MonthCalendar_TES310_datmov, 0, Qt::AlignTop);

    auto* bottom = new QGridLayout;
    bottom->setHorizontalSpacing(12);
    bottom->setVerticalSpacing(8);
    for (int column = 0; column < 4; ++column)
        bottom->setColumnStretch(column, 1);
    bottom->addWidget(
        makeStepLabel(QStringLiteral("3o - Documento de Origem (NF ou Inventário)"), b), 0, 0, 1,
        2);
    bottom->addWidget(makeStepLabel(QStringLiteral("Dados Atualizados Automaticamente"), b), 0, 2,
                      1, 2);
    addLabelled(bottom, 1, 0, makeLabel(QStringLiteral("Documento"), b), DBEdit15);
    addLabelled(bottom, 1, 1, makeLabel(QStringLiteral("Item do Documento"), b), DBEdit16);
    addLabelled(bottom, 1, 2, makeLabel(QStringLiteral("Saldo Atual"), b), DBEdit_SALATU);
    addLabelled(bottom, 1, 3, makeLabel(QStringLiteral("Preço Médio"), b), DBEdit_PREMED);

    auto* layout = new QVBoxLayout(b);
    layout->setContentsMargins(18, 12, 18, 14);
    layout->setSpacing(8);
    layout->addLayout(top);
    layout->addSpacing(8);
    layout->addLayout(bottom);
    layout->addStretch();
    layout->addWidget(DBNavigator2, 0, Qt::AlignLeft);
    layout->addWidget(DBGrid1);

    setTabChain({DBEdit_CodPRO_MOV, DBNavigator2, DBEdit_SEQMOV, DBEdit_DATMOV,
                 MonthCalendar_TES310_datmov, DBComboBox_EndSai, DBComboBox_Mov, DBEdit_QTDMOV,
                 DBEdit_VLRMOV, DBEdit15, DBEdit16, DBEdit_SALATU, DBEdit_PREMED});
}

} // namespace orvela
