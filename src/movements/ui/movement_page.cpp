#include "movements/ui/movement_page.h"

#include "data/common/error_box.h"
#include "data/common/image_button.h"
#include "data/common/in_doubt_note.h"
#include "data/core/app_data.h"
#include "data/core/errors.h"
#include "data/core/value_text.h"
#include "data/ui/data_source.h"
#include "data/ui/data_sources.h"
#include "data/ui/db_combo_box.h"
#include "data/ui/db_edit.h"
#include "data/ui/db_grid.h"
#include "data/ui/db_navigator.h"
#include "movements/core/movement_entry.h"
#include "movements/core/movement_posting.h"
#include "movements/core/product_lookup.h"
#include "movements/core/recalculation.h"
#include "widgets/ui/page_builders.h"
#include "widgets/ui/routing.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QScopedValueRollback>
#include <QVBoxLayout>

#include <utility>

namespace orvela {

namespace {
DBComboBox* makeDBComboBox(const char* objectName, const QStringList& items, DataSource* source,
                           const char* field, QWidget* parent) {
    auto* box = new DBComboBox(parent);
    box->setObjectName(QLatin1String(objectName));
    // Items first: the binding then shows the field's text, not the first item.
    box->addItems(items);
    // Only its words are stored: typing picks one by its first letters.
    box->setListOnly(true);
    box->setRequired(true);
    box->setDataSource(source);
    box->setDataField(QLatin1String(field));
    return box;
}

/// Puts a text into a box as if typed and at once into its field.
template <class Box> void writeAsTyped(Box* box, const QString& text) {
    if (box->setTextAsTyped(text))
        box->updateRecord();
}
} // namespace

MovementPage::MovementPage(AppData& data, DataSources& sources, QWidget* parent)
    : Page(PageId::Movement, QStringLiteral("T5_MovEstoques"),
           QStringLiteral("Movimentação de Estoque"), parent)
    , m_data(data)
    , m_posting(std::make_unique<MovementPosting>(data.db(), data.ADOTable_EST250)) {
    QWidget* b = body();
    DataSource* movements = sources.DataSource_EST250;

    DBEdit_CodPRO_MOV = makeDBEdit("DBEdit_CodPRO_MOV", movements, "CODPRO", b);
    setInDoubtNote(this, [this] {
        return lastMovementsNote(m_data.db(), DBEdit_CodPRO_MOV->text(), m_data.regional());
    });
    Label_ProdutoMov = makeLabel(QString(), b);
    Label_ProdutoMov->setObjectName(QStringLiteral("Label_ProdutoMov"));
    Label_ProdutoMov->setWordWrap(true);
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
    DBEdit_SALATU->setDataReadOnly(true);
    DBEdit_SALATU->setEnabled(false);
    DBEdit_PREMED = makeDBEdit("DBEdit_PREMED", movements, "PREMED", b);
    DBEdit_PREMED->setDataReadOnly(true);
    DBEdit_PREMED->setEnabled(false);

    Image26 = makeImageButton("Image26", QStringLiteral("pesquisar"), kHintProductSearch, b, {},
                              kInlineImageSize);
    Image_VoltarMov = makeReturnButton("Image_VoltarMov", this);
    addHeaderButton(Image_VoltarMov);

    DBGrid1 = new DBGrid(b);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setDataSource(sources.DataSource_PES_EST250);
    DBGrid1->hide();
    Label_StatusMov = makeLabel(QString(), b);
    Label_StatusMov->setObjectName(QStringLiteral("Label_StatusMov"));

    QHBoxLayout* code = boxWithButton(DBEdit_CodPRO_MOV, Image26);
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
    auto* codeColumn = new QVBoxLayout;
    codeColumn->setSpacing(2);
    codeColumn->addLayout(code);
    codeColumn->addWidget(Label_ProdutoMov);
    addLabelled(form, 1, 0, makeLabel(QStringLiteral("Codigo do Produto"), b), codeColumn,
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
    auto* barLine = new QHBoxLayout;
    barLine->setSpacing(16);
    barLine->addWidget(DBNavigator2);
    barLine->addWidget(Label_StatusMov, 1);
    layout->addLayout(barLine);
    layout->addWidget(DBGrid1);

    setTabChain({DBEdit_CodPRO_MOV, DBNavigator2, DBEdit_SEQMOV, DBEdit_DATMOV,
                 MonthCalendar_TES310_datmov, DBComboBox_EndSai, DBComboBox_Mov, DBEdit_QTDMOV,
                 DBEdit_VLRMOV, DBEdit15, DBEdit16, DBEdit_SALATU, DBEdit_PREMED});
    // The keyboard goes through the boxes in the order of the form, then the
    // bar (one stop; its arrows go along it); the calendar is for the mouse.
    setKeyboardChain({DBEdit_CodPRO_MOV, DBEdit_SEQMOV, DBEdit_DATMOV, DBComboBox_EndSai,
                      DBComboBox_Mov, DBEdit_QTDMOV, DBEdit_VLRMOV, DBEdit15, DBEdit16,
                      DBNavigator2});
    setFirstBox(DBEdit_CodPRO_MOV);
    DBNavigator2->setPostCheck([this] { return checkBeforePost(); });
    movements->setEditCheck([this] { return confirmEditStored(); });
    connect(DBNavigator2, &DBNavigator::buttonClicked, this, [this](DBNavigator::Button button) {
        if (button == DBNavigator::Button::Post)
            afterPost();
    });
    connect(movements, &DataSource::stateChanged, this, [this](DataSet::State state) {
        if (state == DataSet::State::Edit)
            m_codeBeforeEdit = m_data.ADOTable_EST250.fieldByName(QStringLiteral("CODPRO")).text();
    });
    for (DBEdit* box : {DBEdit_CodPRO_MOV, DBEdit_QTDMOV, DBEdit_VLRMOV})
        connect(box, &QLineEdit::textEdited, this, &MovementPage::inputChanged);
    for (DBComboBox* box : {DBComboBox_EndSai, DBComboBox_Mov})
        connect(box, &QComboBox::activated, this, &MovementPage::inputChanged);

    connectReturnToMenu(Image_VoltarMov);
    connect(Image26, &ImageButton::clicked, this, &MovementPage::Image26Click);
    connect(DBEdit_CodPRO_MOV, &DBEdit::exited, this, &MovementPage::DBEdit_CodPRO_MOVExit);
    // A scanner types the code and an Enter: the Enter moves on as Tab does.
    connect(DBEdit_CodPRO_MOV, &QLineEdit::returnPressed, this, [this] {
        QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
        QApplication::sendEvent(DBEdit_CodPRO_MOV, &tab);
    });
    // Another movement shown: its product.
    connect(movements, &DataSource::recordChanged, this, [this] { showProduct(); });
    connect(movements, &DataSource::stateChanged, this, [this] { showProduct(); });
    connect(DBEdit_SEQMOV, &DBEdit::entered, this, &MovementPage::DBEdit_SEQMOVEnter);
    // The two read-only boxes are disabled and never report a click.
    for (DBEdit* box : {DBEdit_SEQMOV, DBEdit_DATMOV, DBEdit_QTDMOV, DBEdit_VLRMOV, DBEdit15,
                        DBEdit16, DBEdit_SALATU, DBEdit_PREMED})
        connect(box, &DBEdit::clicked, this, &MovementPage::DBEdit_SEQMOVClick);
    connect(DBEdit_DATMOV, &DBEdit::entered, this, &MovementPage::DBEdit_DATMOVEnter);
    connect(DBEdit_DATMOV, &DBEdit::exited, this, &MovementPage::DBEdit_DATMOVExit);
    connect(MonthCalendar_TES310_datmov, &QCalendarWidget::clicked, this,
            &MovementPage::MonthCalendar_TES310_datmovClick);
    connect(DBComboBox_EndSai, &DBComboBox::entered, this, &MovementPage::DBComboBox_EndSaiEnter);
    connect(DBComboBox_EndSai, &DBComboBox::exited, this, &MovementPage::DBComboBox_EndSaiExit);
    connect(DBComboBox_Mov, &DBComboBox::entered, this, &MovementPage::DBComboBox_MovEnter);
    connect(DBComboBox_Mov, &DBComboBox::exited, this, &MovementPage::DBComboBox_MovExit);
    connect(DBEdit_VLRMOV, &DBEdit::exited, this, &MovementPage::valueBoxExited);
    connect(DBNavigator2, &DBNavigator::entered, this, &MovementPage::navigatorEntered);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (now && now->window() == window() && !DBNavigator2->isAncestorOf(now))
            m_navigatorEntryDone = false;
    });
}

