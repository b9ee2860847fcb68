/*
 * Keeps a running list of messages in a window that outlives each showing. addLine appends whether
 * or not the window is visible, and showInFront brings it up, choosing its modality by what else
 * is open. hideEvent undoes that choice, so each new showing decides afresh.
 */
#include "viewer/ui/Unit_message.h"

#include "viewer/ViewerTexts.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTextDocument>
#include <QTextOption>
#include <QVBoxLayout>

TForm_Message::TForm_Message(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("Form_Message"));
    setLayoutDirection(Qt::RightToLeft);
    setWindowTitle(ViewerTexts::MessageCaption);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Lines written right to left, from the right edge, whatever they start with.
    QTextOption option = Memo1->document()->defaultTextOption();
    // The option is a copy, so these changes count only once it is set back on the document.
    // AlignAbsolute keeps the lines at the real right edge, where right-to-left text would
    // otherwise have the alignment mirrored.
    option.setTextDirection(Qt::RightToLeft);
    option.setAlignment(Qt::AlignRight | Qt::AlignAbsolute);
    Memo1->document()->setDefaultTextOption(option);
    Button1 = new QPushButton(ViewerTexts::OkCaption, this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button2 = new QPushButton(ViewerTexts::MessageClear, this);
    Button2->setObjectName(QStringLiteral("Button2"));

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    buttons->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Memo1, 1);
    layout->addLayout(buttons);
    resize(520, 360);

    connect(Button1, &QPushButton::clicked, this, &TForm_Message::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TForm_Message::Button2Click);
}

void TForm_Message::addLine(const QString &line)
{
    Memo1->appendPlainText(line);
}

void TForm_Message::showInFront()
{
    // Over a modal window (the maximised monitor) a plain window opens behind
    // it and is blocked: it is shown modal itself until it is closed.
    const QWidget *modal = QApplication::activeModalWidget();
    if (modal && modal != this && windowModality() != Qt::ApplicationModal) {
        // The order matters. Qt applies a new modality only when a window is next shown, so a
        // visible one must be hidden first. Hiding it also runs hideEvent, which resets the
        // modality to NonModal and would undo the setting if it came second.
        hide();
        setWindowModality(Qt::ApplicationModal);
    }
    show();
    // For a window that is already visible show() changes nothing, so these two calls bring it
    // forward and give it the focus.
    raise();
    activateWindow();
}

// Without this reset a window once shown over a modal one would stay modal, and would block the
// main window at its next ordinary showing.
void TForm_Message::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    setWindowModality(Qt::NonModal);
}

void TForm_Message::Button1Click()
{
    hide();
}

void TForm_Message::Button2Click()
{
    Memo1->clear();
}

void TForm_Message::showEvent(QShowEvent *event)
{
    if (const QScreen *screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
    QWidget::showEvent(event);
}
