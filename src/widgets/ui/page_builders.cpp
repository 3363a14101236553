#include "widgets/ui/page_builders.h"

#include "data/common/image_button.h"
#include "data/ui/data_source.h"
#include "data/ui/db_edit.h"
#include "data/ui/db_grid.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

// The resource initialiser is declared at global scope by this macro, so it
// is called from here rather than from inside the namespace.
static void initOrvelaResources() {
    Q_INIT_RESOURCE(orvela);
}

namespace orvela {

void initWidgetResources() {
    initOrvelaResources();
}

QLabel* makeLabel(const QString& text, QWidget* parent, const char* objectName) {
    auto* label = new QLabel(text, parent);
    if (objectName)
        label->setObjectName(QLatin1String(objectName));
    return label;
}

QLabel* makeStepLabel(const QString& text, QWidget* parent, const char* objectName) {
    QLabel* label = makeLabel(text, parent, objectName);
    label->setProperty("role", QStringLiteral("step"));
    return label;
}

ImageButton* makeImageButton(const char* objectName, const QString& icon, const QString& hint,
                             QWidget* parent, const QString& caption, QSize imageSize) {
    auto* button = new ImageButton(parent);
    button->setObjectName(QLatin1String(objectName));
    button->setImageSize(imageSize);
    button->setSvg(QStringLiteral(":/icons/%1.svg").arg(icon));
    button->setToolTip(hint);
    button->setCursor(Qt::PointingHandCursor);
    if (!caption.isEmpty())
        button->setCaption(caption);
    if (imageSize == kInlineImageSize) {
        // Beside a box it keeps the box's height, so that rows line up.
        const QLineEdit probe;
        button->setFixedHeight(probe.sizeHint().height());
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    return button;
}

ImageButton* makeReturnButton(const char* objectName, QWidget* parent, const QString& hint) {
    ImageButton* button =
        makeImageButton(objectName, QStringLiteral("voltar"), hint, parent, kCaptionReturn);
    // Esc on the page runs it (Page::keyPressEvent).
    button->setProperty("returnButton", true);
    return button;
}

QFrame* wrapInPanel(const char* panelName, QWidget* content, QWidget* parent) {
    auto* panel = new QFrame(parent);
    panel->setObjectName(QLatin1String(panelName));
    panel->setProperty("role", QStringLiteral("imagePanel"));
    panel->setCursor(Qt::PointingHandCursor);
    content->setParent(panel);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    return panel;
}

PanelButton* makePanelButton(const char* panelName, const char* labelName, const QString& text,
                             QWidget* parent) {
    auto* panel = new PanelButton(text, parent);
    panel->setObjectName(QLatin1String(panelName));
    panel->label()->setObjectName(QLatin1String(labelName));
    panel->setCursor(Qt::PointingHandCursor);
    panel->setMinimumHeight(30);
    return panel;
}

DBEdit* makeDBEdit(const char* objectName, DataSource* source, const char* field, QWidget* parent) {
    auto* edit = new DBEdit(parent);
    edit->setObjectName(QLatin1String(objectName));
    edit->setDataSource(source);
    edit->setDataField(QLatin1String(field));
    return edit;
}

QLineEdit* makeLineEdit(const char* objectName, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(objectName));
    return edit;
}

DBGrid* makeDBGrid(const char* objectName, DataSource* source, QWidget* parent, bool readOnly) {
    auto* grid = new DBGrid(parent);
    grid->setObjectName(QLatin1String(objectName));
    grid->setDataSource(source);
    grid->setReadOnly(readOnly);
    return grid;
}

ImageButton* makeRunSearchButton(const char* objectName, QWidget* parent) {
    return makeImageButton(objectName, QStringLiteral("executar"), kHintRunSearch, parent, {},
                           kInlineImageSize);
}

QHBoxLayout* boxWithButton(QWidget* box, QWidget* button) {
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    row->addWidget(box, 1);
    row->addWidget(button);
    return row;
}

QPlainTextEdit* makeNote(const char* objectName, const QStringList& lines, QWidget* parent,
                         bool wrap) {
    auto* note = new QPlainTextEdit(parent);
    note->setObjectName(QLatin1String(objectName));
    note->setPlainText(lines.join(u'\n'));
    note->setReadOnly(true);
    note->setLineWrapMode(wrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    note->setProperty("role", QStringLiteral("note"));
    return note;
}

QComboBox* makeChoiceBox(const char* objectName, const QStringList& items, QWidget* parent) {
    auto* box = new QComboBox(parent);
    box->setObjectName(QLatin1String(objectName));
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    box->addItems(items);
    box->setCurrentIndex(0);
    return box;
}

void addLabelled(QGridLayout* grid, int row, int column, QLabel* label, QWidget* field,
                 int columnSpan) {
    label->setBuddy(field);
    // Label and box stay close together; the grid's spacing separates the rows.
    auto* cell = new QVBoxLayout;
    cell->setSpacing(2);
    cell->addWidget(label);
    cell->addWidget(field);
    grid->addLayout(cell, row, column, 2, columnSpan, Qt::AlignTop);
}

void addLabelled(QGridLayout* grid, int row, int column, QLabel* label, QLayout* field,
                 QWidget* buddy, int columnSpan) {
    label->setBuddy(buddy);
    auto* cell = new QVBoxLayout;
    cell->setSpacing(2);
    cell->addWidget(label);
    cell->addLayout(field);
    grid->addLayout(cell, row, column, 2, columnSpan, Qt::AlignTop);
}

QVBoxLayout* makeBodyLayout(QWidget* body) {
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(18, 12, 18, 14);
    layout->setSpacing(8);
    return layout;
}

QGridLayout* makeSearchFilters(QWidget* body, QWidget* searchBox, QWidget* criterionBox,
                               QWidget* runButton) {
    auto* filters = new QGridLayout;
    filters->setHorizontalSpacing(12);
    filters->setVerticalSpacing(2);
    addLabelled(filters, 0, 0, makeLabel(QStringLiteral("Pesquisar"), body), searchBox);
    addLabelled(filters, 0, 1, makeLabel(QStringLiteral("No Campo"), body), criterionBox);
    filters->addWidget(runButton, 0, 2, 2, 1, Qt::AlignBottom);
    filters->setColumnMinimumWidth(0, 260);
    filters->setColumnMinimumWidth(1, 200);
    filters->setColumnStretch(3, 1);
    auto* edit = qobject_cast<QLineEdit*>(searchBox);
    auto* button = qobject_cast<ImageButton*>(runButton);
    if (edit && button)
        QObject::connect(edit, &QLineEdit::returnPressed, button, &ImageButton::clicked);
    return filters;
}

void setTabChain(std::initializer_list<QWidget*> widgets) {
    QWidget* previous = nullptr;
    for (QWidget* widget : widgets) {
        if (previous)
            QWidget::setTabOrder(previous, widget);
        previous = widget;
    }
}

} // namespace orvela