MovementPage::~MovementPage() = default;

void MovementPage::prepare() {
    openIfClosed(m_data.ADOTable_EST250);
}

void MovementPage::receivePickedProduct(const QString& code) {
    DBEdit_CodPRO_MOV->setTextAsTyped(code);
    showProduct();
}

void MovementPage::DBEdit_CodPRO_MOVExit() {
    showProduct();
}

void MovementPage::showProduct(const double* balance) {
    const QString code = DBEdit_CodPRO_MOV->text();
    QString text;
    bool warn = false;
    runGuarded(this, [&] {
        if (code.isEmpty() || !m_data.ADOTable_EST250.isOpen())
            return;
        const std::optional<ProductSummary> product = findProductSummary(m_data.db(), code);
        if (!product) {
            text = QStringLiteral("Produto não cadastrado");
            warn = true;
            return;
        }
        const Regional& regional = m_data.regional();
        if (balance && *balance < 0) {
            text = product->description + QStringLiteral(" — saldo ficará negativo: ") +
                   formatNumber(*balance, regional);
            warn = true;
        } else {
            text = product->description + QStringLiteral(" — saldo atual: ") +
                   formatNumber(product->balance, regional);
        }
    });
    Label_ProdutoMov->setText(text);
    Label_ProdutoMov->setStyleSheet(warn ? QStringLiteral("color: #c00000;") : QString());
}

