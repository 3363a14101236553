#pragma once

#include "app/ui/page.h"

class QFrame;

namespace orvela {

class DataSource;
class DBComboBox;
class DBEdit;
class DBGrid;
class DBMemo;
class DBNavigator;
class ImageButton;
class PanelButton;

/// An inventory's header (EST260) and the list of its selected products
/// (EST262), with the steps that carry the inventory to its close.
class InventoryPage : public Page {
    Q_OBJECT
public:
    InventoryPage(DataSource* header, DataSource* items, QWidget* parent = nullptr);

    DBEdit* DBEdit_codInv;
    DBEdit* DBEdit_DATENV;
    DBComboBox* DBComboBox2;
    DBMemo* DBMemo1;
    DBNavigator* DBNavigator3;
    DBGrid* DBGrid3;
    PanelButton* Panel10;
    PanelButton* Panel11;
    PanelButton* Panel12;
    ImageButton* Image23;
    ImageButton* Image14;
    ImageButton* Image12;
};

} // namespace orvela
