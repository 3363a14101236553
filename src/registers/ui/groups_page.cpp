#include "registers/ui/groups_page.h"

#include "data/common/image_button.h"
#include "data/core/app_data.h"
#include "data/ui/data_source.h"
#include "data/ui/data_sources.h"
#include "data/ui/db_grid.h"
#include "data/ui/db_navigator.h"
#include "registers/core/key_guard.h"
#include "widgets/ui/page_builders.h"

#include <QLabel>
#include <QVBoxLayout>

namespace orvela {

GroupsPage::GroupsPage(AppData& data, DataSources& sources, QWidget* parent)
    : Page(PageId::Groups, QStringLiteral("T3_Grupos"), QStringLiteral("Grupos de Estoques"),
           parent) {
    QWidget* b = body();

    DBGrid8 = makeDBGrid("DBGrid8", sources.DataSource_GRU075, b, false);
    DBGrid8->setColumns({{QStringLiteral("Grupos de Estoques"), 400, QStringLiteral("GRUEST")}},
                        true);
    DBNavigator6 = new DBNavigator(b);
    DBNavigator6->setObjectName(QStringLiteral("DBNavigator6"));
    DBNavigator6->setDataSource(sources.DataSource_GRU075);

    Image2 = makeReturnButton("Image2", this);
    Panel1 = wrapInPanel("Panel1", Image2, this);
    addHeaderButton(Panel1);

    QVBoxLayout* layout = makeBodyLayout(b);
    layout->addWidget(
        makeStepLabel(QStringLiteral("1o Passo - Cadastrar os Grupos de Estoques"), b));
    layout->addWidget(DBGrid8, 1);
    layout->addWidget(DBNavigator6, 0, Qt::AlignLeft);

    connectReturnToMenu(Image2);
    setFirstBox(DBGrid8);

    // A name already in the list is refused with a plain message; the row
    // stays being edited so that the user can correct or cancel it.
    guardGroupName(data.ADOTable_GRU075);
}

} // namespace orvela