namespace {
/// Whether a box holds one of its words (an empty or other text is refused
/// at the post, naming the box).
bool holdsListValue(const DBComboBox* box) {
    return box->findText(box->text(), Qt::MatchExactly | Qt::MatchCaseSensitive) >= 0;
}
} // namespace

bool MovementPage::checkBeforePost() {
    DataSet& movements = m_data.ADOTable_EST250;
    m_postingNew = movements.state() == DataSet::State::Insert;
    // No movement is computed, nor stored, without its direction and type.
    if (!runGuarded(this, [this] {
            DBComboBox_EndSai->checkValue();
            DBComboBox_Mov->checkValue();
        }))
        return false;
    // A movement is never stored uncomputed, whichever way it came here (a
    // box never entered or left, the question on leaving): a new one without
    // a number, or any with "0", is computed now.
    if (m_postingNew && DBEdit_SEQMOV->text().isEmpty())
        DBEdit_SEQMOV->setTextAsTyped(kNextSequence);
    if (DBEdit_SEQMOV->text() == kNextSequence) {
        const int errors = errorCount();
        DBEdit_VLRMOVExit();
        if (errorCount() != errors || DBEdit_SEQMOV->text() == kNextSequence)
            return false;
    }
    if (!confirmUnregisteredCode())
        return false;
    m_postingCode = DBEdit_CodPRO_MOV->text();
    m_postingSequence = DBEdit_SEQMOV->text();
    return true;
}

bool MovementPage::confirmEditStored() {
    DataSet& movements = m_data.ADOTable_EST250;
    return askYesNo(this, QStringLiteral("Alterar o movimento %1 de %2, já lançado?")
                              .arg(movements.fieldByName(QStringLiteral("SEQMOV")).text(),
                                   movements.fieldByName(QStringLiteral("CODPRO")).text()));
}

