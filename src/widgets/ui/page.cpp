#include "widgets/ui/page.h"

#include "data/common/app_title.h"
#include "data/common/error_box.h"
#include "data/common/image_button.h"
#include "data/core/dataset.h"
#include "data/ui/data_source.h"
#include "data/ui/db_combo_box.h"
#include "data/ui/db_edit.h"
#include "data/ui/db_grid.h"
#include "data/ui/db_memo.h"
#include "data/ui/db_navigator.h"
#include "data/ui/field_link.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace orvela {

Page::Page(PageId id, const QString& caption, const QString& title, QWidget* parent)
    : QWidget(parent)
    , m_id(id)
    , m_caption(caption) {
    setObjectName(pageObjectName(id));
    setAccessibleName(caption);
    // Esc with typed work is answered here, by a question.
    setProperty(detail::kAsksOnEscape, true);

    auto* header = new QFrame(this);
    header->setObjectName(QStringLiteral("PageHeader"));
    m_banner = new QLabel(kApplicationTitle, header);
    m_banner->setObjectName(QStringLiteral("Label_Banner"));
    m_banner->setProperty("role", QStringLiteral("banner"));
    m_title = new QLabel(title, header);
    m_title->setObjectName(QStringLiteral("Label_Titulo"));
    m_title->setProperty("role", QStringLiteral("title"));

    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    texts->addWidget(m_banner);
    texts->addWidget(m_title);
    m_headerButtons = new QHBoxLayout;
    m_headerButtons->setSpacing(6);
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(14, 6, 10, 6);
    headerLayout->addLayout(texts);
    headerLayout->addStretch();
    headerLayout->addLayout(m_headerButtons);

    m_body = new QWidget(this);
    m_body->setObjectName(QStringLiteral("PageBody"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(header);
    layout->addWidget(m_body, 1);
}

void Page::addHeaderButton(QWidget* button) {
    m_headerButtons->addWidget(button, 0, Qt::AlignTop);
}

void Page::connectReturnToMenu(ImageButton* button) {
    m_escapeButton = button;
    connect(button, &ImageButton::clicked, this, [this] {
        if (confirmLeave())
            host().returnToMenu();
    });
}

void Page::setFirstBox(QWidget* box) {
    m_firstBox = box;
    for (DBNavigator* navigator : navigators()) {
        connect(navigator, &DBNavigator::buttonClicked, this, [this](DBNavigator::Button button) {
            if (button == DBNavigator::Button::Insert && m_firstBox && m_firstBox->isEnabled())
                m_firstBox->setFocus(Qt::OtherFocusReason);
        });
    }
}

ImageButton* Page::escapeButton() const {
    if (m_escapeButton)
        return m_escapeButton;
    for (ImageButton* button : findChildren<ImageButton*>()) {
        if (button->property("returnButton").toBool())
            return button;
    }
    return nullptr;
}

bool Page::focusNextPrevChild(bool next) {
    QWidget* focus = QApplication::focusWidget();
    qsizetype at = -1;
    for (qsizetype i = 0; i < m_chain.size() && focus; ++i) {
        if (m_chain[i] == focus || m_chain[i]->isAncestorOf(focus))
            at = i;
    }
    if (at < 0)
        return QWidget::focusNextPrevChild(next);
    const qsizetype count = m_chain.size();
    for (qsizetype step = 1; step < count; ++step) {
        QWidget* candidate = m_chain[(at + (next ? step : count - step)) % count];
        if (!candidate->isEnabled() || !candidate->isVisible() ||
            candidate->focusPolicy() == Qt::NoFocus)
            continue;
        const Qt::FocusReason reason = next ? Qt::TabFocusReason : Qt::BacktabFocusReason;
        if (auto* bar = qobject_cast<DBNavigator*>(candidate)) {
            // A bar is one stop, at its first button that can act.
            for (int b = 0; b <= int(DBNavigator::Button::Refresh); ++b) {
                QToolButton* button = bar->button(DBNavigator::Button(b));
                if (button->isVisible() && button->isEnabled()) {
                    button->setFocus(reason);
                    return true;
                }
            }
            continue;
        }
        candidate->setFocus(reason);
        return true;
    }
    return true;
}

QList<DBNavigator*> Page::navigators() const {
    return findChildren<DBNavigator*>();
}

QList<DataSet*> Page::editedDataSets() const {
    QList<DataSet*> edited;
    for (DBNavigator* navigator : navigators()) {
        DataSource* source = navigator->dataSource();
        DataSet* ds = source ? source->dataSet() : nullptr;
        if (ds && ds->isEditing() && !edited.contains(ds))
            edited.append(ds);
    }
    return edited;
}

namespace {
/// A bound box of `page` showing text typed for a field of `ds` and not yet
/// handed over.
template <class Box> bool pendingIn(const QWidget* page, const DataSet* ds) {
    for (const Box* box : page->findChildren<Box*>()) {
        const DataSource* source = box->dataSource();
        if (box->isPending() && source && source->dataSet() == ds)
            return true;
    }
    return false;
}
} // namespace

bool Page::hasTypedChanges(const DataSet* ds) const {
    return ds->isEditing() && (ds->isModified() || pendingIn<DBEdit>(this, ds) ||
                               pendingIn<DBMemo>(this, ds) || pendingIn<DBComboBox>(this, ds));
}

bool Page::hasTypedChanges() const {
    for (DataSet* ds : editedDataSets()) {
        if (hasTypedChanges(ds))
            return true;
    }
    return false;
}

bool Page::postTypedWork() {
    for (DBNavigator* navigator : navigators()) {
        DataSource* source = navigator->dataSource();
        DataSet* ds = source ? source->dataSet() : nullptr;
        // A cell being typed in a grid hands its text over only when left.
        QWidget* focus = QApplication::focusWidget();
        bool inGrid = false;
        for (QWidget* w = focus; w && !inGrid; w = w->parentWidget()) {
            auto* grid = qobject_cast<DBGrid*>(w);
            inGrid = grid && grid->dataSource() == source;
        }
        if (!ds || !(inGrid ? ds->isEditing() : hasTypedChanges(ds)))
            continue;
        // Through the bar's own button where it shows one: the box being
        // left hands over its text and runs its exit handler first, and the
        // page's post check runs, as for a click.
        const bool posted = navigator->button(DBNavigator::Button::Post)->isHidden()
                                ? navigator->postRecord()
                                : navigator->click(DBNavigator::Button::Post);
        if (!posted)
            return false;
    }
    return true;
}

bool Page::confirmLeave() {
    if (!hasTypedChanges())
        return true;
    switch (askSaveChanges(this, QStringLiteral("Salvar as alterações?"))) {
    case SaveAnswer::Cancel:
        return false;
    case SaveAnswer::Discard:
        return true;
    case SaveAnswer::Save:
        break;
    }
    return postTypedWork();
}

void Page::startNewRecord() {
    DBNavigator* bar = nullptr;
    for (DBNavigator* navigator : navigators()) {
        if (navigator->isVisible() && !navigator->button(DBNavigator::Button::Insert)->isHidden()) {
            bar = navigator;
            break;
        }
    }
    if (!bar || !postTypedWork() || !bar->click(DBNavigator::Button::Insert))
        return;
    if (m_firstBox)
        return; // the bar's Insert put the focus there
    // The first box of the new record, in the order the boxes were made.
    for (DBEdit* box : findChildren<DBEdit*>()) {
        if (box->dataSource() == bar->dataSource() && box->isVisible() && box->isEnabled() &&
            !box->isReadOnly()) {
            box->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

void Page::keyPressEvent(QKeyEvent* event) {
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (event->key() == Qt::Key_Escape && plain) {
        event->accept();
        const QList<DataSet*> edited = editedDataSets();
        if (edited.isEmpty()) {
            if (ImageButton* back = escapeButton())
                emit back->clicked();
            return;
        }
        // Typed work is not dropped by one key: the same question as on
        // leaving, and "Sim" posts as Ctrl+S does.
        if (hasTypedChanges()) {
            switch (askSaveChanges(this, QStringLiteral("Salvar as alterações?"))) {
            case SaveAnswer::Cancel:
                return;
            case SaveAnswer::Save:
                postTypedWork();
                return;
            case SaveAnswer::Discard:
                break;
            }
        }
        for (DataSet* ds : edited)
            runGuarded(this, [ds] { ds->cancel(); });
        return;
    }
    if (event->matches(QKeySequence::Save)) {
        event->accept();
        postTypedWork();
        return;
    }
    if ((event->key() == Qt::Key_Insert && plain) || event->matches(QKeySequence::New)) {
        event->accept();
        startNewRecord();
        return;
    }
    QWidget::keyPressEvent(event);
}

void Page::openIfClosed(DataSet& dataSet) {
    if (!dataSet.isOpen())
        dataSet.open();
}

QString Page::firstColumnText(DataSet& dataSet) {
    if (!dataSet.isOpen() || dataSet.isEmpty())
        return {};
    return dataSet.field(0).text();
}

bool Page::locateExactly(DataSet& dataSet, const QString& column, const QString& code) {
    dataSet.first();
    // The prefix search finds where the candidates start; only an exact
    // code is taken.
    if (!dataSet.locate(column, code))
        return false;
    // Rows are read only as far as the search goes: a large result is
    // never counted to its end for a code found near its prefix.
    const int field = dataSet.fieldIndex(column);
    for (qsizetype row = dataSet.recNo();; ++row) {
        while (row >= dataSet.fetchedCount() && dataSet.canFetchMore())
            dataSet.fetchMore(512);
        if (row >= dataSet.fetchedCount())
            break;
        if (dataSet.textAt(row, field) == code) {
            dataSet.moveTo(row);
            return true;
        }
    }
    dataSet.first();
    return false;
}

PageHost& Page::host() const {
    Q_ASSERT(m_host);
    return *m_host;
}

void Page::prepare() {}

void Page::receivePickedProduct(const QString&) {}

void Page::receivePickedInventory(const QString&) {}

void Page::returnFromPicker(SearchMode) {}

void Page::reloadList() {}

} // namespace orvela
