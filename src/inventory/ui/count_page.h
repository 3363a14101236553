#pragma once

#include "widgets/ui/page.h"

#include "inventory/core/count_pool.h"

#include <QList>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QFileDialog;
class QPlainTextEdit;
class QPushButton;
class QTimer;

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
    /// The collector import: a file chosen in OpenDialog1, one count per line,
    /// summed up in a box at its end.
    void Image34Click();
    /// Enter in the scanner box: one reading of the code it holds.
    void Edit_LeituraReturn();
    /// Takes the session's last reading back (also Ctrl+Z in the scanner box).
    void Button_DesfazerLeituraClick();
    /// Enter in the code box: what a scanner typed there is taken as a
    /// reading (see readingTypedInCodeBox). False when it is not one.
    bool DBEdit7Return();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    /// One reading of `code`, shown under the scanner box; the scanner's
    /// focus is kept.
    void read(const QString& code);
    /// The code a scanner typed into the code box: all of a new count's box
    /// while its quantity is empty, or what was typed after an existing
    /// count's code. Empty when the box holds no such thing.
    QString readingTypedInCodeBox() const;
    /// Names the inventories being counted (those in "Aberto").
    void showOpenInventories();
    /// Shows `text` under the scanner box, in red for a refusal.
    void showReading(const QString& text, bool refused);
    /// Reloads the count grid once readings stop coming for a moment.
    void refreshCountsSoon();
    void refreshCounts();
    /// Stores a count typed and not yet posted, as the grid's own append would.
    void postTypedCount();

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
    /// Counting by scanner: the code box, the quantity each reading adds,
    /// the last reading, undo and the codes read that are no product.
    QLineEdit* Edit_Leitura;
    QLineEdit* Edit_QtdLeitura;
    QLabel* Label_Leitura;
    QPushButton* Button_DesfazerLeitura;
    QListWidget* ListBox_NaoCadastrados;
    /// This session's readings, the last one last: what undo takes back.
    QList<ScanReading> m_readings;
    /// The inventory being counted: its code and date.
    QLabel* Label_InventarioContagem;
    /// The import adds up a code that comes again instead of keeping its first count.
    QCheckBox* CheckBox_SomarRepetidas;
    QTimer* m_refresh;
    qint64 m_lastRow = -1;
};

} // namespace orvela
