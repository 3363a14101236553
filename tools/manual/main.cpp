// Builds the user manual: the chapters' text from the repository and a
// picture of each page taken from the real main window, on a database of
// example data, offscreen. Usage: orvela_manual_generator TEXT_DIR OUTPUT_PDF

#include "app/ui/main_window.h"
#include "data/core/database.h"
#include "data/core/errors.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMessageBox>
#include <QMetaObject>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPixmap>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextFrame>
#include <QTextTable>
#include <QTimer>
#include <QUrl>
#include <sqlite3.h>

#include <cstdio>
#include <memory>

namespace {

struct Chapter {
    QString file;
    QString page;        ///< object name of the page pictured, empty for none
    QStringList actions; ///< window slots or controls clicked to reach it
};

/// Width of a page picture in the document, in 96-dpi pixels: the text
/// column of an A4 page with 2 cm margins.
constexpr int kPictureWidth = 600;

void fail(const QString& message) {
    std::fprintf(stderr, "orvela_manual_generator: %s\n", qPrintable(message));
    std::exit(1);
}

QString readText(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        fail(QStringLiteral("cannot read %1").arg(path));
    return QString::fromUtf8(f.readAll());
}

/// "capitulos.txt": one chapter a line, "file page action...", "#" comments.
QList<Chapter> readChapters(const QString& dir) {
    QList<Chapter> chapters;
    const QStringList lines =
        readText(QDir(dir).filePath(QStringLiteral("capitulos.txt"))).split(u'\n');
    for (const QString& raw : lines) {
        const QString line = raw.section(u'#', 0, 0).trimmed();
        if (line.isEmpty())
            continue;
        QStringList fields = line.split(QRegularExpression(QStringLiteral("\\s+")));
        Chapter c;
        c.file = fields.takeFirst();
        if (!fields.isEmpty())
            c.page = fields.takeFirst();
        if (c.page == u'-')
            c.page.clear();
        c.actions = fields;
        chapters.append(c);
    }
    if (chapters.isEmpty())
        fail(QStringLiteral("no chapters in %1").arg(dir));
    return chapters;
}

void exec(sqlite3* db, const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK)
        fail(QStringLiteral("example data: %1").arg(QString::fromUtf8(error)));
}

