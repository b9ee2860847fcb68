// config_screenshots DIR: the communication window filled from a simulated
// logger, one PNG per page (config-*.png in DIR). Run under Xvfb
// (./run screenshots); it touches only loopback and a temporary folder.
#include "config/ConfigTexts.h"
#include "config/ui/TForm_Comm.h"
#include "core/Dialogs.h"
#include "core/ShamsiCalendar.h"
#include "link/Unit_Comm.h"
#include "link/Wait.h"
#include "tools/QvxSim.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFontDatabase>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace {

void settle(int ms = 150)
{
    (void)PauseFor(ms);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: config_screenshots DIR\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out);
    QApplication::setLayoutDirection(Qt::RightToLeft);
    QFont font = QApplication::font();
    const bool vazir = QFontDatabase::families().contains(QStringLiteral("Vazirmatn"));
    font.setFamilies({ vazir ? QStringLiteral("Vazirmatn") : QStringLiteral("Noto Sans Arabic"),
        QStringLiteral("Noto Sans"), QStringLiteral("DejaVu Sans") });
    QApplication::setFont(font);

    ScriptedDialogs dialogs; // every box is recorded, none waits
    setDialogs(&dialogs);
    QTemporaryDir dir;
    ProgramState state; // the device table as start-up would load it
    DeviceConnection connection; // the window's link to the simulated logger
    program_rec &ProgSet = state.ProgSet;
    auto &Devices = state.Devices;
    ProgSet.RootDir = dir.path() + u'/';
    ProgSet.tryCnt = 3;
    ProgSet.TimeOut2 = 500;
    connection.followProgSet(ProgSet);

    QvxSim sim;
    if (!sim.listenTcp(QHostAddress::LocalHost, 0)) return 1;
    const QString address = QStringLiteral("127.0.0.1:%1").arg(sim.tcpPort());

    // The device table as start-up would load it.
    const struct
    {
        const char *name, *ip, *s1, *s2, *id, *media;
    } devices[] = { { "QVX Sim", nullptr, "Temp1", "Humidity", "a", "LAN" },
        { "Cold store", "COM3", "Air", "Door", "b", "Wireless" },
        { "Hall", "/dev/ttyUSB0", "Temp", "", "c", "Wireless" } };
    state.LastDevIndex = ProgSet.TotalDev = 2;
    for (int i = 0; i < 3; ++i) {
        Device_Rec &d = Devices[i];
        d.Name = QString::fromLatin1(devices[i].name);
        d.IP = devices[i].ip ? QString::fromLatin1(devices[i].ip) : address;
        d.Sensor[0].Name = QString::fromLatin1(devices[i].s1);
        d.Sensor[1].Name = QString::fromLatin1(devices[i].s2);
        d.ID = QString::fromLatin1(devices[i].id);
        d.SenType = QStringLiteral("T");
        d.Connection = QString::fromLatin1(devices[i].media);
    }

    TForm_Comm form(state, connection);
    form.show();
    settle();
    form.t();
    form.Cb_Com_net->setCurrentIndex(0);
    form.Cb_Com_netChange(); // opens the link and reads the settings
    form.CB_Year->setEditText(QStringLiteral("1403"));
    form.CB_Mon->setEditText(QStringLiteral("7"));
    form.CB_Day->setEditText(QStringLiteral("1"));
    // One edit so that the edited colour and the save button show.
    if (auto *max = form.findChild<QLineEdit *>(QStringLiteral("LE_S0_Max1")))
        max->setText(QStringLiteral("45"));
    // The status page and an operator answer.
    form.Button4Click();
    form.Timer1->setInterval(50);
    form.BtnSentToOperatorClick();
    for (int i = 0; i < 250 && form.Memo1->toPlainText().isEmpty(); ++i)
        (void)PauseFor(20);
    form.CBManualSend->setCurrentIndex(2);
    form.BtnSendJsonClick();

    int failures = 0;
    auto shoot = [&](const QString &name) {
        settle();
        const QString path = out + QStringLiteral("/config-") + name + QStringLiteral(".png");
        // The screen, not QWidget::grab(): grab() lays out the left-to-right
        // edits of this right-to-left window as right to left ("10-" for "-10").
        if (!form.screen()->grabWindow(form.winId()).save(path)) ++failures;
        std::printf("%s\n", qPrintable(path));
    };
    form.PageControl1->setCurrentWidget(form.TabDeviceList);
    shoot(QStringLiteral("device-list"));
    form.PageControl1->setCurrentWidget(form.TabSettings);
    const char *const pages[] = { "device", "sensors", "network", "phone", "status" };
    for (int i = 0; i < form.PageControl2->count() && i < 5; ++i) {
        form.PageControl2->setCurrentIndex(i);
        shoot(QStringLiteral("settings-") + QString::fromLatin1(pages[i]));
    }
    // The whole screen, title bar and all, with the sensors page and its
    // negative limits: on a 1366x768 screen the window and its status bar fit.
    form.PageControl2->setCurrentIndex(1);
    settle();
    {
        const QString path = out + QStringLiteral("/config-screen.png");
        if (!form.screen()->grabWindow(0).save(path)) ++failures;
        std::printf("%s\n", qPrintable(path));
    }
    form.PageControl1->setCurrentWidget(form.TabAnswers);
    shoot(QStringLiteral("answers"));
    form.PageControl1->setCurrentWidget(form.TabSendReceive);
    shoot(QStringLiteral("send-receive"));
    ResetLinks(connection);
    setDialogs(nullptr);
    return failures == 0 ? 0 : 1;
}
