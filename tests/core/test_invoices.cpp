#include "data/core/command.h"
#include "data/core/database.h"
#include "data/core/errors.h"
#include "invoices/core/invoice_import.h"
#include "invoices/core/invoice_rules.h"
#include "support/nfe_samples.h"
#include "test_store.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace orvela;
using namespace orvela::test;
using namespace Qt::StringLiterals;

namespace {

NfeFile read(const QByteArray& bytes, qint64 bound = kMaxInvoiceFileBytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return readNfe(buffer, bound);
}

} // namespace

TEST(NfeReader, RefusesWhatIsNotAnAuthorisableInvoice) {
    const QByteArray laughs =
        "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lol\">"
        "<!ENTITY lol2 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">"
        "<!ENTITY lol3 \"&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;\">]>"
        "<nfeProc xmlns=\"http://www.portalfiscal.inf.br/nfe\">&lol3;</nfeProc>";
    const QByteArray external =
        "<?xml version=\"1.0\"?><!DOCTYPE nfeProc [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
        "<nfeProc xmlns=\"http://www.portalfiscal.inf.br/nfe\"><x>&x;</x></nfeProc>";
    InvoiceSample consumer;
    consumer.model = u"65"_s;
    QByteArray badKey = nfeXml({});
    badKey.replace(accessKey({}).toUtf8(), accessKey({}).left(43).toUtf8() + "9");
    QByteArray badNumber = nfeXml({});
    badNumber.replace("<vProd>10.00</vProd>", "<vProd>10,00</vProd>");
    const std::pair<QByteArray, const char*> cases[] = {
        {laughs, "DTD"},
        {external, "DTD"},
        {"isto não é xml", "não é uma NF-e"},
        {"<html><body/></html>", "não é uma NF-e"},
        {"<cteProc xmlns=\"http://www.portalfiscal.inf.br/cte\"/>", "CT-e"},
        {nfeXml(consumer), "modelo 65"},
        {badKey, "chave de acesso"},
        {badNumber, "vProd"},
        {nfeXml({}).left(300), "danificado"},
    };
    for (const auto& [bytes, reason] : cases) {
        SCOPED_TRACE(bytes.left(60).toStdString());
        const NfeFile file = read(bytes);
        EXPECT_EQ(file.kind, NfeFile::Kind::Refused);
        EXPECT_TRUE(file.reason.contains(QString::fromUtf8(reason))) << file.reason.toStdString();
    }
    EXPECT_TRUE(read(nfeXml({}), 500).reason.contains(u"grande demais"_s));
}

TEST(NfeReader, ReadsItemsAndTheirCost) {
    InvoiceSample s;
    s.items = {
        {u"A1"_s, u"7891234567895"_s, u"CX"_s, u"2.0000"_s, u"120.00"_s,
         u"<vFrete>6.00</vFrete><vSeg>1.50</vSeg><vDesc>10.00</vDesc><vOutro>0.50</vOutro>"_s,
         u"<ICMS><ICMS10><vICMS>12.00</vICMS><vICMSST>8.25</vICMSST><vFCPST>1.10</vFCPST>"
         "</ICMS10></ICMS><IPI><IPITrib><vIPI>4.40</vIPI></IPITrib></IPI>"_s,
         u"<cEANTrib>7891234567802</cEANTrib><uTrib>UN</uTrib><qTrib>24.0000</qTrib>"_s},
        {u"B2"_s},
    };
    const NfeFile file = read(nfeXml(s));
    ASSERT_EQ(file.kind, NfeFile::Kind::Invoice) << file.reason.toStdString();
    const Invoice& inv = file.invoice;
    EXPECT_EQ(inv.key, accessKey(s));
    EXPECT_EQ(inv.number, u"1234"_s);
    EXPECT_EQ(inv.entry, QDate(2026, 11, 20));
    EXPECT_EQ(inv.issued, QDate(2026, 11, 18));
    EXPECT_EQ(inv.status, u"100"_s);
    ASSERT_EQ(inv.items.size(), 2);
    const InvoiceItem& a = inv.items.at(0);
    EXPECT_EQ(a.gtin, u"7891234567895"_s);
    EXPECT_EQ(a.taxGtin, u"7891234567802"_s);
    EXPECT_TRUE(inv.items.at(1).gtin.isEmpty()); // "SEM GTIN"
    // 120 - 10 + 6 + 1.5 + 0.5 + 4.4 + 8.25 + 1.1
    EXPECT_DOUBLE_EQ(itemCost(a, false), 131.75);
    EXPECT_DOUBLE_EQ(itemCost(a, true), 119.75);
    const StockQuantity q = stockQuantity(a, factorFromTaxUnit(a, u"un"_s), false);
    EXPECT_DOUBLE_EQ(q.quantity, 24);
    EXPECT_DOUBLE_EQ(q.value, 131.75);
    EXPECT_DOUBLE_EQ(factorFromTaxUnit(a, u"CX"_s), 1);
    EXPECT_TRUE(validAccessKey(u"35261111222333000181550010000012341000000010"_s));
    EXPECT_FALSE(validAccessKey(u"35261111222333000181550010000012341000000011"_s));
}

