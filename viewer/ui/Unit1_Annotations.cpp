// The chart's header, comments and background picture, and the Help menu.
#include "core/DeviceStatus.h"
#include "core/Dialogs.h"
#include "core/ShamsiCalendar.h"
#include "core/TextFile.h"
#include "core/WriteRecord.h"
#include "viewer/ViewerTexts.h"
#include "viewer/ui/ChartDraw.h"
#include "viewer/ui/HelpActions.h"
#include "viewer/ui/Unit1.h"

#include <QFileInfo>
#include <QImageReader>
#include <QPixmap>
#include <qcustomplot.h>

using namespace ViewerTexts;

namespace {

QString pictureFilter()
{
    // Whatever the image plugins can read; bitmaps, JPEG and PNG at least.
    QStringList patterns;
    for (const QByteArray &format : QImageReader::supportedImageFormats())
        patterns << QStringLiteral("*.") + QString::fromLatin1(format);
    return QStringLiteral("Pictures (%1);;All files (*)").arg(patterns.join(u' '));
}

} // namespace

// ---- Header -------------------------------------------------------------

void TForm1::EditComment1Click()
{
    if (Links.editHeader) Links.editHeader();
}

void TForm1::SetHeaderTitle(const QStringList &lines)
{
    ChartTitle = lines;
    SetChartTitle(Chart1, ChartTitle);
    Chart1->replot();
}

// ---- Comments -------------------------------------------------------------

void TForm1::AddComment1Click()
{
    if (!QFileInfo(m_state.ChartInfo.FileName).isFile()) {
        dialogs().showMessage(MsgNoChartForComment);
        return;
    }
    const int month = m_state.ChartInfo.Curr_Mon;
    if (month < 1 || month > 12) return;
    // The moment the command starts, not the moment the box is answered.
    SYSTEMTIME now;
    DateToShamsi(now, Clock::now());
    const QString stamp = CommentStamp(now);
    const QString file = m_state.ChartInfo.FileName;

    QString words;
    if (!dialogs().inputQuery(AddCommentCaption, AddCommentPrompt, words) || words.isEmpty())
        return;
    const QString text = stamp + u':' + words;

    QStringList foot = ChartFoot(Chart1);
    foot.append(text);
    SetChartFoot(Chart1, foot);
    LastView.foot.append(text);
    ChartComment[std::size_t(month)].append(text);
    Chart1->replot();

    // The file is read after the box closed: a download that merged days into
    // it meanwhile keeps them. One whole-file replacement adds the line.
    QString error;
    const std::optional<TextFile> report = readTextFile(file, &error);
    if (!report) {
        dialogs().showMessage(QStringLiteral("%1: %2").arg(file, error));
        return;
    }
    QStringList lines = report->lines;
    lines.append(CommentLine(month, text));
    const WriteAction action(QStringLiteral("comment")); // the ledger's name for this write
    if (!writeTextFile(file, lines, report->encoding, &error))
        dialogs().showMessage(QStringLiteral("%1: %2").arg(file, error));
}

// ---- Background picture ---------------------------------------------------

bool TForm1::SetChartBackground(const QString &path)
{
    const QPixmap picture(path);
    if (picture.isNull()) return false;
    // Behind the whole chart panel (title, legend and foot included), stretched.
    Chart1->setBackground(picture, true, Qt::IgnoreAspectRatio);
    Chart1->replot();
    return true;
}

void TForm1::ClearChartBackground()
{
    Chart1->setBackground(QPixmap());
    Chart1->setBackground(QBrush(Qt::white));
    Chart1->replot();
}

bool TForm1::HasChartBackground() const
{
    return !Chart1->background().isNull();
}

void TForm1::backimage1Click()
{
    const QString path = dialogs().openFileName(MenuBackImage, QString(), pictureFilter());
    if (path.isEmpty()) {
        ClearChartBackground();
        SetStatusValue(m_state.ProgSet.RootDir, QStringLiteral("picfile"), QString());
        m_state.ProgSet.picFileName.clear();
        return;
    }
    if (!SetChartBackground(path)) {
        dialogs().showMessage(QStringLiteral("%1: %2").arg(path, MsgPictureUnreadable));
        return;
    }
    const QString full = QFileInfo(path).absoluteFilePath();
    SetStatusValue(m_state.ProgSet.RootDir, QStringLiteral("picfile"), full);
    m_state.ProgSet.picFileName = full;
}

// ---- Help -----------------------------------------------------------------

void TForm1::Exit1Click()
{
    close();
}

void TForm1::About1Click()
{
    if (Links.showAbout) Links.showAbout();
}

void TForm1::site1Click()
{
    OpenMakerSite();
}

void TForm1::pdfHelpClick()
{
    OpenHelpDocument(m_state.ProgSet.RootDir);
}

void TForm1::openfolder1Click()
{
    OpenProgramFolder(m_state.ProgSet.RootDir);
}

void TForm1::mailto1Click()
{
    if (Links.mailToMaker)
        Links.mailToMaker();
    else
        StartMailProgram();
}
