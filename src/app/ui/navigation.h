#pragma once

#include "widgets/ui/page.h"

class QFrame;
class QListWidget;

namespace orvela {

class AppData;
class DataSources;
class ImageButton;

/// The menu page (TabSheet1): twelve image buttons, each in its card, that
/// open the function pages. A menu button shows its page and lets it prepare
/// itself (Page::prepare); the pickers' routing is in widgets/ui/routing.h,
/// the page changes themselves in the main window.
class MenuPage : public Page {
    Q_OBJECT
public:
    MenuPage(AppData& data, DataSources& sources, QWidget* parent = nullptr);

public slots:
    void I_EmpClick();
    void I_GruposClick();
    void I_ProdutosClick();
    void I_MovClick();
    void I_ContClick();
    void I_ConsClick();
    void I_InvClick();
    /// "Consulta Estoque": the product picker as a product query.
    void Image20Click();
    void Image24Click();
    void Panel_RelClick();
    /// "Notas de Entrada": the suppliers' NF-e files.
    void I_NotasClick();
    /// Asks the desktop shell to open the user manual.
    void Image4Click();
    /// The stock alert link: the list of products below their minimum.
    void Label_AlertasClick();
    /// Counts the products below their minimum again, once the events
    /// waiting have run (several posts in a row count once).
    void scheduleAlertCount();

protected:
    void showEvent(QShowEvent* event) override;
    /// The arrow keys move between the cards as they stand on the screen.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void open(PageId id);
    void countAlerts();
    void openAlertProduct(const QString& code);

    AppData& m_data;
    bool m_alertCountPending = false;
    /// The cards' buttons in reading order, kColumns to a row.
    QList<ImageButton*> m_cards;
    static constexpr int kColumns = 4;
    QLabel* Label_Alertas;

    QLabel* Label_Versao;
    /// The working folder, where the database and the reports are, and the
    /// program's version.
    QLabel* Label_PastaDados;
    QFrame* Painel_Empresa;
    ImageButton* I_Emp;
    QFrame* Painel_GRupos;
    ImageButton* I_Grupos;
    QFrame* Painel_Produtos;
    ImageButton* I_Produtos;
    QFrame* Painel_EStoques;
    ImageButton* I_Mov;
    QFrame* Painel_Contagem;
    ImageButton* I_Cont;
    QFrame* Painel_Consulta;
    ImageButton* I_Cons;
    QFrame* Panel_Inventario;
    ImageButton* I_Inv;
    QFrame* Panel23;
    ImageButton* Image20;
    QFrame* Panel28;
    ImageButton* Image24;
    QFrame* Panel_Rel;
    ImageButton* Image33;
    QFrame* Panel_Notas;
    ImageButton* I_Notas;
    QFrame* Panel_Ajuda;
    ImageButton* Image4;
    /// Hidden: the lines of the report or export being written.
    QListWidget* listbox_Excel;
};

} // namespace orvela