TEST(NfeRules, RefusesInvoicesTheCompanyMustNotPost) {
    const auto refusal = [](InvoiceSample s) {
        return invoiceRefusal(read(nfeXml(s)).invoice, kCompany);
    };
    EXPECT_EQ(refusal({}), QString());
    InvoiceSample s;
    s.protocol = false;
    EXPECT_TRUE(refusal(s).contains(u"protNFe"_s));
    s = {};
    s.status = u"110"_s;
    EXPECT_TRUE(refusal(s).startsWith(u"não autorizada"_s));
    s = {};
    s.environment = u"2"_s;
    EXPECT_TRUE(refusal(s).contains(u"homologação"_s));
    s = {};
    s.recipient = u"99888777000166"_s;
    EXPECT_TRUE(refusal(s).contains(u"destinatário"_s));
    s = {};
    s.issuer = u"12345678000195"_s;
    EXPECT_TRUE(refusal(s).contains(u"própria empresa"_s));
    EXPECT_TRUE(invoiceRefusal(read(nfeXml({})).invoice, {}).contains(u"cadastro"_s));
    s = {};
    s.status = u"150"_s; // authorised late
    EXPECT_EQ(refusal(s), QString());
    QByteArray ownEntry = nfeXml({});
    ownEntry.replace("<tpNF>1</tpNF>", "<tpNF>0</tpNF>");
    EXPECT_TRUE(invoiceRefusal(read(ownEntry).invoice, kCompany).contains(u"tpNF 0"_s));
}

namespace {

class InvoiceImportTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::unique_ptr<Database> db = teststore::openStore(dir.path());
    std::unique_ptr<InvoiceStore> store = openInvoiceStore(*db);
    InvoiceImporter importer{*db, *store};

    void SetUp() override {
        Command(*db, u"insert into EMP001 (CNPCPF, NOMEMP) values (:d, 'Loja')"_s)
            .bind(0, kCompany)
            .run();
        for (const auto& [code, unit] :
             {std::pair{u"7891234567895"_s, u"UN"_s}, std::pair{u"P2"_s, u"UN"_s}})
            Command(*db, u"insert into PRO075 (CODPRO, DESPRO, PRECUS, PREVEN, ESTMIN, ESTMAX,"
                         " ESTATU, UNIPRO) values (:c, 'Produto', 0, 0, 1, 1, 0, :u)"_s)
                .bind(0, code)
                .bind(1, unit)
                .run();
    }
    QString file(const InvoiceSample& s) {
        const QString path = dir.filePath(u"nfe%1.xml"_s.arg(s.number));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(nfeXml(s));
        return path;
    }
    /// The stored entries: product, quantity, value, DOCORI, SEQDOC, date, balance.
    QStringList movements() {
        Command read(*db, u"select CODPRO, SEQMOV, QTDMOV, VLRMOV, DOCORI, SEQDOC, DATMOV,"
                          " ENTSAI, ESTATU from EST250 order by CODPRO, SEQMOV"_s);
        QStringList rows;
        while (read.next())
            rows << u"%1 %2 %3 %4 %5 %6 %7 %8 %9"_s.arg(read.value(0).toString())
                        .arg(read.value(1).toDouble())
                        .arg(read.value(2).toDouble())
                        .arg(read.value(3).toDouble())
                        .arg(read.value(4).toString())
                        .arg(read.value(5).toDouble())
                        .arg(read.value(6).toDate().toString(Qt::ISODate), read.value(7).toString())
                        .arg(read.value(8).toDouble());
        return rows;
    }
};

} // namespace