/// A small shop's data, so the pictures show filled pages.
void seed(const QString& path) {
    { orvela::Database create(path, orvela::Regional::brazilian()); }
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) !=
        SQLITE_OK)
        fail(QStringLiteral("cannot open %1").arg(path));
    exec(db, "BEGIN");
    exec(db, "INSERT INTO EMP001 (CNPCPF, NOMEMP, ENDEMP, NUMEND, BAIEND, CEPLOC, CIDEND, SIGUFS,"
             " EMAEMP, FONEMP, USUSIS, SENUSU) VALUES ('12.345.678/0001-90',"
             " 'Ferragens Exemplo Ltda', 'Rua das Flores', '120', 'Centro', '80000-000',"
             " 'Curitiba', 'PR', 'contato@exemplo.com.br', '(41) 3333-0000', '', '')");
    exec(db, "INSERT INTO GRU075 (GRUEST) VALUES ('Ferragens'), ('Elétrica'), ('Hidráulica')");
    exec(db, "INSERT INTO PRO075 (CODPRO, DESPRO, GRUEST, LOCEST, PRECUS, PREVEN, ESTMIN, ESTMAX,"
             " ESTATU, UNIPRO) VALUES"
             " ('100', 'Parafuso sextavado 1/4', 'Ferragens', 'AD0101', 0.5, 0.9, 100, 500, 380,"
             " 'UN'),"
             " ('110', 'Porca sextavada 1/4', 'Ferragens', 'AD0102', 0.2, 0.4, 100, 500, 60,"
             " 'UN'),"
             " ('200', 'Fio flexível 2,5 mm', 'Elétrica', 'BE0203', 2.1, 3.5, 50, 300, 120, 'M'),"
             " ('300', 'Registro de gaveta 3/4', 'Hidráulica', 'CD0305', 38, 59.9, 5, 20, 3,"
             " 'UN')");
    exec(db, "INSERT INTO EST200 (CODPRO, ULTSEQ) VALUES ('100', 3), ('110', 1), ('200', 1), "
             "('300', 2)");
    exec(db, "INSERT INTO EST250 (CODPRO, SEQMOV, DATMOV, ENTSAI, TIPMOV, QTDMOV, VLRMOV, PREMED,"
             " ESTATU, DOCORI, SEQDOC) VALUES"
             " ('100', 1, '2026-11-02', 'Entrada', 'Movimento', 400, 200, 0.5, 400, 'NF 1520', 1),"
             " ('100', 2, '2026-11-10', 'Saída', 'Movimento', 30, 27, 0.5, 370, 'NF 88', 1),"
             " ('100', 3, '2026-11-30', 'Entrada', 'Acerto', 10, 5, 0.5, 380, 'NOV-2026', 1),"
             " ('110', 1, '2026-11-02', 'Entrada', 'Movimento', 60, 12, 0.2, 60, 'NF 1520', 2),"
             " ('200', 1, '2026-11-05', 'Entrada', 'Movimento', 120, 252, 2.1, 120, 'NF 3391', 1),"
             " ('300', 1, '2026-11-05', 'Entrada', 'Movimento', 5, 190, 38, 5, 'NF 3391', 2),"
             " ('300', 2, '2026-11-20', 'Saída', 'Movimento', 2, 119.8, 38, 3, 'NF 95', 1)");
    // The open inventory first: the inventory page shows it, and its product
    // selection opens only for an open inventory.
    exec(db, "INSERT INTO EST260 (CODINV, DATENT, OBSINV, SITINV) VALUES"
             " ('DEZ-2026', '2026-12-07', 'Filtro pelo Grupo de Estoque: Elétrica', 'Aberto'),"
             " ('NOV-2026', '2026-11-30',"
             " 'Inventário de fim de mês\nFiltro pelo Grupo de Estoque: Ferragens', 'Fechado')");
    exec(db, "INSERT INTO EST262 (CODINV, CODPRO, ESTATU, QTDCON, DIFCON, SEQMOV, DATMOV) VALUES"
             " ('NOV-2026', '100', 370, 380, 10, 3, '2026-11-30'),"
             " ('NOV-2026', '110', 60, 60, 0, 0, NULL),"
             " ('DEZ-2026', '200', 120, 0, 0, 0, NULL)");
    exec(db, "INSERT INTO EST265 (CODPRO, QTDCON) VALUES ('200', 118), ('300', 3)");
    exec(db, "COMMIT");
    sqlite3_close(db);
}

bool hasSlot(const QObject* object, const QByteArray& name) {
    return object->metaObject()->indexOfMethod(QByteArray(name + "()").constData()) >= 0;
}

/// Runs an action that leads to a page: a handler of the window or of one of
/// its pages, or a control whose clicked() signal is emitted.
void act(orvela::TFORVELA& window, const QString& action) {
    const QByteArray name = action.toLatin1();
    QObject* target = hasSlot(&window, name) ? &window : nullptr;
    const QList<QObject*> children = window.findChildren<QObject*>();
    for (qsizetype i = 0; !target && i < children.size(); ++i)
        if (hasSlot(children[i], name))
            target = children[i];
    if (target) {
        QMetaObject::invokeMethod(target, name.constData(), Qt::DirectConnection);
        return;
    }
    if (QObject* control = window.findChild<QObject*>(action)) {
        if (control->metaObject()->indexOfSignal("clicked()") >= 0) {
            QMetaObject::invokeMethod(control, "clicked", Qt::DirectConnection);
            return;
        }
    }
    std::fprintf(stderr, "orvela_manual_generator: warning: no action %s\n", name.constData());
}

/// Shows one page of the page control when the actions did not reach it.
void showOnly(orvela::TFORVELA& window, QWidget* page) {
    auto* control = window.findChild<QStackedWidget*>(QStringLiteral("PageControl1"));
    if (!control)
        fail(QStringLiteral("no page control"));
    for (int i = 0; i < control->count(); ++i)
        control->widget(i)->hide();
    control->setCurrentWidget(page);
    page->show();
}

