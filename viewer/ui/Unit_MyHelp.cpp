/*
 * Builds the about box and makes two of its labels behave like links. The constructor creates and
 * lays out the controls, then installs the dialog as event filter on both labels, because a plain
 * QLabel has no click signal for this. From then on eventFilter turns pointer events into calls of
 * the matching handlers, which recolour the label or open its target. The OK button closes the
 * dialog through accept().
 */
#include "viewer/ui/Unit_MyHelp.h"

#include "viewer/MakerInfo.h"
#include "viewer/ViewerTexts.h"
#include "viewer/ui/HelpActions.h"

#include <QEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTextEdit>
#include <QVBoxLayout>

using namespace ViewerTexts;

namespace {

// Hands back the pointer it was given, with its own type, so that a control can be created, named
// and stored in one expression.
template <typename T> T *named(T *w, const char *name)
{
    w->setObjectName(QLatin1String(name));
    return w;
}

// If the resource cannot be opened, the heading alone stands in for the history, so the box still
// opens with some text.
QString historyText()
{
    QFile f(QStringLiteral(":/viewer/history.txt"));
    if (!f.open(QIODevice::ReadOnly)) return AboutHistoryHeading;
    return QString::fromUtf8(f.readAll());
}

// palette() gives read-only access, so a copy is changed and set back. WindowText is the role a
// label draws its text with.
void setLinkColour(QLabel *label, const QColor &colour)
{
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, colour);
    label->setPalette(p);
}

// Gives only the look of a link. A further link also needs installEventFilter in the constructor
// and its own branch in eventFilter, which treats each label other than Label_site and Label_mail
// as not its concern.
QLabel *linkLabel(QWidget *parent, const char *name, const QString &text)
{
    auto *label = named(new QLabel(text, parent), name);
    QFont f = label->font();
    f.setBold(true);
    f.setUnderline(true);
    label->setFont(f);
    label->setCursor(Qt::PointingHandCursor);
    setLinkColour(label, Qt::blue);
    return label;
}

} // namespace

TAboutBox::TAboutBox(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("AboutBox"));
    setLayoutDirection(Qt::RightToLeft);
    setWindowTitle(AboutCaption);
    // This replaces the whole set of flags, so the title bar carries just the hints named here.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    Image1 = named(new QLabel(this), "Image1");
    Image1->setPixmap(QIcon(QStringLiteral(":/viewer/about.svg")).pixmap(QSize(240, 270)));
    // The pixmap is stretched to whatever size the layout gives the label, without keeping its
    // proportions.
    Image1->setScaledContents(true);
    Image1->setMinimumSize(200, 220);
    ProgramIcon = named(new QLabel(this), "ProgramIcon");
    ProgramIcon->setPixmap(QIcon(QStringLiteral(":/viewer/logo.svg")).pixmap(QSize(64, 64)));
    ProductName = named(new QLabel(AboutProductName, this), "ProductName");
    Label8 = named(new QLabel(AboutProduct, this), "Label8");
    Label9 = named(new QLabel(AboutEditDate, this), "Label9");
    Label_site = linkLabel(this, "Label_site", AboutWebPrefix + Maker().webAddress);
    Label_mail = linkLabel(this, "Label_mail", AboutMailPrefix + Maker().mailAddress);
    // The address reads left to right inside a right-to-left dialog. With its own direction set,
    // the label also takes AlignLeft as the real left; under the inherited direction Qt would
    // mirror it to the right.
    Label_mail->setLayoutDirection(Qt::LeftToRight);
    Label_mail->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    OKButton = named(new QPushButton(OkCaption, this), "OKButton");
    OKButton->setDefault(true);
    Memo1 = named(new QTextEdit(this), "Memo1");
    Memo1->setReadOnly(true);
    Memo1->setLineWrapMode(QTextEdit::NoWrap);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setPlainText(historyText());
    // Alignment belongs to each text block, so it is merged over the whole document after
    // setPlainText has created the blocks. AlignAbsolute keeps right from being mirrored in
    // right-to-left text.
    QTextCursor all(Memo1->document());
    all.select(QTextCursor::Document);
    QTextBlockFormat right;
    right.setAlignment(Qt::AlignRight | Qt::AlignAbsolute);
    all.mergeBlockFormat(right);

    // The picture on the right half, the texts on the left (right to left: first is right).
    auto *texts = new QVBoxLayout;
    auto *product = new QHBoxLayout;
    product->addWidget(ProgramIcon);
    auto *names = new QVBoxLayout;
    names->addWidget(ProductName);
    names->addWidget(Label8);
    names->addWidget(Label9);
    product->addLayout(names, 1);
    texts->addLayout(product);
    texts->addWidget(Label_site);
    texts->addWidget(Label_mail);
    texts->addWidget(Memo1, 1);
    texts->addWidget(OKButton, 0, Qt::AlignHCenter);
    auto *layout = new QHBoxLayout(this);
    layout->addWidget(Image1, 1);
    layout->addLayout(texts, 1);
    resize(620, 420);

    Label_site->installEventFilter(this);
    Label_mail->installEventFilter(this);
    connect(OKButton, &QPushButton::clicked, this, &TAboutBox::OKButtonClick);
}

void TAboutBox::Label_siteClick()
{
    OpenMakerSite();
}

void TAboutBox::Label_mailClick()
{
    StartMailProgram();
}

void TAboutBox::Label_siteMouseEnter()
{
    setLinkColour(Label_site, Qt::red);
}

void TAboutBox::Label_siteMouseLeave()
{
    setLinkColour(Label_site, Qt::blue);
}

void TAboutBox::Label_mailMouseEnter()
{
    setLinkColour(Label_mail, Qt::red);
}

void TAboutBox::Label_mailMouseLeave()
{
    setLinkColour(Label_mail, Qt::blue);
}

void TAboutBox::OKButtonClick()
{
    accept();
}

// Events of other watched objects go straight to the base class. For the two labels a button
// release is consumed by returning true, while enter and leave are acted on and then passed on as
// usual.
bool TAboutBox::eventFilter(QObject *watched, QEvent *event)
{
    const bool site = watched == Label_site;
    if (!site && watched != Label_mail) return QDialog::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Enter:
        site ? Label_siteMouseEnter() : Label_mailMouseEnter();
        break;
    case QEvent::Leave:
        site ? Label_siteMouseLeave() : Label_mailMouseLeave();
        break;
    case QEvent::MouseButtonRelease:
        site ? Label_siteClick() : Label_mailClick();
        return true;
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}

// The dialog is centred again at each show, within the screen area left free by task bars. For a
// free area of 1920 x 1040 at 0,0 the centre is 959,519; a 620 x 420 dialog has its own centre at
// 309,209, so it moves to 650,310.
void TAboutBox::showEvent(QShowEvent *event)
{
    if (const QScreen *screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
    QDialog::showEvent(event);
}