void MovementPage::afterPost() {
    DataSet& movements = m_data.ADOTable_EST250;
    if (m_postingNew) {
        m_postingNew = false;
        QDate date;
        if (tryParseDate(movements.fieldByName(QStringLiteral("DATMOV")).text(), m_data.regional(),
                         &date))
            m_lastDate = date;
        Label_StatusMov->setText(
            QStringLiteral("Movimento %1 de %2 lançado").arg(m_postingSequence, m_postingCode));
        // The next movement at once: what is typed next never lands on the
        // one just stored.
        if (runGuarded(this, [&] { movements.append(); }))
            DBEdit_CodPRO_MOV->setFocus(Qt::OtherFocusReason);
        return;
    }
    // A stored movement changed: nothing was recomputed, so its products'
    // balances may no longer follow from their movements.
    QStringList codes;
    for (const QString& code : {m_codeBeforeEdit, m_postingCode}) {
        if (!code.isEmpty() && !codes.contains(code))
            codes << code;
    }
    QString status =
        QStringLiteral("Movimento %1 de %2 alterado").arg(m_postingSequence, m_postingCode);
    const QString which =
        codes.size() > 1
            ? QStringLiteral("os saldos de %1 e %2").arg(codes.value(0), codes.value(1))
            : QStringLiteral("o saldo de %1").arg(codes.value(0));
    if (!codes.isEmpty() &&
        askYesNo(this, QStringLiteral("O movimento foi alterado sem recalcular. Recalcular "
                                      "agora %1 a partir do primeiro movimento?")
                           .arg(which))) {
        if (runGuarded(this, [&] {
                for (const QString& code : codes)
                    recalculateBalance(m_data.db(), code);
            })) {
            status += QStringLiteral("; recalculado");
            runGuarded(this, [&] { movements.refresh(); });
        }
    }
    Label_StatusMov->setText(status);
    showProduct();
}

void MovementPage::inputChanged() {
    DataSet& movements = m_data.ADOTable_EST250;
    if (movements.state() == DataSet::State::Insert && m_posting->hasPendingWrites() &&
        DBEdit_SEQMOV->text() != kNextSequence)
        DBEdit_SEQMOV->setTextAsTyped(kNextSequence);
}

bool MovementPage::confirmUnregisteredCode() {
    const QString code = DBEdit_CodPRO_MOV->text();
    bool registered = true;
    if (!runGuarded(this, [&] { registered = findProductSummary(m_data.db(), code).has_value(); }))
        return false;
    if (registered || code.isEmpty())
        return true;
    return askYesNo(this,
                    QStringLiteral("Produto %1 não cadastrado. Lançar assim mesmo?").arg(code));
}

void MovementPage::Image26Click() {
    // A movement that already names its product keeps it.
    if (!DBEdit_CodPRO_MOV->text().isEmpty())
        return;
    runGuarded(this, [this] { openProductPicker(host(), SearchMode::Movimento); });
}

// The defaults and normalisations write into the record, so they act only on
// a movement being inserted or edited: passing through the boxes of a stored
// movement must not change it, nor entering a box of an empty table start one.
bool MovementPage::recordBeingEdited() const {
    return m_data.ADOTable_EST250.isEditing();
}

void MovementPage::DBEdit_SEQMOVEnter() {
    if (recordBeingEdited() && DBEdit_SEQMOV->text().isEmpty())
        DBEdit_SEQMOV->setTextAsTyped(kNextSequence);
}

void MovementPage::DBEdit_SEQMOVClick() {
    DBEdit_SEQMOVEnter();
}

void MovementPage::DBEdit_DATMOVEnter() {
    // The day of the movement posted before, for a clerk typing a batch.
    const QDate date = m_lastDate.isValid() ? m_lastDate : QDate::currentDate();
    if (recordBeingEdited() && DBEdit_DATMOV->text().isEmpty())
        DBEdit_DATMOV->setTextAsTyped(formatDate(date, m_data.regional()));
}

void MovementPage::DBEdit_DATMOVExit() {
    DataSet& movements = m_data.ADOTable_EST250;
    if (!movements.isOpen())
        return;
    // The record's date: a box that is left hands its text over first.
    QDate date;
    if (tryParseDate(movements.fieldByName(QStringLiteral("DATMOV")).text(), m_data.regional(),
                     &date))
        MonthCalendar_TES310_datmov->setSelectedDate(date);
}

void MovementPage::MonthCalendar_TES310_datmovClick(QDate date) {
    if (recordBeingEdited())
        writeAsTyped(DBEdit_DATMOV, formatDate(date, m_data.regional()));
    DBEdit_DATMOV->setFocus(Qt::OtherFocusReason);
}

void MovementPage::DBComboBox_EndSaiEnter() {
    if (recordBeingEdited() && DBComboBox_EndSai->text().isEmpty())
        writeAsTyped(DBComboBox_EndSai, kSaida);
}

