#pragma once

#include "widgets/ui/page.h"

#include "movements/core/movement_posting.h"

#include <QDate>
#include <memory>
#include <optional>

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
    /// Before a post: direction and type must be list values, a new
    /// movement is computed if it was not yet, and an unregistered code asks
    /// first. False to stop it (said to the user).
    bool checkBeforePost();
    bool confirmUnregisteredCode();
    /// Asked before typing changes a stored movement.
    bool confirmEditStored();
    /// After the bar's post: a new movement starts the next one; a changed
    /// stored one offers the recalculation of the products it touched.
    void afterPost();
    /// A box the computation reads changed after it ran on a new movement:
    /// it runs again at the post, on what is now typed.
    void inputChanged();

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
    /// What the last post did ("Movimento 3 de P1 lançado").
    QLabel* Label_StatusMov;

    AppData& m_data;
    std::unique_ptr<MovementPosting> m_posting;
    bool m_computing = false;
    /// Set when leaving the value box sends the focus into the navigator bar:
    /// that entry belongs to the same focus change.
    bool m_navigatorEntryDone = false;
    /// The boxes of the last computation that failed (its error shown): the
    /// focus coming back into the bar with nothing changed does not show it
    /// again (a window manager gives the focus back after the post refused).
    std::optional<MovementTexts> m_failedTexts;
    /// The date of the last movement posted here, proposed for the next.
    QDate m_lastDate;
    /// Read by the post check for afterPost.
    bool m_postingNew = false;
    QString m_postingCode;
    QString m_postingSequence;
    /// The product of a stored movement when its edit began.
    QString m_codeBeforeEdit;
};

} // namespace orvela
