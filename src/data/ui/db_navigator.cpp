#include "data/ui/db_navigator.h"

#include "data/common/error_box.h"
#include "data/common/focus_tracker.h"
#include "data/ui/data_source.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyle>
#include <QToolButton>

namespace orvela {

namespace {

struct ButtonLook {
    const char* objectName;
    const char* hint;
    const char* glyph;
    QStyle::StandardPixmap icon;
};

// In the order of DBNavigator::Button. Standard icons where the style has a
// fitting one; the glyph otherwise.
const ButtonLook kLooks[] = {
    {"nbFirst", "Primeiro", "|◀", QStyle::SP_MediaSkipBackward},
    {"nbPrior", "Anterior", "◀", QStyle::SP_ArrowLeft},
    {"nbNext", "Próximo", "▶", QStyle::SP_ArrowRight},
    {"nbLast", "Último", "▶|", QStyle::SP_MediaSkipForward},
    {"nbInsert", "Inserir", "+", QStyle::SP_CustomBase},
    {"nbDelete", "Excluir", "−", QStyle::SP_CustomBase},
    {"nbEdit", "Editar", "▲", QStyle::SP_CustomBase},
    {"nbPost", "Gravar", "✓", QStyle::SP_DialogApplyButton},
    {"nbCancel", "Cancelar", "✗", QStyle::SP_DialogCancelButton},
    {"nbRefresh", "Atualizar", "↻", QStyle::SP_BrowserReload},
};

constexpr int kButtonCount = int(std::size(kLooks));

} // namespace

DBNavigator::DBNavigator(QWidget* parent)
    : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    for (int i = 0; i < kButtonCount; ++i) {
        const ButtonLook& look = kLooks[i];
        auto* button = new QToolButton(this);
        button->setObjectName(QString::fromLatin1(look.objectName));
        button->setToolTip(QString::fromUtf8(look.hint));
        button->setText(QString::fromUtf8(look.glyph));
        const QIcon icon =
            look.icon == QStyle::SP_CustomBase ? QIcon() : style()->standardIcon(look.icon);
        if (!icon.isNull()) {
            button->setIcon(icon);
            button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        }
        // Tab reaches the buttons; a click gives them the focus through
        // takeFocus(), which can stop the click.
        button->setFocusPolicy(Qt::TabFocus);
        button->setAutoRaise(false);
        button->installEventFilter(this);
        const auto which = Button(i);
        connect(button, &QToolButton::clicked, this, [this, which] { run(which); });
        layout->addWidget(button);
        m_buttons.append(button);
    }
    setFocusPolicy(Qt::StrongFocus);
    setFocusProxy(m_buttons.first());
    m_focus = new detail::FocusScope(
        this, [this] { emit entered(); }, [this] { emit exited(); });
    updateButtons();
}

DBNavigator::~DBNavigator() = default;

void DBNavigator::setDataSource(DataSource* source) {
    if (!detail::repoint(m_source, source, this))
        return;
    if (source) {
        connect(source, &DataSource::stateChanged, this, &DBNavigator::updateButtons);
        connect(source, &DataSource::recordChanged, this, &DBNavigator::updateButtons);
        connect(source, &DataSource::rowsReset, this, &DBNavigator::updateButtons);
        connect(source, &DataSource::dataSetChanged, this, &DBNavigator::updateButtons);
        connect(source, &QObject::destroyed, this, &DBNavigator::updateButtons);
    }
    updateButtons();
}

DataSet* DBNavigator::dataSet() const {
    return m_source ? m_source->dataSet() : nullptr;
}

void DBNavigator::setVisibleButtons(const QList<Button>& buttons) {
    for (int i = 0; i < kButtonCount; ++i)
        m_buttons[i]->setVisible(buttons.contains(Button(i)));
    for (int i = 0; i < kButtonCount; ++i) {
        if (buttons.contains(Button(i))) {
            setFocusProxy(m_buttons[i]);
            break;
        }
    }
}

QList<DBNavigator::Button> DBNavigator::visibleButtons() const {
    QList<Button> visible;
    for (int i = 0; i < kButtonCount; ++i) {
        if (!m_buttons[i]->isHidden())
            visible.append(Button(i));
    }
    return visible;
}

QToolButton* DBNavigator::button(Button which) const {
    return m_buttons[int(which)];
}

