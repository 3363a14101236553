#include "data/core/command.h"
#include "invoices/ui/invoice_page.h"
#include "support/nfe_samples.h"
#include "widgets/ui/routing.h"
#include "window_helpers.h"

#include <QFile>
#include <QLineEdit>
#include <QTableWidget>

using namespace orvela;
using namespace orvela::test;
using namespace Qt::StringLiterals;

namespace {

class InvoicePageTest : public WindowTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(WindowTest::SetUp());
        Command(data().db(), u"insert into EMP001 (CNPCPF) values (:d)"_s).bind(0, kCompany).run();
        for (const QString& code : {u"7891234567895"_s, u"P2"_s})
            Command(data().db(), u"insert into PRO075 (CODPRO, DESPRO, PRECUS, PREVEN, ESTMIN,"
                                 " ESTMAX, ESTATU, UNIPRO) values (:c, 'X', 0, 0, 1, 1, 0, 'UN')"_s)
                .bind(0, code)
                .run();
        window->show();
    }
    QString file(const InvoiceSample& s) {
        const QString path = QDir(folder()).filePath(u"nfe%1.xml"_s.arg(s.number));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(nfeXml(s));
        return path;
    }
    QStringList column(const char* grid, int column) {
        auto* table = at<QTableWidget>(*window, PageId::Invoices, grid);
        QStringList texts;
        for (int row = 0; table && row < table->rowCount(); ++row)
            texts << table->item(row, column)->text().section(u':', 0, 0);
        return texts;
    }
};

} // namespace

TEST_F(InvoicePageTest, MatchesAnItemThroughThePickerAndPostsTheReadyInvoices) {
    clickImage(*window, PageId::Menu, "I_Notas");
    ASSERT_TRUE(sheet(*window, 14)->isVisible());
    InvoiceSample matched;
    matched.items = {{u"A1"_s, u"7891234567895"_s}};
    InvoiceSample unmatched;
    unmatched.number = 2;
    unmatched.items = {{u"Z9"_s}, {u"Z8"_s, u"SEM GTIN"_s, u"CX"_s, u"2.0000"_s, u"24.00"_s}};
    InvoiceSample test;
    test.number = 3;
    test.environment = u"2"_s;
    auto& page = pageAs<InvoicePage>(*window, PageId::Invoices);
    page.loadFiles({file(matched), file(unmatched), file(test)});
    EXPECT_EQ(column("Grid_Notas", 4),
              (QStringList{u"pronta para lançar"_s, u"pendente"_s, u"recusada"_s}));

    // Both items of the second invoice, the box of 12 with its factor.
    auto* invoices = at<QTableWidget>(*window, PageId::Invoices, "Grid_Notas");
    auto* items = at<QTableWidget>(*window, PageId::Invoices, "Grid_Itens");
    auto* factor = at<QLineEdit>(*window, PageId::Invoices, "Edit_Fator");
    invoices->setCurrentCell(1, 0);
    for (const auto& [row, text] : {std::pair{0, u"1"_s}, std::pair{1, u"12"_s}}) {
        items->setCurrentCell(row, 0);
        factor->setText(text);
        clickImage(*window, PageId::Invoices, "Image_Produto");
        ASSERT_TRUE(sheet(*window, 6)->isVisible());
        EXPECT_EQ(window->OrigemPesquisa(), SearchMode::NotaEntrada);
        returnPickedProduct(*window, u"P2"_s);
        ASSERT_TRUE(sheet(*window, 14)->isVisible());
    }
    EXPECT_EQ(column("Grid_Itens", 5), (QStringList{u"P2 (UN)"_s, u"P2 (UN)"_s}));
    EXPECT_EQ(column("Grid_Itens", 6), (QStringList{u"1"_s, u"12"_s}));
    EXPECT_EQ(column("Grid_Notas", 4),
              (QStringList{u"pronta para lançar"_s, u"pronta para lançar"_s, u"recusada"_s}));

    clickPanel(*window, PageId::Invoices, "Panel_LancarTodas");
    EXPECT_EQ(column("Grid_Notas", 4), (QStringList{u"lançada"_s, u"lançada"_s, u"recusada"_s}));
    EXPECT_EQ(
        stored(u"select CODPRO, QTDMOV, DOCORI, SEQDOC from EST250 order by CODPRO, SEQMOV"_s),
        u"7891234567895|1|1234|1 / P2|1|2|1 / P2|24|2|2"_s);
    // Read again, the posted invoices are already imported.
    page.loadFiles({file(matched)});
    EXPECT_EQ(column("Grid_Notas", 4).first(), u"já importada"_s);
}
