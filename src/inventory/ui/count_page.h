#pragma once

#include "widgets/ui/page.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QFileDialog;
class QPlainTextEdit;

namespace orvela {

class AppData;
class DataSources;
class DBEdit;
class DBGrid;
class DBNavigator;
class ImageButton;

/// Counted quantities (EST265), typed one by one, in the grid, or imported
/// from a data collector's file. Counting is blind: no balance is shown.
class CountPage : public Page {
    Q_OBJECT
public:
    CountPage(AppData& data, DataSources& sources, QWidget* parent = nullptr);

    /// Sets the mode word "Contagem", opens the count table, empties the
    /// hidden inventory box, then AtualizaContagem.
    void prepare() override;
    /// A new count of the picked product.
    void receivePickedProduct(const QString& code) override;
    void reloadList() override { AtualizaContagem(); }

    void AtualizaContagem();

public slots:
    /// The product search button: the product picker, mode "Contagem".
    void Image18Click();
    /// After any button of the counts' navigator bar.
    void DBNavigator5Click();
    /// The collector import: a file chosen in OpenDialog1, one count per line.
    void Image34Click();

private:
    AppData& m_data;
    DBEdit* DBEdit7;
    DBEdit* DBEdit8;
    DBNavigator* DBNavigator5;
    DBGrid* DBGrid6;
    ImageButton* Image18;
    ImageButton* Image34;
    ImageButton* Image19;
    /// Hidden filter of the count view, with its hidden label.
    QLineEdit* Edit_INV_Contagem;
    QLabel* Label_INV_Contagem;
    QPlainTextEdit* Memo3;
    QPlainTextEdit* Memo4;
    /// Hidden: the lines of the collector file being imported.
    QListWidget* ListBox_imp;
    /// The file-open dialog, made when first needed.
    QFileDialog* OpenDialog1 = nullptr;
};

} // namespace orvela
