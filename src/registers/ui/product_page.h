#pragma once

#include "registers/core/product_rules.h"
#include "widgets/ui/page.h"

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace orvela {

class AppData;
class DataSources;
class DBEdit;
class DBLookupComboBox;
class DBNavigator;
class ImageButton;

/// One product record (PRO075) with its group, location, stock limits,
/// prices and balance, and the replenishment suggestion in L_rep.
class ProductPage : public Page {
    Q_OBJECT
public:
    ProductPage(AppData& data, DataSources& sources, QWidget* parent = nullptr);

    /// What L_rep shows when there is no suggestion.
    static QString noSuggestion() { return noReplenishmentSuggestion(); }

    void prepare() override;
    void receivePickedProduct(const QString& code) override;

    /// The replenishment suggestion of the current product, in L_rep.
    void AtualizaSugestao();

public slots:
    /// Leaving the code box fills the empty numeric boxes with their defaults.
    void DBEdit1Exit();
    /// Leaving a numeric box empty gives it its default.
    void DBEdit_ESTMINExit();
    void DBEdit_ESTMAXExit();
    void DBEdit10Exit();
    void DBEdit13Exit();
    void DBEdit_ESTATUExit();
    /// Entering the balance box empty gives it "0".
    void DBEdit_ESTATUEnter();
    /// The product search button: the product picker, mode "Produto".
    void Image9Click();
    /// After any button of the navigator bar.
    void DBNavigator4Click();
    /// Typing in an item data box starts the product's edit, so that the
    /// navigator's post stores it with the product.
    void itemDataEdited();

protected:
    void showEvent(QShowEvent* event) override;

private:
    DBEdit* numberBox(ProductNumber number) const;
    /// Puts the default into the box when it is empty, as if typed: a record
    /// being browsed starts an edit, so what the page shows is what is stored.
    void putDefault(ProductNumber number);
    /// The item data boxes show what is kept for the product shown, or the
    /// defaults for a new one.
    void showItemData();
    /// Stores the boxes with the product, inside its post's transaction.
    void storeItemData();

    AppData& m_data;
    DBEdit* DBEdit1;
    DBEdit* DBEdit_DESPRO;
    DBEdit* DBEdit17;
    DBLookupComboBox* DBLookupComboBox3;
    DBEdit* DBEdit2;
    DBEdit* DBEdit_ESTMIN;
    DBEdit* DBEdit_ESTMAX;
    DBEdit* DBEdit10;
    DBEdit* DBEdit13;
    DBEdit* DBEdit_ESTATU;
    QLabel* L_rep;
    DBNavigator* DBNavigator4;
    QPlainTextEdit* Memo_Localizacao;
    QFrame* Panel2;
    ImageButton* Image3;
    QFrame* Panel6;
    ImageButton* Image9;
    QComboBox* ComboBox_TipoItem;
    QLineEdit* Edit_NCM;
    QLineEdit* Edit_CEST;
    /// The code the boxes were filled for (empty for a new product), and
    /// whether the user changed them since: only then does a post store them,
    /// whichever page posts the product.
    QString m_itemCode;
    bool m_itemEdited = false;
    /// The boxes wait for the page to show before reading the product's data.
    bool m_itemStale = false;
    bool m_startingEdit = false;
};

} // namespace orvela
