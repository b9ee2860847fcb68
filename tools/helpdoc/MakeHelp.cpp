// qvx-make-help SOURCE.html OUTPUT.pdf: the help document, typeset from the
// HTML source in the tree at build time. Right to left, A4, in a font with
// Persian glyphs; pictures are found relative to the source. Runs without a
// display (Qt's offscreen platform). Exit 1 with the reason on stderr when the
// source can't be read or the PDF can't be written.
#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextDocument>
#include <QTextOption>
#include <QUrl>

#include <cstdio>

namespace {

int fail(const QString &why)
{
    std::fprintf(stderr, "qvx-make-help: %s\n", qPrintable(why));
    return 1;
}

// Naskh reads best in running text; the program's own families next.
QString bodyFamily()
{
    const QStringList have = QFontDatabase::families();
    for (const QString &f : { QStringLiteral("Vazirmatn"), QStringLiteral("Noto Naskh Arabic"),
             QStringLiteral("Noto Sans Arabic") })
        if (have.contains(f)) return f;
    return QStringLiteral("DejaVu Sans");
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    QGuiApplication app(argc, argv);
    const QStringList args = QGuiApplication::arguments();
    if (args.size() != 3)
        return fail(QStringLiteral("usage: qvx-make-help SOURCE.html OUTPUT.pdf"));

    QFile source(args[1]);
    if (!source.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("%1: %2").arg(args[1], source.errorString()));
    const QString html = QString::fromUtf8(source.readAll());

    QTextDocument doc;
    // Relative picture names ("../monitor.png") resolve against the source.
    doc.setBaseUrl(QUrl::fromLocalFile(QFileInfo(args[1]).absoluteFilePath()));
    QFont font(bodyFamily());
    font.setPointSizeF(11);
    doc.setDefaultFont(font);
    QTextOption option(Qt::AlignRight);
    option.setTextDirection(Qt::RightToLeft);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    doc.setDefaultTextOption(option);
    doc.setHtml(html);

    QSaveFile out(args[2]);
    if (!out.open(QIODevice::WriteOnly))
        return fail(QStringLiteral("%1: %2").arg(args[2], out.errorString()));
    {
        QPdfWriter pdf(&out);
        pdf.setTitle(doc.metaInformation(QTextDocument::DocumentTitle));
        pdf.setCreator(QStringLiteral("QVX 202"));
        pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
            QMarginsF(18, 18, 18, 18), QPageLayout::Millimeter));
        // 96 dots an inch: the pictures' width="…" reads as screen pixels. The
        // document is laid out for the PDF itself, one page at a time.
        constexpr int dpi = 96;
        pdf.setResolution(dpi);
        doc.documentLayout()->setPaintDevice(&pdf);
        const QRectF page = pdf.pageLayout().paintRectPixels(dpi).toRectF();
        doc.setPageSize(page.size());
        QPainter painter(&pdf);
        if (!painter.isActive()) return fail(QStringLiteral("%1: cannot draw").arg(args[2]));
        for (int i = 0; i < doc.pageCount(); ++i) {
            if (i > 0) pdf.newPage();
            painter.save();
            painter.translate(0, -i * page.height());
            doc.drawContents(&painter, QRectF(0, i * page.height(), page.width(), page.height()));
            painter.restore();
        }
    }
    if (!out.commit()) return fail(QStringLiteral("%1: %2").arg(args[2], out.errorString()));
    return 0;
}
