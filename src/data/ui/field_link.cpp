#include "data/ui/field_link.h"

#include "data/common/error_box.h"
#include "data/ui/data_source.h"

#include "data/core/database.h"

#include <QKeyEvent>
#include <QLabel>
#include <QWidget>

namespace orvela::detail {

FieldLink::FieldLink(QWidget* control, Hooks hooks)
    : QObject(control)
    , m_control(control)
    , m_hooks(std::move(hooks)) {}

void FieldLink::setSource(DataSource* source) {
    if (!repoint(m_source, source, this))
        return;
    if (source) {
        auto reloadAll = [this] { reload(); };
        connect(source, &DataSource::recordChanged, this, reloadAll);
        connect(source, &DataSource::stateChanged, this, reloadAll);
        connect(source, &DataSource::rowsReset, this, reloadAll);
        connect(source, &DataSource::dataSetChanged, this, [this] {
            attach();
            reload();
        });
        connect(source, &DataSource::fieldChanged, this, [this](int field) {
            if (field == fieldIndex())
                reload();
        });
        connect(source, &QObject::destroyed, this, reloadAll);
    }
    attach();
    reload();
}

void FieldLink::setField(const QString& name) {
    m_field = name;
    reload();
}

void FieldLink::attach() {
    DataSet* ds = dataSet();
    if (!ds)
        return;
    m_registered.removeAll(nullptr);
    if (m_registered.contains(ds))
        return;
    m_registered.append(ds);
    // The handler stays with the data set; it acts only while this control
    // is still bound to it.
    ds->addUpdateRecordHandler(this, [this, ds] {
        if (dataSet() == ds)
            handOver();
    });
}

DataSet* FieldLink::dataSet() const {
    return m_source ? m_source->dataSet() : nullptr;
}

int FieldLink::fieldIndex() const {
    DataSet* ds = dataSet();
    if (!ds || !ds->isOpen() || m_field.isEmpty())
        return -1;
    return ds->fieldIndex(m_field);
}

QString FieldLink::fieldText() const {
    const int index = fieldIndex();
    if (index < 0)
        return {};
    try {
        return dataSet()->field(index).text();
    } catch (const std::exception&) {
        return {};
    }
}

bool FieldLink::canModify() const {
    return isActive() && dataSet()->canModify();
}

bool FieldLink::isEditing() const {
    DataSet* ds = dataSet();
    return ds && ds->isEditing();
}

void FieldLink::setReadOnly(bool readOnly) {
    m_readOnly = readOnly;
    updateLook();
}

bool FieldLink::userWritable() const {
    return !m_readOnly && m_control->isEnabled();
}

bool FieldLink::userCanWrite() const {
    return userWritable() && (!isBound() || canModify());
}

void FieldLink::updateLook() {
    const bool closed = isClosed();
    if (m_hooks.setReadOnly)
        m_hooks.setReadOnly(m_readOnly || closed);
    m_look.apply(m_control, closed);
}

bool FieldLink::beginEdit() {
    if (!canModify())
        return false;
    if (isEditing())
        return true;
    ModalGuard guard;
    DataSet* stored = dataSet();
    // Typing on a stored record changes what was already recorded: the page
    // may ask first.
    if (m_source && stored->state() == DataSet::State::Browse && stored->recNo() >= 0 &&
        !m_source->allowsEdit())
        return false;
    runGuarded(m_control, [this] {
        DataSet* ds = dataSet();
        if (ds->isEmpty())
            ds->append();
        else
            ds->edit();
    });
    return isEditing();
}

bool FieldLink::beforeUserChange() {
    if (!isBound())
        return userWritable();
    return userCanWrite() && beginEdit();
}

void FieldLink::afterUserChange() {
    if (m_loading || !isBound())
        return;
    if (!userCanWrite()) {
        reload();
        return;
    }
    if (!isEditing()) {
        // Changed without a key press (context menu, drop): start the edit
        // now, which shows the field again, and keep what was put in.
        const QString typed = m_hooks.text();
        if (!beginEdit()) {
            reload();
            return;
        }
        showText(typed);
    }
    m_pending = true;
}

bool FieldLink::filterKey(QKeyEvent* event, bool changesText) {
    if (!isBound())
        return false;
    if (event->key() == Qt::Key_Escape && m_pending) {
        // A page that asks what becomes of the whole record keeps the typed
        // text until it is answered; elsewhere Esc drops it.
        bool asked = false;
        for (const QWidget* w = m_control; w && !asked; w = w->parentWidget())
            asked = w->property(kAsksOnEscape).toBool();
        if (!asked)
            reload();
        event->ignore();
        return true;
    }
    if (changesText && !beforeUserChange()) {
        event->accept();
        return true;
    }
    return false;
}

bool FieldLink::setTextAsTyped(const QString& text) {
    if (isBound() && !beginEdit())
        return false;
    showText(text);
    m_pending = isBound();
    return true;
}

void FieldLink::showText(const QString& text) {
    const bool wasLoading = m_loading;
    m_loading = true;
    m_hooks.show(text);
    m_loading = wasLoading;
}

void FieldLink::reload() {
    if (isBound())
        showText(fieldText());
    m_pending = false;
    updateLook();
}

namespace {
/// "dd/MM/yyyy" as a user reads it: "dd/mm/aaaa".
QString datePattern(const QString& format) {
    QString pattern = format.toLower();
    pattern.replace(QStringLiteral("yyyy"), QStringLiteral("aaaa"));
    pattern.replace(QStringLiteral("yy"), QStringLiteral("aa"));
    return pattern;
}
} // namespace

void FieldLink::handOver() {
    if (!m_pending)
        return;
    const int index = fieldIndex();
    if (index >= 0) {
        const QString text = m_hooks.text();
        if (m_hooks.check)
            m_hooks.check(text);
        Field field = dataSet()->field(index);
        try {
            field.setText(text);
        } catch (const ConvertError& e) {
            // The conversion's own words stay; the user also reads, in
            // Portuguese, which box holds what the field cannot take.
            QString caption = boxCaption(m_control);
            if (caption.isEmpty())
                caption = m_field;
            const QString what =
                field.type() == FieldType::Date
                    ? QStringLiteral("Data inválida: use %1")
                          .arg(datePattern(dataSet()->database().regional().shortDateFormat))
                    : QStringLiteral("Número inválido");
            throw ConvertError(
                QStringLiteral("%1 em \"%2\" (%3).").arg(what, caption, e.message()));
        }
    }
    m_pending = false;
}

bool FieldLink::commit() {
    if (!m_pending || !isEditing())
        return true;
    ModalGuard guard;
    return runGuarded(m_control, [this] { handOver(); });
}

bool FieldLink::writeNow(const QString& text) {
    const int index = fieldIndex();
    if (index < 0 || !beginEdit())
        return false;
    ModalGuard guard;
    return runGuarded(m_control, [&] { dataSet()->field(index).setText(text); });
}

QString boxCaption(const QWidget* control) {
    if (const QWidget* top = control->window()) {
        for (const QLabel* label : top->findChildren<QLabel*>()) {
            if (label->buddy() != control)
                continue;
            QString caption = label->text();
            caption.remove(u'&');
            while (caption.endsWith(u':') || caption.endsWith(u' '))
                caption.chop(1);
            if (!caption.isEmpty())
                return caption;
        }
    }
    return control->accessibleName();
}

bool isEditingKey(const QKeyEvent* event, bool multiLine) {
    static const QKeySequence::StandardKey editing[] = {
        QKeySequence::Paste,
        QKeySequence::Cut,
        QKeySequence::Undo,
        QKeySequence::Redo,
        QKeySequence::Delete,
        QKeySequence::Backspace,
        QKeySequence::DeleteEndOfWord,
        QKeySequence::DeleteStartOfWord,
        QKeySequence::DeleteEndOfLine,
        QKeySequence::DeleteCompleteLine,
    };
    for (auto key : editing) {
        if (event->matches(key))
            return true;
    }
    switch (event->key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return multiLine;
    default:
        break;
    }
    const QString text = event->text();
    return !text.isEmpty() && text.at(0).isPrint();
}

void ClosedLook::apply(QWidget* widget, bool closed) {
    if (closed == m_closed)
        return;
    m_closed = closed;
    if (closed) {
        m_ownPalette = widget->testAttribute(Qt::WA_SetPalette);
        m_saved = widget->palette();
        QPalette look = m_saved;
        for (auto group : {QPalette::Active, QPalette::Inactive}) {
            look.setColor(group, QPalette::Base, m_saved.color(QPalette::Window));
            look.setColor(group, QPalette::Text, m_saved.color(QPalette::Disabled, QPalette::Text));
        }
        widget->setPalette(look);
    } else {
        widget->setPalette(m_ownPalette ? m_saved : QPalette());
    }
}

} // namespace orvela::detail
