#include "reports/core/bloco_h.h"

#include "data/core/errors.h"
#include "data/core/value_text.h"
#include "reports/core/inventory_book.h"
#include "reports/core/line_list.h"

#include <QFileInfo>
#include <QMap>
#include <QSaveFile>

#include <algorithm>

namespace orvela {

namespace {

const Regional kFileNumbers = Regional::brazilian();

/// A data text as one field: no field separator, no line break, Latin-1
/// only (what the file's character set cannot hold becomes "?").
QString field(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        if (c == u'|')
            continue;
        if (c == u'\r' || c == u'\n' || c == u'\t' || (c.unicode() >= 0x80 && c.unicode() < 0xA0))
            out += u' ';
        else if (c.unicode() > 0xFF)
            out += u'?';
        else
            out += c;
    }
    return out.trimmed();
}

QString line(const QStringList& fields) {
    return u'|' + fields.join(u'|') + u'|';
}

/// The unit as the files name it: "UN" when the product has none; the
/// layout allows six characters.
QString unitOf(const StockPosition& p) {
    const QString unit = field(p.unit).left(6).trimmed();
    return unit.isEmpty() ? QStringLiteral("UN") : unit;
}

QString unitDescription(const QString& unit) {
    static const QMap<QString, QString> known = {
        {QStringLiteral("UN"), QStringLiteral("Unidade")},
        {QStringLiteral("UND"), QStringLiteral("Unidade")},
        {QStringLiteral("PC"), QStringLiteral("Peça")},
        {QStringLiteral("PÇ"), QStringLiteral("Peça")},
        {QStringLiteral("KG"), QStringLiteral("Quilograma")},
        {QStringLiteral("G"), QStringLiteral("Grama")},
        {QStringLiteral("T"), QStringLiteral("Tonelada")},
        {QStringLiteral("L"), QStringLiteral("Litro")},
        {QStringLiteral("LT"), QStringLiteral("Litro")},
        {QStringLiteral("ML"), QStringLiteral("Mililitro")},
        {QStringLiteral("M"), QStringLiteral("Metro")},
        {QStringLiteral("MT"), QStringLiteral("Metro")},
        {QStringLiteral("M2"), QStringLiteral("Metro quadrado")},
        {QStringLiteral("M3"), QStringLiteral("Metro cúbico")},
        {QStringLiteral("CX"), QStringLiteral("Caixa")},
        {QStringLiteral("PCT"), QStringLiteral("Pacote")},
        {QStringLiteral("DZ"), QStringLiteral("Dúzia")},
        {QStringLiteral("PAR"), QStringLiteral("Par")},
        {QStringLiteral("RL"), QStringLiteral("Rolo")},
        {QStringLiteral("SC"), QStringLiteral("Saco")},
        {QStringLiteral("FD"), QStringLiteral("Fardo")},
        {QStringLiteral("GL"), QStringLiteral("Galão")},
    };
    return known.value(unit.toUpper(), unit);
}

QByteArray latin1Lines(const QStringList& lines) {
    QByteArray bytes;
    for (const QString& l : lines) {
        for (QChar c : l)
            bytes += c.unicode() > 0xFF ? '?' : char(c.unicode());
        bytes += "\r\n";
    }
    return bytes;
}

void save(const QStringList& lines, const QString& path) {
    const QByteArray bytes = latin1Lines(lines);
    QSaveFile file(path);
    const auto fail = [&] {
        throw Error(QStringLiteral("Não foi possível gravar o arquivo \"") +
                        QFileInfo(path).filePath() + QStringLiteral("\": ") + file.errorString(),
                    ErrorKind::Io);
    };
    if (!file.open(QIODevice::WriteOnly))
        fail();
    if (file.write(bytes) != bytes.size())
        fail();
    if (!file.commit())
        fail();
}

} // namespace

