#pragma once

#include <QSize>
#include <QString>
#include <QStringList>
#include <initializer_list>

class QComboBox;
class QFrame;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLayout;
class QLineEdit;
class QPlainTextEdit;
class QVBoxLayout;
class QWidget;

// Builders shared by the pages, so that every page looks and is named alike.

namespace orvela {

class DataSource;
class DBEdit;
class DBGrid;
class ImageButton;
class PanelButton;

/// Hint of every button that leads back to the menu.
inline const QString kHintReturn = QStringLiteral("Volta ao Fluxo do Processo");
inline const QString kHintProductSearch = QStringLiteral("Pesquisa de Produtos");
inline const QString kHintRunSearch = QStringLiteral("Executa a pesquisa conforme definições");
inline const QString kHintInventorySearch = QStringLiteral("Pesquisar Inventários");
inline const QString kHintBackToInventory = QStringLiteral("Volta para Tela de Inventário");
inline const QString kHintExportWeb = QStringLiteral("Converte o resultado da pesquisa em Web");
inline const QString kHintExportExcel = QStringLiteral("Converte o resultado da pesquisa em excel");
inline const QString kHintExportXlsx =
    QStringLiteral("Converte o resultado da pesquisa em planilha XLSX (códigos, números e datas "
                   "como tais)");
inline const QString kCaptionReturn = QStringLiteral("Voltar");
/// Pictures of the buttons that stand beside a box, no taller than the box.
inline constexpr QSize kInlineImageSize{20, 20};

/// Makes the pictures of the image buttons available; the window calls it
/// once before building its pages.
void initWidgetResources();

QLabel* makeLabel(const QString& text, QWidget* parent, const char* objectName = nullptr);
/// A section caption ("1o Passo - ...").
QLabel* makeStepLabel(const QString& text, QWidget* parent, const char* objectName = nullptr);
/// `icon` names a file of the icon resource, without folder or extension.
ImageButton* makeImageButton(const char* objectName, const QString& icon, const QString& hint,
                             QWidget* parent, const QString& caption = {},
                             QSize imageSize = QSize(32, 32));
/// The return button of a page ("Volta ao Fluxo do Processo", "Voltar").
ImageButton* makeReturnButton(const char* objectName, QWidget* parent,
                              const QString& hint = kHintReturn);
/// An image button inside a named panel, as the pages lay some of them out.
QFrame* wrapInPanel(const char* panelName, QWidget* content, QWidget* parent);
PanelButton* makePanelButton(const char* panelName, const char* labelName, const QString& text,
                             QWidget* parent);
DBEdit* makeDBEdit(const char* objectName, DataSource* source, const char* field, QWidget* parent);
QLineEdit* makeLineEdit(const char* objectName, QWidget* parent);
/// A grid over `source`; result lists are read-only, registers are not.
DBGrid* makeDBGrid(const char* objectName, DataSource* source, QWidget* parent,
                   bool readOnly = true);
/// The button beside a search row that runs the search.
ImageButton* makeRunSearchButton(const char* objectName, QWidget* parent);
/// A box with its button (a picker, a search) close beside it.
QHBoxLayout* boxWithButton(QWidget* box, QWidget* button);
/// A read-only note holding `lines` as they stand.
QPlainTextEdit* makeNote(const char* objectName, const QStringList& lines, QWidget* parent,
                         bool wrap = true);
/// A plain editable combo box that starts with its first item as text.
QComboBox* makeChoiceBox(const char* objectName, const QStringList& items, QWidget* parent);

/// Puts `label` above `field` in column `column` of `grid`, spanning rows
/// `row` and `row + 1`, the way the pages line up their boxes.
void addLabelled(QGridLayout* grid, int row, int column, QLabel* label, QWidget* field,
                 int columnSpan = 1);
/// The same for a box with a button beside it; `buddy` is the box.
void addLabelled(QGridLayout* grid, int row, int column, QLabel* label, QLayout* field,
                 QWidget* buddy, int columnSpan = 1);

/// The body's column of sections, with the margins every page uses.
QVBoxLayout* makeBodyLayout(QWidget* body);
/// The search row of the search pages: the "Pesquisar" box, the "No Campo"
/// criterion box and the button that runs the search, which Enter in the
/// search box runs too.
QGridLayout* makeSearchFilters(QWidget* body, QWidget* searchBox, QWidget* criterionBox,
                               QWidget* runButton);

/// Chains the tab order of `widgets` in the given order.
void setTabChain(std::initializer_list<QWidget*> widgets);

} // namespace orvela