TEST_F(InvoiceImportTest, PostsMatchedItemsOnceAndRemembersHandMatches) {
    InvoiceSample s;
    s.items = {
        {u"A1"_s, u"7891234567895"_s, u"UN"_s, u"3.0000"_s, u"30.00"_s, u"<vFrete>3.00</vFrete>"_s},
        {u"CX12"_s, u"SEM GTIN"_s, u"CX"_s, u"2.0000"_s, u"48.00"_s, u"<vDesc>4.00</vDesc>"_s,
         u"<IPI><IPITrib><vIPI>2.00</vIPI></IPITrib></IPI>"_s}};
    InvoicePlan plan = importer.plan(file(s));
    ASSERT_EQ(plan.state, InvoicePlan::State::Pending) << plan.refusal.toStdString();
    EXPECT_EQ(plan.items.at(0).source, MatchSource::Gtin);
    EXPECT_TRUE(plan.items.at(1).product.isEmpty()); // unknown supplier code
    EXPECT_THROW(importer.post(plan), Error);
    EXPECT_THROW(importer.choose(plan, 1, u"NOPE"_s, 12), Error);
    importer.choose(plan, 1, u"P2"_s, 12);
    ASSERT_EQ(plan.state, InvoicePlan::State::Ready);
    importer.post(plan);
    EXPECT_EQ(plan.stateText(), u"lançada"_s);
    const QStringList once = {u"7891234567895 1 3 33 1234 1 2026-11-20 Entrada 3"_s,
                              u"P2 1 24 46 1234 2 2026-11-20 Entrada 24"_s};
    EXPECT_EQ(movements(), once);

    // Again: nothing more is posted.
    EXPECT_EQ(importer.plan(file(s)).state, InvoicePlan::State::AlreadyImported);
    // The next invoice of that supplier finds the box by its code.
    s.number = 1235;
    plan = importer.plan(file(s));
    ASSERT_EQ(plan.state, InvoicePlan::State::Ready);
    EXPECT_EQ(plan.items.at(1).source, MatchSource::Remembered);
    EXPECT_DOUBLE_EQ(plan.items.at(1).factor, 12);
    importer.post(plan);
    EXPECT_EQ(movements().last(), u"P2 2 24 46 1235 2 2026-11-20 Entrada 48"_s);
}

TEST_F(InvoiceImportTest, AFolderPostsWhatMatchesAndTellsEachInvoice) {
    InvoiceSample matched;
    matched.items = {{u"A1"_s, u"7891234567895"_s}};
    InvoiceSample unmatched;
    unmatched.number = 2;
    unmatched.items = {{u"Z9"_s}};
    InvoiceSample test;
    test.number = 3;
    test.environment = u"2"_s;
    file(matched);
    file(unmatched);
    file(test);
    QFile bad(dir.filePath(u"sub/lol.xml"_s));
    QDir(dir.path()).mkdir(u"sub"_s);
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("<!DOCTYPE a [<!ENTITY a \"aaaa\">]><a>&a;</a>");
    bad.close();
    // The command's lines: key (the file's name without one), supplier, number, state.
    QStringList lines;
    const int status = runInvoiceImport(importer, {dir.path()}, [&](const QString& line) {
        const QStringList f = line.split(u" | "_s);
        lines << f.first().right(12) + u" "_s + f.value(2) + u" "_s + f.last().section(u':', 0, 0);
    });
    EXPECT_EQ(lines,
              (QStringList{accessKey(matched).right(12) + u" 1234 lançada"_s,
                           accessKey(unmatched).right(12) + u" 2 pendente"_s,
                           accessKey(test).right(12) + u" 3 recusada"_s, u"lol.xml  recusada"_s}));
    EXPECT_EQ(status, 1);
    lines.clear();
    EXPECT_EQ(runInvoiceImport(importer, {dir.filePath(u"nfe1234.xml"_s)},
                               [&](const QString& l) { lines << l.section(u" | "_s, 3); }),
              0);
    EXPECT_EQ(lines, QStringList{u"já importada"_s});
    EXPECT_EQ(movements().size(), 1);
}

