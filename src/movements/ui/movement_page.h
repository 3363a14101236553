#pragma once

#include "app/ui/page.h"

class QCalendarWidget;

namespace orvela {

class DataSource;
class DBComboBox;
class DBEdit;
class DBGrid;
class DBNavigator;
class ImageButton;

/// Entry of one stock movement (EST250): product, sequence, date, direction
/// and type, quantity and value, origin document, and the balance and
/// average price that the posting computation fills in.
class MovementPage : public Page {
    Q_OBJECT
public:
    MovementPage(DataSource* movements, DataSource* previousMovement, QWidget* parent = nullptr);

    DBEdit* DBEdit_CodPRO_MOV;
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
};

} // namespace orvela