const QList<InventoryReason>& inventoryReasons() {
    static const QList<InventoryReason> reasons = {
        {QStringLiteral("01"), QStringLiteral("01 – No final no período")},
        {QStringLiteral("02"),
         QStringLiteral("02 – Na mudança de forma de tributação da mercadoria (ICMS)")},
        {QStringLiteral("03"), QStringLiteral("03 – Na solicitação da baixa cadastral, "
                                              "paralisação temporária e outras situações")},
        {QStringLiteral("04"), QStringLiteral("04 – Na alteração de regime de pagamento – "
                                              "condição do contribuinte")},
        {QStringLiteral("05"), QStringLiteral("05 – Por determinação dos fiscos")},
        {QStringLiteral("06"), QStringLiteral("06 – Para controle das mercadorias sujeitas ao "
                                              "regime de substituição tributária – "
                                              "restituição/ressarcimento/complementação")},
    };
    return reasons;
}

FiscalInventory fiscalInventory(const std::vector<StockPosition>& positions, const QDate& date,
                                const QString& reasonCode) {
    const auto& reasons = inventoryReasons();
    if (std::none_of(reasons.begin(), reasons.end(),
                     [&](const InventoryReason& r) { return r.code == reasonCode; }))
        throw Error(QStringLiteral("Motivo do inventário \"") + reasonCode +
                    QStringLiteral("\" desconhecido: escolha um motivo da lista."));
    if (!date.isValid())
        throw Error(QStringLiteral("Data do inventário inválida."));

    std::vector<const StockPosition*> held;
    FiscalInventory files;
    for (const StockPosition& p : positions) {
        if (p.quantity > 0)
            held.push_back(&p);
        else if (p.quantity < 0)
            files.negative.push_back(p);
    }
    std::sort(held.begin(), held.end(),
              [](const StockPosition* a, const StockPosition* b) { return a->code < b->code; });

    QStringList items;
    QMap<QString, QString> units; // unit -> description, in order
    QStringList itemRecords;
    for (const StockPosition* p : held) {
        const qint64 value = valueCents(*p);
        files.totalCents += value;
        const QString code = field(p->code);
        const QString unit = unitOf(*p);
        units.insert(unit, field(unitDescription(unit)));
        items << line({QStringLiteral("H010"), code, unit,
                       formatFixed(p->quantity, 3, kFileNumbers),
                       formatFixed(p->averagePrice, 6, kFileNumbers),
                       formatFixed(double(value) / 100.0, 2, kFileNumbers), QStringLiteral("0"),
                       QString(), QString(), QString(), QString()});
        // Barcode, former code, item type, NCM and the tax fields: the
        // product register does not hold them.
        itemRecords << line({QStringLiteral("0200"), code, field(p->description), QString(),
                             QString(), unit, QString(), QString(), QString(), QString(), QString(),
                             QString(), QString()});
    }
    files.items = int(items.size());

    files.blockH << line({QStringLiteral("H001"), QStringLiteral("0")})
                 << line({QStringLiteral("H005"), date.toString(QStringLiteral("ddMMyyyy")),
                          formatFixed(double(files.totalCents) / 100.0, 2, kFileNumbers),
                          reasonCode});
    files.blockH << items;
    files.blockH << line({QStringLiteral("H990"), QString::number(files.blockH.size() + 1)});

    for (auto it = units.cbegin(); it != units.cend(); ++it)
        files.block0 << line({QStringLiteral("0190"), it.key(), it.value()});
    files.block0 << itemRecords;
    return files;
}

QString blockHFileName(const QDate& date) {
    return QStringLiteral("BLOCO_H_") + date.toString(QStringLiteral("yyyyMMdd")) +
           QStringLiteral(".TXT");
}

QString block0FileName(const QDate& date) {
    return QStringLiteral("BLOCO_0_") + date.toString(QStringLiteral("yyyyMMdd")) +
           QStringLiteral(".TXT");
}

QStringList writeFiscalInventory(const FiscalInventory& files, const QDate& date,
                                 const QString& directory) {
    const QString hPath = reportPath(directory, blockHFileName(date));
    const QString zeroPath = reportPath(directory, block0FileName(date));
    save(files.blockH, hPath);
    save(files.block0, zeroPath);
    return {hPath, zeroPath};
}

} // namespace orvela
