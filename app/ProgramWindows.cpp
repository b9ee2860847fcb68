#include "app/ProgramWindows.h"

#include "config/ui/TForm_Comm.h"
#include "core/Dialogs.h"
#include "download/Download.h"
#include "download/FolderLock.h"
#include "download/ui/Unit_read.h"
#include "download/ui/Unit_wait2.h"
#include "monitor/ui/AlarmList.h"
#include "monitor/ui/Unit_Show1.h"
#include "sitedb/StationPush.h"
#include "sitedb/ui/SiteView.h"
#include "startup/StartupPort.h"
#include "viewer/ui/Unit1.h"
#include "viewer/ui/Unit_MyHelp.h"
#include "viewer/ui/Unit_comment.h"
#include "viewer/ui/Unit_message.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFont>
#include <QFontDatabase>
#include <QIcon>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextDocument>
#include <QTranslator>

QString SetUpApplication(QApplication &app)
{
    QApplication::setApplicationName(QStringLiteral("Korvan2"));
    QApplication::setApplicationDisplayName(QStringLiteral("Korvan2"));
    // The desktop matches the windows to the menu entry qvx202.desktop and its icon;
    // the theme's icon when installed, the built-in copy in a build tree.
    QGuiApplication::setDesktopFileName(QStringLiteral("qvx202"));
    QApplication::setWindowIcon(
        QIcon::fromTheme(QStringLiteral("qvx202"), QIcon(QStringLiteral(":/app/qvx202.svg"))));
    QApplication::setLayoutDirection(Qt::RightToLeft);
    // Qt's own texts (dialog buttons, the file and print dialogs) in Persian,
    // from qt6-translations-l10n; English when it is not installed.
    static QTranslator qtTexts;
    if (qtTexts.isEmpty()
        && qtTexts.load(QLocale(QLocale::Persian, QLocale::Iran), QStringLiteral("qtbase"),
            QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&qtTexts);
    const QStringList families = QFontDatabase::families();
    QString family = QStringLiteral("Noto Sans Arabic");
    if (families.contains(QStringLiteral("Vazirmatn"))) family = QStringLiteral("Vazirmatn");
    QFont font = app.font();
    font.setFamilies({ family, QStringLiteral("Noto Sans"), QStringLiteral("DejaVu Sans") });
    QApplication::setFont(font);
    return family;
}

void ShowModal(QDialog *dialog)
{
    if (dialog) dialog->exec();
}

namespace {

// Only the main window ends the program when it is closed.
template <class W, class... Args> std::unique_ptr<W> secondary(Args &&...args)
{
    auto w = std::make_unique<W>(std::forward<Args>(args)...);
    w->setAttribute(Qt::WA_QuitOnClose, false);
    return w;
}

void showInFront(QWidget *w)
{
    if (!w) return;
    w->show();
    w->raise();
    w->activateWindow();
}

// A control of the communication window by its name; null while that window
// has none of that name.
template <class T> T *commControl(const TForm_Comm *comm, const char *name)
{
    return comm ? comm->findChild<T *>(QLatin1String(name)) : nullptr;
}

} // namespace

ProgramWindows::ProgramWindows(const QStringList &args)
{
    // The main window's creation loads the state and hands the connection the
    // loaded network settings (followProgSet).
    m_form1 = std::make_unique<TForm1>(m_state, m_connection, nullptr, args);
    AddSiteMenuItem(m_state.ProgSet, m_form1.get()); // File > "Site database…"
    m_aboutBox = secondary<TAboutBox>();
    m_formRead = secondary<TForm_read>(m_state, m_connection);
    m_formComment = secondary<TForm_comment>(m_state.ProgSet);
    m_formShow = secondary<TForm_Show>(m_state, m_connection);
    m_formComm = secondary<TForm_Comm>(m_state, m_connection);
    m_formWait2 = secondary<TForm_wait2>(m_state.ProgSet, m_connection);
    m_formMessage = secondary<TForm_Message>();

    // Connections between windows that know nothing of each other.
    m_form1->openFirstPort = [this] { OpenStartupPort(m_connection, m_state.Devices[0]); };
    QObject::connect(
        m_formWait2.get(), &TForm_wait2::messageLine, m_formMessage.get(), &TForm_Message::addLine);
    // The download's replies go to the communication window's receive log, and
    // the end of a run to its caption.
    QObject::connect(
        m_formWait2.get(), &TForm_wait2::receivedLine, m_formComm.get(), &TForm_Comm::AddRxLine);
    QObject::connect(
        m_formWait2.get(), &TForm_wait2::commCaption, m_formComm.get(), &QWidget::setWindowTitle);
    QObject::connect(m_formRead.get(), &TForm_read::commSelectionReset, m_formComm.get(),
        &TForm_Comm::ResetDeviceSelection);
    m_formRead->progress = m_formWait2.get();
    m_formRead->openReport = [this](const QString &path) {
        if (!m_form1) return;
        m_form1->ReadDataFlage = true;
        if (path.isEmpty()) return;
        m_form1->OpenMyFile(path);
        m_form1->PageControl1->setCurrentWidget(m_form1->TabChart);
    };
    m_formComment->setChartTitle = [this](const QStringList &lines) {
        if (m_form1) m_form1->SetHeaderTitle(lines);
    };

    // The online monitor reaches the main window's chart and printer, the
    // message list window and the download progress window through these.
    m_formShow->progress = m_formWait2.get();
    m_formShow->Printer = &m_form1->Printer();
    m_formShow->PrinterSetupDialog1 = [this](QPrinter &printer) {
        return m_form1 && m_form1->PrinterSetupDialog1 && m_form1->PrinterSetupDialog1(printer);
    };
    m_formShow->clearMainChart = [this] {
        if (m_form1) m_form1->ClearChartSeries();
    };
    m_formShow->reportRead = [this] {
        if (m_form1) m_form1->RedrawLimitLines();
    };
    m_formShow->messageSink = [this](const QString &line) {
        if (m_formMessage) m_formMessage->addLine(line);
    };
    m_formShow->messageCount = [this] {
        if (!m_formMessage || m_formMessage->Memo1->document()->isEmpty()) return 0;
        return m_formMessage->Memo1->blockCount();
    };
    m_formShow->showMessages = [this] {
        if (m_formMessage) m_formMessage->showInFront();
    };

    // The alarms nobody has acknowledged yet, whoever raised them.
    auto *alarmCount = new QLabel(m_form1.get());
    m_form1->statusBar()->addPermanentWidget(alarmCount);
    new AlarmCountLabel(m_state.ProgSet, alarmCount);

    MainWindowLinks &links = m_form1->Links;
    links.showComm = [this] { showInFront(m_formComm.get()); };
    links.showReadDialog = [this] { ShowModal(m_formRead.get()); };
    links.showProgress = [this] { ShowModal(m_formWait2.get()); };
    links.refetchProgress = [this]() -> DownloadProgress * { return m_formWait2.get(); };
    links.showMessages = [this] {
        if (m_formMessage) m_formMessage->showInFront();
    };
    links.showAbout = [this] { ShowModal(m_aboutBox.get()); };
    links.editHeader = [this] { ShowModal(m_formComment.get()); };
    links.downloadAll = [this] {
        const program_rec &set = m_state.ProgSet;
        // One download per program folder: a scheduled qvx download may be running.
        const FolderLock lock(set.RootDir);
        if (!lock.isLocked()) {
            dialogs().showMessage(lock.refusal(true));
            return;
        }
        DownloadContext ctx(m_connection, set.RootDir);
        ctx.progress = m_formWait2.get();
        ctx.parallel = set.Parallel;
        (void)BtnGetAllClick(m_state, ctx);
        // The site database named in DeviceStatus.txt, on a thread of its own.
        PushAfterRunInBackground(
            m_state, set.RootDir, m_formMessage.get(), [this](const QString &line) {
                if (m_formMessage) m_formMessage->addLine(line);
            });
    };
    links.showMonitor = [this] {
        // The monitor reads its reports into the shared month tables and
        // clears the main chart; the main window shows its report again once
        // the monitor is closed. Shown modal, without a loop of its own: its
        // polls wait in the link's one wait.
        if (!m_formShow) return;
        const QString shown = m_form1 ? m_form1->ShownReport() : QString();
        const int month = m_state.ChartInfo.Curr_Mon;
        QObject::connect(
            m_formShow.get(), &QDialog::finished, m_formShow.get(),
            [this, shown, month] {
                if (m_form1) m_form1->RestoreReport(shown, month);
            },
            Qt::SingleShotConnection);
        m_formShow->setWindowModality(Qt::ApplicationModal);
        showInFront(m_formShow.get());
    };
    links.mailToMaker = [this] {
        if (m_aboutBox) m_aboutBox->Label_mailClick();
    };
    links.setCommSelector = [this](const QString &text) {
        if (auto *box = commControl<QComboBox>(m_formComm.get(), "Cb_Com_net")) {
            if (box->isEditable())
                box->setEditText(text);
            else
                box->setCurrentIndex(box->findData(text)); // the row's key, not its label
        }
    };
    links.readDeviceSettings = [this] {
        if (auto *button = commControl<QAbstractButton>(m_formComm.get(), "BtnReadAllData"))
            button->click();
    };
    links.hideSendSettings = [this] {
        if (auto *button = commControl<QAbstractButton>(m_formComm.get(), "BtnSendSettingJson"))
            button->hide();
    };
    links.showPeriodPage = [this] {
        if (m_formComm) m_formComm->ShowPeriodStart();
    };
    // A saved device list reloads the program state and the tiles at once.
    QObject::connect(m_formComm.get(), &TForm_Comm::deviceListSaved, m_form1.get(), [this] {
        m_form1->FormCreate();
        m_form1->FormShow();
    });
}
ProgramWindows::~ProgramWindows()
{
    // Released in reverse order with reset(), which clears the pointer before the
    // window goes: a window's last signals find the ones already gone empty.
    m_formMessage.reset();
    m_formWait2.reset();
    m_formComm.reset();
    m_formShow.reset();
    m_formComment.reset();
    m_formRead.reset();
    m_aboutBox.reset();
    m_form1.reset();
}
