#pragma once

#include <QFrame>
#include <QIcon>

#include <functional>

class QKeyEvent;
class QLabel;

namespace orvela {

namespace detail {
/// Whether a key presses a focused button: Enter, Return or Space, alone.
bool isPressKey(const QKeyEvent* event);

/// Turns a left press followed by a release inside a widget, over the widget
/// or any child drawing it, into one click.
class ClickFilter : public QObject {
public:
    explicit ClickFilter(QWidget* target);
    /// Watches `child` too (children added later are watched automatically).
    void watch(QWidget* child);
    std::function<void()> onClick;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_target;
    bool m_pressed = false;
};
} // namespace detail

/// A small panel with a hand cursor showing an image and optionally a
/// caption under it (e.g. "Voltar"); its hint is the tooltip. Emits clicked()
/// on a left press followed by a release inside it, over whichever child
/// draws it, and on Enter or Space while it has the focus (Tab reaches it).
class ImageButton : public QFrame {
    Q_OBJECT
public:
    explicit ImageButton(QWidget* parent = nullptr);
    ~ImageButton() override;

    void setIcon(const QIcon& icon);
    QIcon icon() const { return m_icon; }
    /// An SVG image from a resource (":/...") or a file.
    void setSvg(const QString& resourcePath);
    void setImageSize(const QSize& size);
    QSize imageSize() const { return m_imageSize; }
    /// Caption under the image; empty hides it.
    void setCaption(const QString& caption);
    QString caption() const;
    QLabel* imageLabel() const { return m_image; }
    QLabel* captionLabel() const { return m_caption; }

signals:
    void clicked();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void updatePixmap();

    QLabel* m_image;
    QLabel* m_caption;
    QIcon m_icon;
    QSize m_imageSize{48, 48};
};

/// A labelled, button-like panel ("Recalcular Saldo", "Confirmar"): emits
/// clicked() on a left press followed by a release on the panel or its label,
/// and on Enter or Space while it has the focus (Tab reaches it).
class PanelButton : public QFrame {
    Q_OBJECT
public:
    explicit PanelButton(QWidget* parent = nullptr);
    explicit PanelButton(const QString& text, QWidget* parent = nullptr);
    ~PanelButton() override;

    void setText(const QString& text);
    QString text() const;
    /// The child label; its object name is set by the page.
    QLabel* label() const { return m_label; }

signals:
    void clicked();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QLabel* m_label;
};

} // namespace orvela
