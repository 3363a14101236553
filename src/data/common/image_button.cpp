#include "data/common/image_button.h"

#include <QChildEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QSvgRenderer>
#include <QVBoxLayout>

namespace orvela {

namespace detail {

bool isPressKey(const QKeyEvent* event) {
    const auto modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (modifiers != Qt::NoModifier || event->isAutoRepeat())
        return false;
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
           event->key() == Qt::Key_Space;
}

ClickFilter::ClickFilter(QWidget* target)
    : QObject(target)
    , m_target(target) {
    target->installEventFilter(this);
}

void ClickFilter::watch(QWidget* child) {
    child->installEventFilter(this);
}

bool ClickFilter::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::ChildAdded:
        if (watched == m_target) {
            QObject* child = static_cast<QChildEvent*>(event)->child();
            if (child->isWidgetType())
                child->installEventFilter(this);
        }
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            m_pressed = true;
            return true;
        }
        break;
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton || !m_pressed)
            break;
        m_pressed = false;
        const QPoint at = m_target->mapFromGlobal(mouse->globalPosition().toPoint());
        if (m_target->isEnabled() && m_target->rect().contains(at) && onClick)
            onClick();
        return true;
    }
    default:
        break;
    }
    return false;
}

} // namespace detail

ImageButton::ImageButton(QWidget* parent)
    : QFrame(parent)
    , m_image(new QLabel(this))
    , m_caption(new QLabel(this)) {
    setCursor(Qt::PointingHandCursor);
    // Tab reaches it; a click does not take the focus from the box being typed in.
    setFocusPolicy(Qt::TabFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    m_image->setAlignment(Qt::AlignCenter);
    m_caption->setAlignment(Qt::AlignCenter);
    m_caption->hide();
    layout->addWidget(m_image, 1);
    layout->addWidget(m_caption);
    auto* filter = new detail::ClickFilter(this);
    filter->watch(m_image);
    filter->watch(m_caption);
    filter->onClick = [this] { emit clicked(); };
}

ImageButton::~ImageButton() = default;

void ImageButton::keyPressEvent(QKeyEvent* event) {
    if (isEnabled() && detail::isPressKey(event)) {
        emit clicked();
        return;
    }
    QFrame::keyPressEvent(event);
}

void ImageButton::setIcon(const QIcon& icon) {
    m_icon = icon;
    updatePixmap();
}

void ImageButton::setSvg(const QString& resourcePath) {
    QSvgRenderer renderer(resourcePath);
    if (!renderer.isValid()) {
        setIcon(QIcon(resourcePath));
        return;
    }
    const qreal ratio = devicePixelRatioF();
    QPixmap pixmap(m_imageSize * ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    renderer.render(&painter);
    painter.end();
    pixmap.setDevicePixelRatio(ratio);
    setIcon(QIcon(pixmap));
}

void ImageButton::setImageSize(const QSize& size) {
    m_imageSize = size;
    updatePixmap();
}

void ImageButton::setCaption(const QString& caption) {
    m_caption->setText(caption);
    m_caption->setVisible(!caption.isEmpty());
}

QString ImageButton::caption() const {
    return m_caption->text();
}

void ImageButton::updatePixmap() {
    m_image->setPixmap(m_icon.isNull() ? QPixmap() : m_icon.pixmap(m_imageSize));
}

PanelButton::PanelButton(QWidget* parent)
    : PanelButton(QString(), parent) {}

PanelButton::PanelButton(const QString& text, QWidget* parent)
    : QFrame(parent)
    , m_label(new QLabel(text, this)) {
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(2);
    setCursor(Qt::PointingHandCursor);
    // Tab reaches it; a click does not take the focus from the box being typed in.
    setFocusPolicy(Qt::TabFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 4, 6, 4);
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setWordWrap(true);
    layout->addWidget(m_label);
    auto* filter = new detail::ClickFilter(this);
    filter->watch(m_label);
    filter->onClick = [this] { emit clicked(); };
}

PanelButton::~PanelButton() = default;

void PanelButton::keyPressEvent(QKeyEvent* event) {
    if (isEnabled() && detail::isPressKey(event)) {
        emit clicked();
        return;
    }
    QFrame::keyPressEvent(event);
}

void PanelButton::setText(const QString& text) {
    m_label->setText(text);
}

QString PanelButton::text() const {
    return m_label->text();
}

} // namespace orvela
