#include "app/ui/main_window.h"
#include "data/common/image_button.h"
#include "data/core/app_data.h"
#include "registers/core/fiscal_data.h"
#include "window_helpers.h"

#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace orvela;
using namespace orvela::test;
using namespace Qt::StringLiterals;

namespace {

class FileOpenCatcher : public QObject {
    Q_OBJECT
public:
    FileOpenCatcher() { QDesktopServices::setUrlHandler(u"file"_s, this, "open"); }
    ~FileOpenCatcher() override { QDesktopServices::unsetUrlHandler(u"file"_s); }
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened.append(url); }
};

/// Answers every message box with `answer` (or OK), keeping its text.
class Answerer {
public:
    explicit Answerer(QMessageBox::StandardButton answer) {
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, [this, answer] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                texts.append(box->text());
                QAbstractButton* button = box->button(answer);
                if (!button)
                    button = box->button(QMessageBox::Ok);
                button->click();
            }
        });
        m_timer.start();
    }
    QStringList texts;

private:
    QTimer m_timer;
};

class InventoryBookPageTest : public WindowTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(WindowTest::SetUp());
        window->show();
        AppData& d = window->data();
        product(d, u"P1"_s, u"Entrada"_s, u"4"_s, u"8"_s);
        product(d, u"P2"_s, u"Saída"_s, u"1"_s, u"3"_s);
        QTest::mouseClick(at<QFrame>(*window, PageId::Menu, "Panel_Rel"), Qt::LeftButton);
        date = at<QLineEdit>(*window, PageId::Reports, "Edit_DataPosicao");
    }
    void insert(Table& table, std::initializer_list<std::pair<const char*, QString>> fields) {
        table.append();
        for (const auto& [name, text] : fields)
            table.fieldByName(QLatin1String(name)).setText(text);
        table.post();
    }
    void product(AppData& d, const QString& code, const QString& direction, const QString& quantity,
                 const QString& value) {
        insert(d.ADOTable_PRO075, {{"CODPRO", code}, {"DESPRO", u"Produto "_s + code}});
        insert(d.ADOTable_EST250, {{"CODPRO", code},
                                   {"SEQMOV", u"1"_s},
                                   {"DATMOV", u"02/01/2024"_s},
                                   {"ENTSAI", direction},
                                   {"TIPMOV", u"Movimento"_s},
                                   {"QTDMOV", quantity},
                                   {"VLRMOV", value}});
    }
    QString file(const QString& name) const { return QDir(folder()).filePath(name); }

    QLineEdit* date = nullptr;
};

} // namespace

TEST_F(InventoryBookPageTest, BookAndBlocoHRunForTheTypedDate) {
    FileOpenCatcher desktop;
    const QDate lastYearEnd(QDate::currentDate().year() - 1, 12, 31);
    EXPECT_EQ(date->text(), lastYearEnd.toString(u"dd/MM/yyyy"_s));
    auto* combo = at<QComboBox>(*window, PageId::Reports, "ComboBox_rel");
    ASSERT_EQ(combo->count(), 6);
    EXPECT_EQ(combo->itemText(5), u"Registro de Inventário"_s);
    combo->setCurrentIndex(5);
    date->setText(u"31/12/2024"_s);
    QTest::mouseClick(at<PanelButton>(*window, PageId::Reports, "Panel35"), Qt::LeftButton);
    ASSERT_EQ(desktop.opened.size(), 1);
    QFile html(file(u"REL_HTML.HTML"_s));
    ASSERT_TRUE(html.open(QIODevice::ReadOnly));
    EXPECT_TRUE(html.readAll().contains("\r\n8,00\r\n")) << "P1: 4 x 2";

    // Only reason 01 can be chosen; the others say what they require.
    auto* reasons = at<QComboBox>(*window, PageId::Reports, "ComboBox_MotInv");
    auto* model = qobject_cast<QStandardItemModel*>(reasons->model());
    ASSERT_TRUE(model);
    EXPECT_TRUE(model->item(0)->isEnabled());
    for (int i = 1; i < model->rowCount(); ++i)
        EXPECT_FALSE(model->item(i)->isEnabled()) << i;
    EXPECT_TRUE(model->item(1)->text().contains(u"H020"_s));
    EXPECT_TRUE(model->item(5)->text().contains(u"H030"_s));

    auto* button = at<PanelButton>(*window, PageId::Reports, "Panel_BlocoH");
    {
        // Record 0000 needs the company's fiscal data: nothing is asked or written.
        Answerer ok(QMessageBox::Ok);
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_EQ(ok.texts.size(), 1);
        EXPECT_TRUE(ok.texts[0].contains(u"Informe na página da empresa o nome, o CNPJ ou CPF"_s))
            << ok.texts[0].toStdString();
    }
    AppData& d = window->data();
    insert(d.ADOTable_Emp001,
           {{"CNPCPF", u"12345678000190"_s}, {"NOMEMP", u"Loja"_s}, {"SIGUFS", u"sp"_s}});
    writeCompanyFiscalData(d.db(), u"12345678000190"_s,
                           {u"110042490114"_s, u"3550308"_s, {}, u"A"_s, u"1"_s});
    {
        Answerer no(QMessageBox::No);
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_EQ(no.texts.size(), 1);
        EXPECT_TRUE(no.texts[0].contains(u"saldo negativo: corrija antes de entregar"_s));
        EXPECT_TRUE(no.texts[0].contains(u"P2 - Produto P2: -1"_s));
        EXPECT_TRUE(no.texts[0].contains(u"sem NCM"_s) &&
                    no.texts[0].contains(u"\nP1 - Produto P1"_s))
            << no.texts[0].toStdString();
    }
    EXPECT_FALSE(QFile::exists(file(u"BLOCO_H_20241231.TXT"_s)));
    auto* period = at<QLineEdit>(*window, PageId::Reports, "Edit_PeriodoEFD");
    period->setText(u"03/2025"_s);
    {
        Answerer yes(QMessageBox::Yes);
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_EQ(yes.texts.size(), 2);
        EXPECT_TRUE(yes.texts[1].contains(u"arquivo da EFD de 03/2025"_s))
            << yes.texts[1].toStdString();
    }
    QFile h(file(u"BLOCO_H_20241231.TXT"_s));
    ASSERT_TRUE(h.open(QIODevice::ReadOnly));
    const QByteArray written = h.readAll();
    EXPECT_TRUE(written.startsWith("|0000|019|0|01032025|31032025|Loja|12345678000190||SP|"))
        << written.toStdString();
    EXPECT_TRUE(written.contains("|0200|P1|Produto P1|||UN|00|||||||\r\n"));
    EXPECT_TRUE(written.contains("|H005|31122024|8,00|01|\r\n"
                                 "|H010|P1|UN|4,000|2,000000|8,00|0|||||\r\n|H990|4|\r\n"));
    EXPECT_FALSE(QFile::exists(file(u"BLOCO_0_20241231.TXT"_s)));

    // A date that is none stops with a readable message.
    date->setText(u"31/02/2025"_s);
    Answerer ok(QMessageBox::Ok);
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_EQ(ok.texts.size(), 1);
    EXPECT_TRUE(ok.texts[0].startsWith(u"Data de posição do estoque inválida"_s));
}

#include "test_inventory_book_page.moc"
