#pragma once

#include "widgets/ui/page.h"

#include <QDate>
#include <memory>

class QCalendarWidget;
class QLabel;

namespace orvela {

class AppData;
class DataSources;
class DBComboBox;
class DBEdit;
class DBGrid;
class DBNavigator;
class ImageButton;
class MovementPosting;
struct MovementTexts;

/// Entry of one stock movement (EST250): product, sequence, date, direction
/// and type, quantity and value, origin document, and the balance and
/// average price that the posting computation fills in.
///
/// The page moves texts between its boxes and the posting computation; the
/// computation's counter and product writes wait for the movement's post.
class MovementPage : public Page {
    Q_OBJECT
public:
    MovementPage(AppData& data, DataSources& sources, QWidget* parent = nullptr);
    ~MovementPage() override;

    /// Opens the movement table.
    void prepare() override;
    /// The picked code goes into the code box, as if typed.
    void receivePickedProduct(const QString& code) override;

public slots:
    /// The product search button: the product picker, mode "Movimento",
    /// only while the code box is empty.
    void Image26Click();
    void DBEdit_SEQMOVEnter();
    /// A click on the sequence, date, quantity, value, document or item box.
    void DBEdit_SEQMOVClick();
    /// Leaving the code box: the product's description and balance, or
    /// "Produto não cadastrado", beside it.
    void DBEdit_CodPRO_MOVExit();
    void DBEdit_DATMOVEnter();
    void DBEdit_DATMOVExit();
    void MonthCalendar_TES310_datmovClick(QDate date);
    void DBComboBox_EndSaiEnter();
    void DBComboBox_EndSaiExit();
    void DBComboBox_MovEnter();
    void DBComboBox_MovExit();
    /// The posting computation, on leaving the value box or entering the
    /// navigator bar; a conversion error is shown and changes nothing.
    void DBEdit_VLRMOVExit();

private:
    bool recordBeingEdited() const;
    MovementTexts boxes() const;
    void valueBoxExited();
    void navigatorEntered();
    /// Shows the product of the code box in Label_ProdutoMov; `balance`, when
    /// given, is the balance the movement leaves.
    void showProduct(const double* balance = nullptr);
    /// Before a post: an unregistered code asks first. False to stop it.
    bool confirmUnregisteredCode();

    DBEdit* DBEdit_CodPRO_MOV;
    /// Description and balance of the product of the code box.
    QLabel* Label_ProdutoMov;
    DBNavigator* DBNavigator2;
    DBEdit* DBEdit_SEQMOV;
    DBEdit* DBEdit_DATMOV;
    QCalendarWidget* MonthCalendar_TES310_datmov;
    DBComboBox* DBComboBox_EndSai;
    DBComboBox* DBComboBox_Mov;
    DBEdit* DBEdit_QTDMOV;
    DBEdit* DBEdit_VLRMOV;
    DBEdit* DBEdit15;
    DBEdit* DBEdit16;
    DBEdit* DBEdit_SALATU;
    DBEdit* DBEdit_PREMED;
    /// Product search, only while the code box is empty.
    ImageButton* Image26;
    ImageButton* Image_VoltarMov;
    /// Hidden: the previous-movement look-up's rows.
    DBGrid* DBGrid1;

    AppData& m_data;
    std::unique_ptr<MovementPosting> m_posting;
    bool m_computing = false;
    /// Set when leaving the value box sends the focus into the navigator bar:
    /// that entry belongs to the same focus change.
    bool m_navigatorEntryDone = false;
};

} // namespace orvela
