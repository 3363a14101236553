#include "reports/core/bloco_h.h"

#include "data/core/errors.h"
#include "data/core/value_text.h"
#include "reports/core/inventory_book.h"
#include "reports/core/line_list.h"

#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QSaveFile>
#include <QSet>

#include <algorithm>

namespace orvela {

namespace {

const Regional kFileNumbers = Regional::brazilian();

// Field sizes of the layout.
constexpr int kCodeSize = 60;
constexpr int kUnitSize = 6;
constexpr int kTextSize = 255;

/// Stands for a field separator inside a data text.
constexpr char16_t kSeparatorStandIn = u'/';

bool isControl(char16_t c) {
    return c < 0x20 || (c >= 0x7F && c < 0xA0);
}

/// The Latin-1 form of a character the file cannot hold, or an empty text
/// when there is none: typographic dashes and quotes by their plain forms,
/// letters by their base letter.
QString latin1Form(QChar c) {
    switch (c.unicode()) {
    case 0x2010:
    case 0x2011:
    case 0x2012:
    case 0x2013:
    case 0x2014:
    case 0x2015:
    case 0x2212:
    case 0x2022:
        return QStringLiteral("-");
    case 0x2018:
    case 0x2019:
    case 0x201A:
    case 0x2032:
        return QStringLiteral("'");
    case 0x201C:
    case 0x201D:
    case 0x201E:
    case 0x2033:
        return QStringLiteral("\"");
    case 0x2026:
        return QStringLiteral("...");
    case 0x20AC:
        return QStringLiteral("EUR");
    case 0x2122:
        return QStringLiteral("TM");
    case 0x0152:
        return QStringLiteral("OE");
    case 0x0153:
        return QStringLiteral("oe");
    case 0x2002:
    case 0x2003:
    case 0x2009:
    case 0x200A:
    case 0x202F:
        return QStringLiteral(" ");
    default:
        break;
    }
    // An accented letter outside Latin-1 ("ő", "ș") by its base letter and
    // what of its marks Latin-1 holds.
    const QString parts = QString(c).normalized(QString::NormalizationForm_D);
    QString base;
    for (QChar part : parts) {
        if (part.unicode() >= 0x300 && part.unicode() < 0x370)
            continue;
        if (part.unicode() > 0xFF || isControl(part.unicode()))
            return {};
        base += part;
    }
    return base.normalized(QString::NormalizationForm_C);
}

/// A data text as the file can hold it: no field separator, Latin-1 only.
struct FieldText {
    QString text;
    QString unwritable; ///< characters with no Latin-1 form
    bool control = false;
};

/// `blanksInside`: control characters become blanks and runs of blanks one
/// (descriptions); otherwise a control character is kept out and reported
/// (codes and units, whose every character counts).
FieldText fieldText(const QString& raw, bool blanksInside) {
    FieldText out;
    out.text.reserve(raw.size());
    for (QChar c : raw) {
        const char16_t u = c.unicode();
        if (u == u'|') {
            out.text += QChar(kSeparatorStandIn);
        } else if (isControl(u)) {
            if (blanksInside)
                out.text += u' ';
            else
                out.control = true;
        } else if (u <= 0xFF) {
            out.text += c;
        } else if (const QString form = latin1Form(c); !form.isEmpty()) {
            out.text += form;
        } else if (!out.unwritable.contains(c)) {
            out.unwritable += c;
        }
    }
    out.text = blanksInside ? out.text.simplified() : out.text.trimmed();
    return out;
}

/// Plain fields built from data the program holds by itself.
QString field(const QString& text) {
    return fieldText(text, true).text;
}

QString line(const QStringList& fields) {
    return u'|' + fields.join(u'|') + u'|';
}

/// The unit as the files name it: the validator compares units ignoring
/// case, so each is written in capitals, "UN" when the product has none;
/// the layout allows six characters.
QString unitOf(const QString& text) {
    QString unit = text.left(kUnitSize).trimmed();
    for (QChar& c : unit) // "µ" and "ÿ" have no capital in Latin-1
        if (const QChar upper = c.toUpper(); upper.unicode() <= 0xFF)
            c = upper;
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
    // Reasons 02 to 05 need the ICMS of each item (H020) and 06 the ICMS
    // and ICMS ST of each item (H030), which the program does not hold.
    static const QString perItemIcms = QStringLiteral(
        "exige o registro H020 (base de cálculo e ICMS de cada item), que o ORVELA não tem");
    static const QList<InventoryReason> reasons = {
        {QStringLiteral("01"), QStringLiteral("01 – No final no período"), {}},
        {QStringLiteral("02"),
         QStringLiteral("02 – Na mudança de forma de tributação da mercadoria (ICMS)"),
         perItemIcms},
        {QStringLiteral("03"),
         QStringLiteral("03 – Na solicitação da baixa cadastral, "
                        "paralisação temporária e outras situações"),
         perItemIcms},
        {QStringLiteral("04"),
         QStringLiteral("04 – Na alteração de regime de pagamento – "
                        "condição do contribuinte"),
         perItemIcms},
        {QStringLiteral("05"), QStringLiteral("05 – Por determinação dos fiscos"), perItemIcms},
        {QStringLiteral("06"),
         QStringLiteral("06 – Para controle das mercadorias sujeitas ao "
                        "regime de substituição tributária – "
                        "restituição/ressarcimento/complementação"),
         QStringLiteral("exige o registro H030 (ICMS e ICMS ST de cada item), que o ORVELA "
                        "não tem")},
    };
    return reasons;
}

FiscalInventory fiscalInventory(const std::vector<StockPosition>& positions, const QDate& date,
                                const QString& reasonCode, const FiscalItemLookup& itemData) {
    const auto& reasons = inventoryReasons();
    const auto reason = std::find_if(reasons.begin(), reasons.end(), [&](const InventoryReason& r) {
        return r.code == reasonCode;
    });
    if (reason == reasons.end())
        throw Error(QStringLiteral("Motivo do inventário \"") + reasonCode +
                    QStringLiteral("\" desconhecido: escolha um motivo da lista."));
    if (!reason->requirement.isEmpty())
        throw Error(QStringLiteral("O motivo do inventário \"") + reason->text +
                    QStringLiteral("\" ") + reason->requirement +
                    QStringLiteral(". Escolha o motivo 01 ou gere o arquivo no programa do "
                                   "contador."));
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

    const auto refuse = [&](const StockPosition& p, const QString& why) {
        files.refused.push_back({p.code, p.description, why});
    };
    const auto unwritable = [](const QString& what, const FieldText& t) {
        return what + QStringLiteral(" com caractere que o arquivo (Latin-1) não aceita: \"") +
               t.unwritable + u'"';
    };

    const auto same = [](const QString& code) {
        return QStringLiteral("código igual ao do produto \"") + code +
               QStringLiteral("\" para o validador (maiúsculas e minúsculas, brancos "
                              "nas pontas ou \"|\" não distinguem códigos)");
    };

    // Everything is checked before any line is built: a code that collides
    // with a later one keeps both out. The cleaned texts are made again for
    // the lines rather than held, which would cost as much as the files.
    QHash<QString, const StockPosition*> codes; // as the validator compares them
    QSet<const StockPosition*> left;
    for (const StockPosition* p : held) {
        files.totalCents += valueCents(*p);
        const FieldText code = fieldText(p->code, false);
        const FieldText description = fieldText(p->description, true);
        const FieldText unit = fieldText(p->unit, false);
        const std::size_t refusedBefore = files.refused.size();
        if (code.text.isEmpty())
            refuse(*p, QStringLiteral("código vazio no arquivo"));
        else if (code.text.size() > kCodeSize)
            refuse(*p, QStringLiteral("código com mais de %1 caracteres").arg(kCodeSize));
        if (code.control)
            refuse(*p, QStringLiteral("código com caractere de controle"));
        if (!code.unwritable.isEmpty())
            refuse(*p, unwritable(QStringLiteral("código"), code));
        if (description.text.isEmpty())
            refuse(*p, QStringLiteral("descrição vazia"));
        else if (description.text.size() > kTextSize)
            refuse(*p, QStringLiteral("descrição com mais de %1 caracteres").arg(kTextSize));
        if (!description.unwritable.isEmpty())
            refuse(*p, unwritable(QStringLiteral("descrição"), description));
        if (unit.control)
            refuse(*p, QStringLiteral("unidade com caractere de controle"));
        if (!unit.unwritable.isEmpty())
            refuse(*p, unwritable(QStringLiteral("unidade"), unit));
        if (!code.text.isEmpty()) {
            // Codes that differ only in case, outer blanks or a '|' are one
            // item to the validator, which would give one of them the
            // other's lines.
            const QString key = code.text.toUpper();
            if (const auto first = codes.constFind(key); first != codes.cend()) {
                const StockPosition* other = *first;
                refuse(*p, same(other->code));
                if (!left.contains(other)) {
                    refuse(*other, same(p->code));
                    left.insert(other);
                }
            } else {
                codes.insert(key, p);
            }
        }
        if (files.refused.size() != refusedBefore)
            left.insert(p);
    }
    codes.clear();

    QStringList items;
    QMap<QString, QString> units; // unit -> description, in order
    QStringList itemRecords;
    for (const StockPosition* p : held) {
        if (left.contains(p))
            continue;
        const QString code = fieldText(p->code, false).text;
        const QString unit = unitOf(fieldText(p->unit, false).text);
        units.insert(unit, field(unitDescription(unit)));
        items << line({QStringLiteral("H010"), code, unit,
                       formatFixed(p->quantity, 3, kFileNumbers),
                       formatFixed(p->averagePrice, 6, kFileNumbers),
                       formatFixed(double(valueCents(*p)) / 100.0, 2, kFileNumbers),
                       QStringLiteral("0"), QString(), QString(), QString(), QString()});
        // Former code, IPI exception, genre, service and ICMS rate: the
        // program holds none of them.
        const FiscalItemData data = itemData ? itemData(*p) : FiscalItemData();
        itemRecords << line({QStringLiteral("0200"), code, field(p->description),
                             field(data.barcode), QString(), unit, field(data.itemType),
                             field(data.ncm), QString(), QString(), QString(), QString(),
                             field(data.cest)});
    }
    files.items = int(held.size());
    if (files.items > 0 && files.totalCents == 0)
        for (const StockPosition* p : held)
            files.zeroValued.push_back(*p);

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

void requireWritable(const FiscalInventory& files, const QDate& date) {
    constexpr std::size_t kListed = 20;
    QString text;
    const auto more = [&](std::size_t count) {
        if (count > kListed)
            text += QStringLiteral("\n... e mais %1.").arg(count - kListed);
    };
    if (!files.refused.empty()) {
        text = QStringLiteral("Os arquivos do Bloco H não foram gravados: o arquivo não pode "
                              "levar estes produtos como estão no cadastro. Corrija-os e gere "
                              "de novo:\n");
        for (std::size_t i = 0; i < files.refused.size() && i < kListed; ++i) {
            const FiscalRefusal& r = files.refused[i];
            text += u'\n' + r.code + QStringLiteral(" - ") + r.description + QStringLiteral(": ") +
                    r.reason;
        }
        more(files.refused.size());
    } else if (!files.zeroValued.empty()) {
        text = QStringLiteral("Os arquivos do Bloco H não foram gravados: o inventário em ") +
               date.toString(QStringLiteral("dd/MM/yyyy")) +
               QStringLiteral(" vale 0,00 com produtos em estoque, e um inventário de valor "
                              "zero não pode listar itens. Confira o valor das entradas destes "
                              "produtos (preço médio 0):\n");
        for (std::size_t i = 0; i < files.zeroValued.size() && i < kListed; ++i) {
            const StockPosition& p = files.zeroValued[i];
            text += u'\n' + p.code + QStringLiteral(" - ") + p.description;
        }
        more(files.zeroValued.size());
    }
    if (!text.isEmpty())
        throw Error(text);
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
    requireWritable(files, date);
    const QString hPath = reportPath(directory, blockHFileName(date));
    const QString zeroPath = reportPath(directory, block0FileName(date));
    save(files.blockH, hPath);
    save(files.block0, zeroPath);
    return {hPath, zeroPath};
}

} // namespace orvela
