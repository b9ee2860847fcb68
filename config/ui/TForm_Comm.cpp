#include "config/ui/TForm_Comm.h"

#include "core/Dialogs.h"
#include "link/Unit_Comm.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHostAddress>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {
const QString SendReceivePage = QStringLiteral(u"ارسال و دریافت ");
const QString RxCaption = QStringLiteral(u"دریافت ها");
const QString SendCaption = QStringLiteral(u"ارسال ها");

QPlainTextEdit *memo(const QString &name, QWidget *parent)
{
    auto *m = new QPlainTextEdit(parent);
    m->setObjectName(name);
    m->setReadOnly(true);
    m->setLayoutDirection(Qt::LeftToRight); // frames and replies read left to right
    return m;
}
} // namespace

TForm_Comm::TForm_Comm(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("Form_Comm"));
    setLayoutDirection(Qt::RightToLeft);

    auto *layout = new QVBoxLayout(this);
    auto *buttons = new QHBoxLayout();
    BtnShowCom = new QPushButton(LinkTexts::ShowComCaption, this);
    BtnShowCom->setObjectName(QStringLiteral("BtnShowCom"));
    BtnSearch = new QPushButton(LinkTexts::SearchCaption, this);
    BtnSearch->setObjectName(QStringLiteral("BtnSearch"));
    buttons->addWidget(BtnShowCom);
    buttons->addWidget(BtnSearch);
    buttons->addStretch();
    layout->addLayout(buttons);

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    layout->addWidget(PageControl1, 1);

    TabAnswers = new QWidget(PageControl1);
    TabAnswers->setObjectName(QStringLiteral("TabAnswers"));
    auto *answers = new QVBoxLayout(TabAnswers);
    Memo_Json = memo(QStringLiteral("Memo_Json"), TabAnswers);
    answers->addWidget(Memo_Json);
    PageControl1->addTab(TabAnswers, LinkTexts::AnswersPage);

    TabSendReceive = new QWidget(PageControl1);
    TabSendReceive->setObjectName(QStringLiteral("TabSendReceive"));
    auto *logs = new QHBoxLayout(TabSendReceive);
    auto *rxBox = new QVBoxLayout();
    rxBox->addWidget(new QLabel(RxCaption, TabSendReceive));
    Memo_Rx = memo(QStringLiteral("Memo_Rx"), TabSendReceive);
    rxBox->addWidget(Memo_Rx);
    auto *sendBox = new QVBoxLayout();
    sendBox->addWidget(new QLabel(SendCaption, TabSendReceive));
    Memo_Send = memo(QStringLiteral("Memo_Send"), TabSendReceive);
    sendBox->addWidget(Memo_Send);
    logs->addLayout(rxBox);
    logs->addLayout(sendBox);
    PageControl1->addTab(TabSendReceive, SendReceivePage);

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    layout->addWidget(StatusBar1);

    connect(BtnShowCom, &QPushButton::clicked, this, &TForm_Comm::BtnShowComClick);
    connect(BtnSearch, &QPushButton::clicked, this, &TForm_Comm::BtnSearchClick);

    // The program's device connection reports here while this window exists.
    const DeviceConnection *link = &ProgramConnection();
    connect(link, &DeviceConnection::statusText, this,
        [this](const QString &text) { StatusBar1->showMessage(text); });
    connect(link, &DeviceConnection::sendLine, this, &TForm_Comm::AddSendLine);
    connect(link, &DeviceConnection::caption, this, &QWidget::setWindowTitle);
    connect(link, &DeviceConnection::busyChanged, this, [this](bool on) {
        if (on) {
            QApplication::setOverrideCursor(Qt::WaitCursor);
            ++m_cursorDepth;
        } else if (m_cursorDepth > 0) {
            QApplication::restoreOverrideCursor();
            --m_cursorDepth;
        }
    });
}

TForm_Comm::~TForm_Comm()
{
    while (m_cursorDepth-- > 0)
        QApplication::restoreOverrideCursor();
}

void TForm_Comm::ResetDeviceSelection()
{
    ActiveDevice.IP.clear();
    LinkFailed = true;
    ExpertMode = 0;
}

void TForm_Comm::BtnShowComClick()
{
    dialogs().showMessage(ShowComText(FindComPort()));
}

void TForm_Comm::BtnSearchClick()
{
    if (!m_search) {
        m_search = new DeviceSearch(this);
        connect(m_search, &DeviceSearch::answer, this, [this](const QString &text) {
            PageControl1->setVisible(true);
            Memo_Json->appendPlainText(text);
        });
    }
    Memo_Json->clear();
    PageControl1->setCurrentWidget(TabAnswers);
    if (!m_search->search(QHostAddress(SearchBroadcastAddress()), SearchPort))
        StatusBar1->showMessage(QStringLiteral("Search failed"));
}

void TForm_Comm::AddSendLine(const QString &line)
{
    Memo_Send->appendPlainText(line);
    Memo_SendChange();
}

void TForm_Comm::AddRxLine(const QString &line)
{
    Memo_Rx->appendPlainText(line);
    Memo_RxChange();
}

void TForm_Comm::Memo_SendChange()
{
    if (Memo_Send->document()->blockCount() > LogLineLimit) Memo_Send->clear();
}

void TForm_Comm::Memo_RxChange()
{
    if (Memo_Rx->document()->blockCount() > LogLineLimit) Memo_Rx->clear();
}
