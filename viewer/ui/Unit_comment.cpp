/*
 * Edits the chart's header lines as plain text, one header line per line of the box. Each show
 * loads the box from the settings record, and OK writes the lines to the stored settings, then to
 * the record, then to the chart. The record is held by reference, so it must outlive the dialog.
 */
#include "viewer/ui/Unit_comment.h"

#include "core/DeviceStatus.h"
#include "viewer/Navigation.h"
#include "viewer/ViewerTexts.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

TForm_comment::TForm_comment(program_rec &set, QWidget *parent)
    : QDialog(parent)
    , m_set(set)
{
    setObjectName(QStringLiteral("Form_comment"));
    setLayoutDirection(Qt::RightToLeft);
    setWindowTitle(ViewerTexts::CommentFormCaption);

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    QFont f = Memo1->font();
    f.setPixelSize(16);
    Memo1->setFont(f);
    QPalette p = Memo1->palette();
    p.setColor(QPalette::Base, QColor(0xd6, 0xec, 0xff)); // light blue
    Memo1->setPalette(p);
    OK = new QPushButton(ViewerTexts::OkCaption, this);
    OK->setObjectName(QStringLiteral("OK"));
    OK->setDefault(false);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Memo1, 1);
    layout->addWidget(OK, 0, Qt::AlignHCenter);
    resize(590, 160);

    connect(OK, &QPushButton::clicked, this, &TForm_comment::OKClick);
}

// Edits left without OK are dropped here, because the next show overwrites the box with the
// record's lines.
void TForm_comment::FormShow()
{
    Memo1->setPlainText(m_set.Comment.join(u'\n'));
}

void TForm_comment::OKClick()
{
    // An empty box has no lines at all, so Comment0 is emptied too.
    const QString text = Memo1->toPlainText();
    // Splitting an empty string would give one empty line, not none. Blank lines inside the text
    // are kept: "a", a blank and "b" give three entries.
    const QStringList lines = text.isEmpty() ? QStringList() : text.split(u'\n');
    for (const auto &[key, value] : HeaderSettings(lines))
        SetStatusValue(m_set.RootDir, key, value);
    m_set.Comment = lines;
    if (setChartTitle) setChartTitle(lines);
    accept();
}

void TForm_comment::showEvent(QShowEvent *event)
{
    if (const QScreen *screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
    FormShow();
    QDialog::showEvent(event);
}