TEST_F(InvoiceImportTest, ASuppliersCancellationReversesThePostedEntriesOnce) {
    Command(*db, u"update PRO075 set PREVEN = 9 where CODPRO = 'P2'"_s).run();
    InvoiceSample s;
    s.items = {{u"CX12"_s, u"SEM GTIN"_s, u"CX"_s, u"2.0000"_s, u"48.00"_s}};
    InvoicePlan plan = importer.plan(file(s));
    importer.choose(plan, 0, u"P2"_s, 12);
    importer.post(plan);
    const QString event = dir.filePath(u"cancel.xml"_s);
    QFile f(event);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(cancellationXml(accessKey(s)));
    f.close();
    plan = importer.plan(event);
    ASSERT_EQ(plan.state, InvoicePlan::State::Cancellation) << plan.refusal.toStdString();
    importer.reverse(plan, QDate(2026, 11, 22));
    EXPECT_EQ(movements(), (QStringList{u"P2 1 24 48 1234 1 2026-11-20 Entrada 24"_s,
                                        u"P2 2 24 48 1234 1 2026-11-22 Saída 0"_s}));
    Command price(*db, u"select PREVEN, ESTATU from PRO075 where CODPRO = 'P2'"_s);
    ASSERT_TRUE(price.next());
    EXPECT_EQ(price.value(0).toDouble(), 9); // no sale
    EXPECT_EQ(importer.plan(event).stateText(), u"estornada"_s);
    EXPECT_THROW(importer.reverse(plan, QDate(2026, 11, 22)), Error);
    // A cancellation the tax office did not register is refused.
    QBuffer unregistered;
    unregistered.setData(cancellationXml(accessKey(s), u"573"_s));
    unregistered.open(QIODevice::ReadOnly);
    EXPECT_EQ(importer.plan(readNfe(unregistered)).state, InvoicePlan::State::Refused);
}

TEST_F(InvoiceImportTest, ANewProductTakesTheItemsDescriptionUnitNcmAndCest) {
    InvoiceSample s;
    s.items = {{u"Z9"_s, u"SEM GTIN"_s, u"PC"_s}};
    InvoicePlan plan = importer.plan(file(s));
    ASSERT_EQ(plan.state, InvoicePlan::State::Pending);
    EXPECT_THROW(importer.createProduct(plan, 0, u"P2"_s, {}), Error); // taken
    importer.createProduct(plan, 0, u"NOVO"_s, {});
    EXPECT_EQ(plan.state, InvoicePlan::State::Ready);
    Command read(*db, u"select DESPRO, UNIPRO, CODNCM, CODCES from PRO075, PRO076"
                      " where PRO075.CODPRO = 'NOVO' and PRO076.CODPRO = 'NOVO'"_s);
    ASSERT_TRUE(read.next());
    EXPECT_EQ(read.value(0).toString() + read.value(1).toString() + read.value(2).toString() +
                  read.value(3).toString(),
              u"Item Z9PC847130122100100"_s);
}

TEST_F(InvoiceImportTest, TheCompanysIcmsSettingIsKeptAndLowersTheCost) {
    EXPECT_FALSE(importer.subtractsRecoverableIcms());
    importer.setSubtractRecoverableIcms(true);
    InvoiceImporter again(*db, *store);
    ASSERT_TRUE(again.subtractsRecoverableIcms());
    InvoiceSample s;
    s.items = {{u"A1"_s,
                u"7891234567895"_s,
                u"UN"_s,
                u"1.0000"_s,
                u"10.00"_s,
                {},
                u"<ICMS><ICMS00><vICMS>1.80</vICMS></ICMS00></ICMS>"_s}};
    InvoicePlan plan = again.plan(file(s));
    again.post(plan);
    EXPECT_EQ(movements(), QStringList{u"7891234567895 1 1 8.2 1234 1 2026-11-20 Entrada 1"_s});
}
