#pragma once

#include "app/ui/page.h"

class QFrame;

namespace orvela {

class DataSource;
class DBGrid;
class ImageButton;

/// The list of stock groups (GRU075), edited in place in its grid.
class GroupsPage : public Page {
    Q_OBJECT
public:
    explicit GroupsPage(DataSource* groups, QWidget* parent = nullptr);

    DBGrid* DBGrid8;
    QFrame* Panel1;
    ImageButton* Image2;
};

} // namespace orvela
