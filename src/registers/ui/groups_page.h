#pragma once

#include "widgets/ui/page.h"

class QFrame;

namespace orvela {

class AppData;
class DataSources;
class DBGrid;
class DBNavigator;
class ImageButton;

/// The list of stock groups (GRU075), edited in place in its grid, with a
/// navigator bar to add, delete, post and cancel.
class GroupsPage : public Page {
    Q_OBJECT
public:
    GroupsPage(AppData& data, DataSources& sources, QWidget* parent = nullptr);

private:
    DBGrid* DBGrid8;
    DBNavigator* DBNavigator6;
    QFrame* Panel1;
    ImageButton* Image2;
};

} // namespace orvela