QImage picture(orvela::TFORVELA& window, const Chapter& chapter) {
    for (const QString& action : chapter.actions)
        act(window, action);
    QWidget* page = window.findChild<QWidget*>(chapter.page);
    if (!page)
        fail(QStringLiteral("no page %1 for %2").arg(chapter.page, chapter.file));
    if (!page->isVisible() && !page->isWindow()) {
        std::fprintf(stderr, "orvela_manual_generator: note: %s shown directly\n",
                     qPrintable(chapter.page));
        showOnly(window, page);
    }
    QApplication::processEvents();
    // A dialog is a window of its own: its picture alone, then it closes.
    const bool dialog = page->isWindow();
    const QImage image = (dialog ? page->grab() : window.grab()).toImage();
    if (dialog)
        page->close();
    // Back to the menu, so the next chapter starts as a user would.
    act(window, QStringLiteral("Image5Click"));
    QApplication::processEvents();
    return image;
}

/// Sizes every picture to the text column, keeping its proportions.
void fitPictures(QTextDocument& doc) {
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.charFormat().isImageFormat())
                continue;
            QTextImageFormat format = fragment.charFormat().toImageFormat();
            const QImage image =
                doc.resource(QTextDocument::ImageResource, QUrl(format.name())).value<QImage>();
            if (image.isNull())
                fail(QStringLiteral("no picture %1").arg(format.name()));
            const int width = std::min(kPictureWidth, image.width());
            format.setWidth(width);
            format.setHeight(qreal(width) * image.height() / image.width());
            QTextCursor cursor(&doc);
            cursor.setPosition(fragment.position());
            cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
            cursor.setCharFormat(format);
        }
    }
}

} // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ORVELA - Controle de Estoque"));
    const QStringList args = QApplication::arguments();
    if (args.size() != 3)
        fail(QStringLiteral("usage: orvela_manual_generator TEXT_DIR OUTPUT_PDF"));
    const QString textDir = QFileInfo(args[1]).absoluteFilePath();
    const QString output = QFileInfo(args[2]).absoluteFilePath();
    const QList<Chapter> chapters = readChapters(textDir);

    // A modal box would wait for a click that never comes: log and close it.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            if (auto* box = qobject_cast<QMessageBox*>(modal))
                std::fprintf(stderr, "orvela_manual_generator: message: %s\n",
                             qPrintable(box->text()));
            modal->close();
        }
    });
    closer.start(100);

    QTemporaryDir work;
    if (!work.isValid() || !QDir::setCurrent(work.path()))
        fail(QStringLiteral("no temporary folder"));
    seed(work.filePath(QStringLiteral("ORVELA.mdb")));

    QTextDocument doc;
    QFont font = QApplication::font();
    font.setPointSizeF(10);
    doc.setDefaultFont(font);
    doc.setDefaultStyleSheet(QStringLiteral("h1 { color: #1f4e79; } h2 { color: #1f4e79; }"));
    QTextCursor cursor(&doc);
    {
        std::unique_ptr<orvela::TFORVELA> window;
        try {
            window = std::make_unique<orvela::TFORVELA>();
        } catch (const orvela::Error& e) {
            fail(e.message());
        }
        window->show();
        QApplication::processEvents();

        for (const Chapter& chapter : chapters)
            if (!chapter.page.isEmpty())
                doc.addResource(QTextDocument::ImageResource,
                                QUrl(QStringLiteral("tela:") + chapter.page),
                                picture(*window, chapter));
        window->close();
    }
    QDir::setCurrent(QDir::rootPath());

    QStringList files;
    for (const Chapter& chapter : chapters)
        if (!files.contains(chapter.file))
            files.append(chapter.file);

    // Title and contents on the first page; the page numbers are filled in
    // once the chapters are laid out.
    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignHCenter);
    QTextCharFormat title;
    title.setFontPointSize(22);
    title.setFontWeight(QFont::Bold);
    title.setForeground(QColor(0x1f, 0x4e, 0x79));
    cursor.setBlockFormat(centred);
    cursor.insertText(QStringLiteral("ORVELA - Manual do Sistema"), title);
    QTextCharFormat subtitle;
    subtitle.setFontPointSize(13);
    cursor.insertBlock(centred);
    cursor.insertText(QStringLiteral("ORVELA - Controle de Estoque"), subtitle);
    QTextBlockFormat plain;
    plain.setTopMargin(24);
    cursor.insertBlock(plain);
    QTextCharFormat heading = subtitle;
    heading.setFontWeight(QFont::Bold);
    cursor.insertText(QStringLiteral("Sumário"), heading);
    QTextTableFormat tableFormat;
    tableFormat.setBorder(0);
    tableFormat.setCellPadding(2);
    tableFormat.setWidth(QTextLength(QTextLength::PercentageLength, 100));
    tableFormat.setColumnWidthConstraints({QTextLength(QTextLength::PercentageLength, 90),
                                           QTextLength(QTextLength::PercentageLength, 10)});
    QTextTable* contents = cursor.insertTable(int(files.size()), 2, tableFormat);
    QList<QString> titles;
    for (qsizetype i = 0; i < files.size(); ++i) {
        const QString text = readText(QDir(textDir).filePath(files[i]));
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("^# (.+)$"), QRegularExpression::MultilineOption)
                .match(text);
        titles.append(m.hasMatch() ? m.captured(1).trimmed() : files[i]);
        contents->cellAt(int(i), 0).firstCursorPosition().insertText(titles.last());
    }
    cursor.movePosition(QTextCursor::End);

    QList<QTextBlock> starts;
    for (const QString& name : files) {
        cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
        const int start = cursor.position();
        cursor.insertFragment(
            QTextDocumentFragment::fromMarkdown(readText(QDir(textDir).filePath(name))));
        // Every chapter starts on a page of its own.
        QTextCursor head(&doc);
        head.setPosition(start);
        QTextBlockFormat format;
        format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
        head.mergeBlockFormat(format);
        starts.append(head.block());
    }
    fitPictures(doc);

    QDir().mkpath(QFileInfo(output).absolutePath());
    QSaveFile file(output);
    if (!file.open(QIODevice::WriteOnly))
        fail(QStringLiteral("cannot write %1").arg(output));
    {
        QPdfWriter writer(&file);
        writer.setTitle(QStringLiteral("ORVELA - Manual do Sistema"));
        writer.setCreator(QStringLiteral("ORVELA - Controle de Estoque"));
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                         QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
        writer.setResolution(300);
        QPainter painter(&writer);

        // Laid out afresh on the writer itself, so fonts and pictures take
        // its resolution; the root frame's margins are the page margins. A
        // layout is never edited: a first one gives the chapters' pages for
        // the contents, a second one is drawn.
        const QSizeF page = writer.pageLayout().fullRectPixels(writer.resolution()).size();
        const qreal cm = writer.resolution() / 2.54;
        const auto paginate = [&] {
            std::unique_ptr<QTextDocument> paged(doc.clone());
            paged->documentLayout()->setPaintDevice(&writer);
            // Frame margins count in 96-dpi pixels: the layout scales them.
            const qreal cm96 = 96 / 2.54;
            QTextFrameFormat frame = paged->rootFrame()->frameFormat();
            frame.setMargin(2 * cm96);
            frame.setBottomMargin(2.5 * cm96);
            paged->rootFrame()->setFrameFormat(frame);
            paged->setPageSize(page);
            return paged;
        };
        {
            const std::unique_ptr<QTextDocument> paged = paginate();
            for (qsizetype i = 0; i < starts.size(); ++i) {
                const QTextBlock block = paged->findBlockByNumber(starts[i].blockNumber());
                const qreal top = paged->documentLayout()->blockBoundingRect(block).top();
                contents->cellAt(int(i), 1).firstCursorPosition().insertText(
                    QString::number(int(top / page.height()) + 1));
            }
        }
        const std::unique_ptr<QTextDocument> paged = paginate();

        QFont footer = font;
        footer.setPointSizeF(8);
        const int pages = paged->pageCount();
        for (int i = 0; i < pages; ++i) {
            if (i > 0)
                writer.newPage();
            painter.save();
            painter.translate(0, -i * page.height());
            paged->drawContents(&painter, QRectF(QPointF(0, i * page.height()), page));
            painter.restore();
            painter.setFont(footer);
            painter.setPen(QColor(0x5b, 0x6b, 0x7c));
            painter.drawText(QRectF(2 * cm, page.height() - 1.8 * cm, page.width() - 4 * cm, cm),
                             Qt::AlignHCenter | Qt::AlignVCenter,
                             QStringLiteral("ORVELA - Manual do Sistema  ·  %1").arg(i + 1));
        }
    }
    if (!file.commit())
        fail(QStringLiteral("cannot write %1").arg(output));
    return 0;
}