void DBNavigator::updateButtons() {
    DataSet* ds = dataSet();
    const bool open = ds && ds->isOpen();
    const bool editing = open && ds->isEditing();
    const bool modify = open && ds->canModify();
    bool empty = true;
    if (open) {
        try {
            empty = ds->isEmpty();
        } catch (const std::exception&) {
        }
    }
    // Moving while editing posts first, as the data set does.
    const bool up = open && !empty && !ds->bof() && ds->recNo() != 0;
    const bool down = open && !empty && !ds->eof();
    auto set = [this](Button b, bool on) { m_buttons[int(b)]->setEnabled(on); };
    set(Button::First, up);
    set(Button::Prior, up);
    set(Button::Next, down);
    set(Button::Last, down);
    set(Button::Insert, modify);
    set(Button::Delete, modify && (!empty || editing));
    set(Button::Edit, modify && !editing);
    set(Button::Post, modify && editing);
    set(Button::Cancel, modify && editing);
    set(Button::Refresh, open && !editing);
}

bool DBNavigator::contains(const QWidget* widget) const {
    return m_focus->contains(widget);
}

bool DBNavigator::takeFocus(QToolButton* target, Qt::FocusReason reason) {
    // Leaving the box that has the focus may write its text or run its exit
    // handler; an error shown meanwhile stops the button.
    const int errors = errorCount();
    QWidget* focus = QApplication::focusWidget();
    if (!contains(focus))
        target->setFocus(reason);
    if (errorCount() != errors)
        return false;
    // A box that refused to be left keeps the focus (only checkable while
    // the window is active).
    if (window()->isActiveWindow() && focus && !contains(QApplication::focusWidget()))
        return false;
    return true;
}

bool DBNavigator::eventFilter(QObject* watched, QEvent* event) {
    auto* button = qobject_cast<QToolButton*>(watched);
    if (button && m_buttons.contains(button)) {
        if (event->type() == QEvent::MouseButtonPress &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            m_pressRefused = false;
            if (!takeFocus(button, Qt::MouseFocusReason)) {
                m_pressRefused = true;
                return true;
            }
        } else if (event->type() == QEvent::MouseButtonRelease && m_pressRefused) {
            m_pressRefused = false;
            return true;
        } else if (event->type() == QEvent::KeyPress) {
            // Along the bar with the arrows: Tab belongs to the page's round
            // of boxes, which takes the bar as one stop.
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Left || key == Qt::Key_Right) {
                const int step = key == Qt::Key_Right ? 1 : -1;
                const int count = int(m_buttons.size());
                for (int i = int(m_buttons.indexOf(button)) + step; i >= 0 && i < count;
                     i += step) {
                    QToolButton* next = m_buttons[i];
                    if (next->isVisible() && next->isEnabled()) {
                        next->setFocus(Qt::TabFocusReason);
                        break;
                    }
                }
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool DBNavigator::click(Button which) {
    QToolButton* b = button(which);
    if (b->isHidden() || !b->isEnabled())
        return false;
    if (!takeFocus(b, Qt::OtherFocusReason))
        return false;
    // The focus change may have changed the state (a post in an exit handler).
    updateButtons();
    return b->isEnabled() && run(which);
}

bool DBNavigator::run(Button which) {
    DataSet* ds = dataSet();
    if (!ds)
        return false;
    ModalGuard guard;
    bool refused = false;
    bool done = runGuarded(this, [&] {
        switch (which) {
        case Button::First:
            ds->first();
            break;
        case Button::Prior:
            ds->prior();
            break;
        case Button::Next:
            ds->next();
            break;
        case Button::Last:
            ds->last();
            break;
        case Button::Insert:
            ds->insert();
            break;
        case Button::Delete:
            if (!m_confirmDelete || askYesNo(this, deleteQuestion()))
                ds->remove();
            break;
        case Button::Edit:
            if (ds->isEmpty())
                ds->append();
            else
                ds->edit();
            break;
        case Button::Post:
            if (m_postCheck && ds->isEditing() && !m_postCheck())
                refused = true;
            else
                ds->post();
            break;
        case Button::Cancel:
            ds->cancel();
            break;
        case Button::Refresh:
            ds->refresh();
            break;
        }
    });
    updateButtons();
    if (done && !refused)
        emit buttonClicked(which);
    return done && !refused;
}

bool DBNavigator::postRecord() {
    DataSet* ds = dataSet();
    if (!ds || !ds->isEditing())
        return true;
    if (m_postCheck && !m_postCheck())
        return false;
    ModalGuard guard;
    const bool done = runGuarded(this, [ds] { ds->post(); });
    updateButtons();
    return done;
}

} // namespace orvela
