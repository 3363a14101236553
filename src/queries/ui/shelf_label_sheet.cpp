#include "queries/ui/shelf_label_sheet.h"

#include "data/core/errors.h"

#include <QDir>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

#include <zint.h>

#include <memory>

namespace orvela {

namespace {

constexpr int kResolution = 1200; // dots per inch of the PDF's coordinates
constexpr double kPaddingMm = 2.0;
constexpr double kMaxModuleMm = 0.33; // EAN's nominal X-dimension
constexpr double kLabelFontMm = 2.6;
constexpr double kPriceFontMm = 3.6;

struct SymbolDeleter {
    void operator()(zint_symbol* s) const { ZBarcode_Delete(s); }
};
using Symbol = std::unique_ptr<zint_symbol, SymbolDeleter>;

int zintSymbology(LabelSymbology symbology) {
    // EAN with the check digit given: zint checks it instead of adding one.
    return symbology == LabelSymbology::Code128 ? BARCODE_CODE128 : BARCODE_EANX_CHK;
}

/// The symbol as vectors, bars `height` X-dimensions tall; null when zint
/// refuses the data.
Symbol encode(const QString& code, float height) {
    Symbol s(ZBarcode_Create());
    if (!s)
        return {};
    s->symbology = zintSymbology(labelSymbology(code));
    s->input_mode = UNICODE_MODE;
    s->output_options = BARCODE_QUIET_ZONES;
    s->height = height;
    const QByteArray data = code.toUtf8();
    int rc = ZBarcode_Encode(s.get(), reinterpret_cast<const unsigned char*>(data.constData()),
                             int(data.size()));
    if (rc < ZINT_ERROR)
        rc = ZBarcode_Buffer_Vector(s.get(), 0);
    if (rc >= ZINT_ERROR || !s->vector)
        return {};
    return s;
}

/// Text cut to at most two lines of `width`, the second ending in "…" when
/// the text goes on.
QStringList twoLines(const QString& text, const QFontMetricsF& metrics, double width) {
    QStringList lines;
    QString rest = text.simplified();
    while (!rest.isEmpty() && lines.size() < 2) {
        if (lines.size() == 1 || metrics.horizontalAdvance(rest) <= width) {
            lines << metrics.elidedText(rest, Qt::ElideRight, width);
            break;
        }
        // The longest run of whole words that fits; a word longer than the
        // line is cut where the line ends.
        qsizetype cut = rest.size();
        while (cut > 0 && metrics.horizontalAdvance(rest.left(cut)) > width) {
            const qsizetype blank = rest.lastIndexOf(u' ', cut - 1);
            cut = blank > 0 ? blank : cut - 1;
        }
        if (cut <= 0)
            cut = 1;
        lines << rest.left(cut).trimmed();
        rest = rest.mid(cut).trimmed();
    }
    return lines;
}

void drawBarcode(QPainter& painter, const QRectF& area, double unitsPerMm, const QString& code) {
    // First at any height, to learn its width and the room its text takes;
    // then with bars as tall as the label allows.
    Symbol probe = encode(code, 20);
    if (!probe) {
        QFont font = painter.font();
        font.setPixelSize(int(kLabelFontMm * unitsPerMm));
        painter.setFont(font);
        painter.drawText(area, Qt::AlignCenter, code);
        return;
    }
    const double widthModules = probe->vector->width / 2.0;
    const double textModules = (probe->vector->height - 2.0 * 20) / 2.0;
    const double module = std::min(kMaxModuleMm * unitsPerMm, area.width() / widthModules);
    const double barsModules = std::max(8.0, area.height() / module - textModules);
    Symbol symbol = encode(code, float(barsModules));
    if (!symbol)
        return;
    const zint_vector* v = symbol->vector;
    const double unit = module / 2.0; // zint draws 2 units to the module
    const double left = area.left() + (area.width() - v->width * unit) / 2.0;
    const double top = area.top() + std::max(0.0, (area.height() - v->height * unit) / 2.0);

    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    for (const zint_vector_rect* r = v->rectangles; r; r = r->next)
        painter.drawRect(
            QRectF(left + r->x * unit, top + r->y * unit, r->width * unit, r->height * unit));
    painter.setPen(Qt::black);
    for (const zint_vector_string* s = v->strings; s; s = s->next) {
        QFont font = painter.font();
        font.setPixelSize(std::max(1, int(s->fsize * unit * 0.8)));
        painter.setFont(font);
        const QString text = QString::fromUtf8(reinterpret_cast<const char*>(s->text), s->length);
        const double textWidth = QFontMetricsF(font).horizontalAdvance(text);
        const double x = left + s->x * unit;
        const double anchor = s->halign == 1   ? x
                              : s->halign == 2 ? x - textWidth
                                               : x - textWidth / 2;
        painter.drawText(QPointF(anchor, top + s->y * unit), text);
    }
}

} // namespace

void drawShelfLabel(QPainter& painter, const QRectF& area, double unitsPerMm,
                    const ShelfLabel& label) {
    const QRectF inner = area.adjusted(kPaddingMm * unitsPerMm, kPaddingMm * unitsPerMm * 0.6,
                                       -kPaddingMm * unitsPerMm, -kPaddingMm * unitsPerMm * 0.6);
    painter.setPen(Qt::black);
    QFont font = painter.font();
    font.setBold(false);
    font.setPixelSize(int(kLabelFontMm * unitsPerMm));
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    const QStringList lines = twoLines(label.description, metrics, inner.width());
    double y = inner.top();
    for (const QString& line : lines) {
        painter.drawText(QPointF(inner.left(), y + metrics.ascent()), line);
        y += metrics.lineSpacing();
    }
    y = inner.top() + 2 * metrics.lineSpacing();

    QFont bold = font;
    bold.setBold(true);
    bold.setPixelSize(int(kPriceFontMm * unitsPerMm));
    painter.setFont(bold);
    const QFontMetricsF priceMetrics(bold);
    painter.drawText(QPointF(inner.right() - priceMetrics.horizontalAdvance(label.price),
                             y + priceMetrics.ascent()),
                     label.price);
    y += priceMetrics.lineSpacing();

    drawBarcode(painter, QRectF(inner.left(), y, inner.width(), inner.bottom() - y), unitsPerMm,
                label.code);
}

bool writeShelfLabels(const std::vector<ShelfLabel>& labels, const QString& path,
                      const LabelProgress& progress) {
    QSaveFile file(path);
    const auto cannotWrite = [&] {
        return Error(QStringLiteral("Não foi possível gravar o arquivo \"%1\": %2")
                         .arg(QDir::toNativeSeparators(path), file.errorString()),
                     ErrorKind::Io);
    };
    if (!file.open(QIODevice::WriteOnly))
        throw cannotWrite();
    {
        QPdfWriter pdf(&file);
        pdf.setResolution(kResolution);
        pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(),
                                      QPageLayout::Millimeter));
        pdf.setTitle(QStringLiteral("Etiquetas de gôndola"));
        pdf.setCreator(QStringLiteral("ORVELA - Controle de Estoque"));
        QPainter painter;
        if (!painter.begin(&pdf))
            throw cannotWrite();
        const double unitsPerMm = kResolution / 25.4;
        const qsizetype total = qsizetype(labels.size());
        for (qsizetype i = 0; i < total; ++i) {
            const int slot = int(i % LabelSheet::kPerPage);
            if (slot == 0 && i > 0) {
                if (progress && !progress(i, total)) {
                    painter.end();
                    file.cancelWriting();
                    return false;
                }
                pdf.newPage();
            }
            const int row = slot / LabelSheet::kColumns;
            const int column = slot % LabelSheet::kColumns;
            const QRectF area(
                (LabelSheet::kLeftMm + column * LabelSheet::kLabelWidthMm) * unitsPerMm,
                (LabelSheet::kTopMm + row * LabelSheet::kLabelHeightMm) * unitsPerMm,
                LabelSheet::kLabelWidthMm * unitsPerMm, LabelSheet::kLabelHeightMm * unitsPerMm);
            drawShelfLabel(painter, area, unitsPerMm, labels[size_t(i)]);
        }
        painter.end();
    }
    if (progress && !progress(qsizetype(labels.size()), qsizetype(labels.size()))) {
        file.cancelWriting();
        return false;
    }
    if (!file.commit())
        throw cannotWrite();
    return true;
}

} // namespace orvela
