#include "installer/ui/Unit2.h"

#include "installer/InstallerTexts.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QTextOption>
#include <QVBoxLayout>

QImage HelpPicture()
{
    constexpr int Width = 1234;
    constexpr int Height = 582;
    constexpr int Band = 78; // the title band
    constexpr int Margin = 36;
    constexpr int Gap = 14; // between steps
    QImage image(Width, Height, QImage::Format_RGB32);
    image.fill(QColor(0xf4, 0xf8, 0xf7));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    // AlignAbsolute: "right" stays right although the text runs right to left.
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignAbsolute;
    p.fillRect(QRect(0, 0, Width, Band), QColor(0x14, 0x5a, 0x66));
    QFont title = QGuiApplication::font();
    title.setPixelSize(32);
    title.setBold(true);
    p.setFont(title);
    p.setPen(Qt::white);
    QTextOption rtl(right | Qt::AlignVCenter);
    rtl.setTextDirection(Qt::RightToLeft);
    p.drawText(QRectF(Margin, 0, Width - 2 * Margin, Band), InstallerTexts::HelpTitle, rtl);

    // The largest text size at which every step fits below the band.
    QTextOption step(right | Qt::AlignTop);
    step.setTextDirection(Qt::RightToLeft);
    step.setWrapMode(QTextOption::WordWrap);
    const QRectF column(Margin, 0, Width - 2 * Margin, Height);
    QFont body = title;
    body.setBold(false);
    QList<QRectF> boxes;
    for (int px = 24; px >= 14; --px) {
        body.setPixelSize(px);
        p.setFont(body);
        boxes.clear();
        qreal total = 0;
        for (const QString &text : InstallerTexts::HelpSteps) {
            boxes << p.boundingRect(column, text, step);
            total += boxes.last().height() + Gap;
        }
        if (total <= Height - Band - 2 * Gap) break;
    }
    qreal y = Band + 2 * Gap;
    for (int i = 0; i < int(std::size(InstallerTexts::HelpSteps)); ++i) {
        const QRectF box(Margin, y, Width - 2 * Margin, boxes[i].height());
        // The serial-port steps stand out: they are the ones a user misses.
        if (i >= 4)
            p.fillRect(box.adjusted(-Margin / 2.0, -Gap / 2.0, Margin / 2.0, Gap / 2.0),
                QColor(0xff, 0xf1, 0xd6));
        p.setPen(QColor(0x1d, 0x27, 0x2b));
        p.drawText(box, InstallerTexts::HelpSteps[i], step);
        y += box.height() + Gap;
    }
    return image;
}

TForm2::TForm2(QWidget *parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("TForm2"));
    setWindowTitle(InstallerTexts::HelpCaption);
    // Closing the main window ends the program, also while the help is open.
    setAttribute(Qt::WA_QuitOnClose, false);
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(QPixmap::fromImage(HelpPicture()));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Image1);
}
