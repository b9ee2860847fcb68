// The communication window's link side, offscreen: the send log fed by
// Write2Dev and its size rule, the port list box, the device search.
#include "config/ui/TForm_Comm.h"
#include "core/Dialogs.h"
#include "link/Unit_Comm.h"
#include "tools/QvxSim.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>

#include <gtest/gtest.h>

namespace {

class CommWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetModuleState();
        ResetLinks();
        ProgSet.tryCnt = 3;
        ProgSet.TimeOut2 = 500;
        ProgSet.TimeOut3 = 500;
        setDialogs(&dlg);
    }
    void TearDown() override
    {
        ResetLinks();
        setDialogs(nullptr);
    }
    ScriptedDialogs dlg;
};

TEST_F(CommWindow, SendLogAndStatusFollowTheExchange)
{
    TForm_Comm form;
    QvxSim sim;
    ASSERT_TRUE(sim.listenTcp(QHostAddress::LocalHost, 0));
    Device_Rec dev;
    dev.ID = QStringLiteral("a");
    dev.IP = QStringLiteral("127.0.0.1:%1").arg(sim.tcpPort());
    EXPECT_FALSE(Write2Dev(Cmd::SenPara.arg(0), dev).isEmpty());
    EXPECT_EQ(form.Memo_Send->toPlainText(), QStringLiteral("A{SenPara(0,0):107,a}#"));
    EXPECT_EQ(form.StatusBar1->currentMessage(), LinkTexts::StatusReady);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr); // the hourglass is gone again

    // The log empties itself at its 10001st line.
    for (int i = 1; i < TForm_Comm::LogLineLimit; ++i)
        form.AddSendLine(QStringLiteral("x"));
    EXPECT_EQ(form.Memo_Send->document()->blockCount(), TForm_Comm::LogLineLimit);
    form.AddSendLine(QStringLiteral("x"));
    EXPECT_TRUE(form.Memo_Send->toPlainText().isEmpty());
}

TEST_F(CommWindow, ShowComListsThePorts)
{
    TForm_Comm form;
    form.BtnShowCom->click();
    ASSERT_EQ(dlg.messages.size(), 1);
    EXPECT_EQ(dlg.messages[0], ShowComText(FindComPort()));
}

TEST_F(CommWindow, SearchAnswersGoToTheAnswersPage)
{
    const quint16 port
        = static_cast<quint16>(40000 + (QCoreApplication::applicationPid() + 7919) % 20000);
    SimConfig b;
    b.id = QStringLiteral("b");
    QvxSim simA, simB(b);
    ASSERT_TRUE(simA.listenUdp(QHostAddress(QStringLiteral("127.0.0.2")), port));
    ASSERT_TRUE(simB.listenUdp(QHostAddress(QStringLiteral("127.0.0.3")), port));
    TForm_Comm form;
    form.SearchPort = port;
    form.Memo_Json->setPlainText(QStringLiteral("old"));
    form.PageControl1->setCurrentWidget(form.TabSendReceive);
    SearchBroadcastAddress() = QStringLiteral("127.255.255.255");
    form.BtnSearchClick();
    EXPECT_EQ(form.PageControl1->currentWidget(), form.TabAnswers);
    QElapsedTimer t;
    t.start();
    while (form.Memo_Json->document()->blockCount() < 2 && t.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    QStringList lines = form.Memo_Json->toPlainText().split(u'\n');
    ASSERT_EQ(lines.size(), 2) << qPrintable(form.Memo_Json->toPlainText());
    lines.sort();
    EXPECT_TRUE(lines[0].contains(QLatin1String("\"ID\":\"a\"")));
    EXPECT_TRUE(lines[1].contains(QLatin1String("\"ID\":\"b\"")));
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
