#include "widgets/ui/page.h"

#include "data/core/dataset.h"
#include "data/ui/image_button.h"
#include "widgets/ui/app_title.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace orvela {

Page::Page(PageId id, const QString& caption, const QString& title, QWidget* parent)
    : QWidget(parent)
    , m_id(id)
    , m_caption(caption) {
    setObjectName(pageObjectName(id));
    setAccessibleName(caption);

    auto* header = new QFrame(this);
    header->setObjectName(QStringLiteral("PageHeader"));
    m_banner = new QLabel(kApplicationTitle, header);
    m_banner->setObjectName(QStringLiteral("Label_Banner"));
    m_banner->setProperty("role", QStringLiteral("banner"));
    m_title = new QLabel(title, header);
    m_title->setObjectName(QStringLiteral("Label_Titulo"));
    m_title->setProperty("role", QStringLiteral("title"));

    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    texts->addWidget(m_banner);
    texts->addWidget(m_title);
    m_headerButtons = new QHBoxLayout;
    m_headerButtons->setSpacing(6);
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(14, 6, 10, 6);
    headerLayout->addLayout(texts);
    headerLayout->addStretch();
    headerLayout->addLayout(m_headerButtons);

    m_body = new QWidget(this);
    m_body->setObjectName(QStringLiteral("PageBody"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(header);
    layout->addWidget(m_body, 1);
}

void Page::addHeaderButton(QWidget* button) {
    m_headerButtons->addWidget(button, 0, Qt::AlignTop);
}

void Page::connectReturnToMenu(ImageButton* button) {
    connect(button, &ImageButton::clicked, this, [this] { host().returnToMenu(); });
}

void Page::openIfClosed(DataSet& dataSet) {
    if (!dataSet.isOpen())
        dataSet.open();
}

QString Page::firstColumnText(DataSet& dataSet) {
    if (!dataSet.isOpen() || dataSet.isEmpty())
        return {};
    return dataSet.field(0).text();
}

bool Page::locateExactly(DataSet& dataSet, const QString& column, const QString& code) {
    dataSet.first();
    // The prefix search finds where the candidates start; only an exact
    // code is taken.
    if (!dataSet.locate(column, code))
        return false;
    // Rows are read only as far as the search goes: a large result is
    // never counted to its end for a code found near its prefix.
    const int field = dataSet.fieldIndex(column);
    for (qsizetype row = dataSet.recNo();; ++row) {
        while (row >= dataSet.fetchedCount() && dataSet.canFetchMore())
            dataSet.fetchMore(512);
        if (row >= dataSet.fetchedCount())
            break;
        if (dataSet.textAt(row, field) == code) {
            dataSet.moveTo(row);
            return true;
        }
    }
    dataSet.first();
    return false;
}

PageHost& Page::host() const {
    Q_ASSERT(m_host);
    return *m_host;
}

void Page::prepare() {}

void Page::receivePickedProduct(const QString&) {}

void Page::receivePickedInventory(const QString&) {}

void Page::returnFromPicker(SearchMode) {}

void Page::reloadList() {}

} // namespace orvela