void MovementPage::DBComboBox_EndSaiExit() {
    const QString text = DBComboBox_EndSai->text();
    const QString direction = normalizedDirection(text);
    if (direction != text && recordBeingEdited())
        writeAsTyped(DBComboBox_EndSai, direction);
}

void MovementPage::DBComboBox_MovEnter() {
    if (recordBeingEdited() && DBComboBox_Mov->text().isEmpty())
        writeAsTyped(DBComboBox_Mov, kMovimento);
}

void MovementPage::DBComboBox_MovExit() {
    if (!recordBeingEdited())
        return;
    const QString text = DBComboBox_Mov->text();
    const QString type = normalizedType(text);
    if (type != text)
        writeAsTyped(DBComboBox_Mov, type);
    if (resetsValue(type, m_data.ADOTable_EST250.state() == DataSet::State::Insert,
                    DBEdit_SEQMOV->text()))
        DBEdit_VLRMOV->setTextAsTyped(QStringLiteral("0"));
}

MovementTexts MovementPage::boxes() const {
    return {DBEdit_CodPRO_MOV->text(), DBEdit_SEQMOV->text(), DBComboBox_EndSai->text(),
            DBComboBox_Mov->text(),    DBEdit_QTDMOV->text(), DBEdit_VLRMOV->text(),
            DBEdit_SALATU->text(),     DBEdit_PREMED->text()};
}

void MovementPage::DBEdit_VLRMOVExit() {
    // Its error box must not start it again from inside.
    if (m_computing)
        return;
    const QScopedValueRollback<bool> computing(m_computing, true);
    const MovementTexts before = boxes();
    // A new movement is numbered only once its direction and type are
    // words of their lists; until then the post refuses it, naming the box.
    if (m_data.ADOTable_EST250.state() == DataSet::State::Insert &&
        (!holdsListValue(DBComboBox_EndSai) || !holdsListValue(DBComboBox_Mov)))
        return;
    const bool done = runGuarded(this, [&] {
        MovementTexts after;
        try {
            after = m_posting->compute(before);
        } catch (const ConvertError& e) {
            // Which box: the quantity is read first.
            double number = 0;
            DBEdit* box = tryParseNumber(before.quantity, m_data.regional(), &number)
                              ? DBEdit_VLRMOV
                              : DBEdit_QTDMOV;
            throw ConvertError(QStringLiteral("%1 em \"%2\" (%3).")
                                   .arg(box->text().isEmpty() ? QStringLiteral("Informe um número")
                                                              : QStringLiteral("Número inválido"),
                                        detail::boxCaption(box), e.message()));
        }
        const std::pair<DBEdit*, QString MovementTexts::*> computed[] = {
            {DBEdit_SEQMOV, &MovementTexts::sequence},
            {DBEdit_VLRMOV, &MovementTexts::value},
            {DBEdit_SALATU, &MovementTexts::balance},
            {DBEdit_PREMED, &MovementTexts::average},
        };
        for (const auto& [box, text] : computed) {
            if (after.*text != before.*text)
                box->setTextAsTyped(after.*text);
        }
        // An exit that leaves the stock below zero is the user's choice, but
        // said before the post.
        double balance = 0;
        if (normalizedDirection(after.direction) == kSaida &&
            tryParseNumber(after.balance, m_data.regional(), &balance) && balance < 0)
            showProduct(&balance);
        else
            showProduct();
    });
    if (done)
        m_failedTexts.reset();
    else
        m_failedTexts = before;
}

void MovementPage::valueBoxExited() {
    // The focus widget is already the box being entered.
    m_navigatorEntryDone = DBNavigator2->isAncestorOf(QApplication::focusWidget());
    DBEdit_VLRMOVExit();
}

void MovementPage::navigatorEntered() {
    // Coming from the value box, whose exit has just computed (or shown why
    // it could not): once per focus change, also when the focus comes back
    // to the bar after the error box.
    if (std::exchange(m_navigatorEntryDone, false))
        return;
    if (m_failedTexts && *m_failedTexts == boxes())
        return;
    DBEdit_VLRMOVExit();
}

} // namespace orvela
