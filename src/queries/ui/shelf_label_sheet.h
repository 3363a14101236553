#pragma once

#include "queries/core/shelf_labels.h"

#include <functional>

class QPainter;
class QRectF;

namespace orvela {

/// Called after each page with the labels done so far; false stops the run.
using LabelProgress = std::function<bool(qsizetype done, qsizetype total)>;

/// Writes `labels` as a PDF of A4 label sheets to `path`, through a
/// temporary file that replaces the old one only when complete. Barcodes
/// are vectors with the quiet zones of their symbology. Returns false when
/// `progress` stopped it: the old file is then left as it was. Throws Error
/// when the file cannot be written.
bool writeShelfLabels(const std::vector<ShelfLabel>& labels, const QString& path,
                      const LabelProgress& progress = {});

/// Draws one label into `area` (in the painter's units, millimetres times
/// `unitsPerMm`).
void drawShelfLabel(QPainter& painter, const QRectF& area, double unitsPerMm,
                    const ShelfLabel& label);

} // namespace orvela
