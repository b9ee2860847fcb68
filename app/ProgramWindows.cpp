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
template <class W, class... Args> std::unique_ptr<W> secondary(W *&global, Args &&...args)
{
    auto w = std::make_unique<W>(std::forward<Args>(args)...);
    w->setAttribute(Qt::WA_QuitOnClose, false);
    global = w.get();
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
template <class T> T *commControl(const char *name)
{
    return Form_Comm ? Form_Comm->findChild<T *>(QLatin1String(name)) : nullptr;
}

} // namespace

ProgramWindows::ProgramWindows(const QStringList &args)
{
    m_form1 = std::make_unique<TForm1>(m_state, nullptr, args);
    Form1 = m_form1.get();
    AddSiteMenuItem(m_state.ProgSet, Form1); // File > "Site database…"
    m_aboutBox = secondary(AboutBox);
    m_formRead = secondary(Form_read, m_state);
    m_formComment = secondary(Form_comment, m_state.ProgSet);
    m_formShow = secondary(Form_Show, m_state);
    m_formComm = secondary(Form_Comm, m_state);
    m_formWait2 = secondary(Form_wait2, m_state.ProgSet);
    m_formMessage = secondary(Form_Message);

    // Connections between windows that know nothing of each other.
    Form1->openFirstPort = [this] { OpenStartupPort(m_state.Devices[0]); };
    QObject::connect(Form_wait2, &TForm_wait2::messageLine, Form_Message, &TForm_Message::addLine);
    // The download's replies go to the communication window's receive log, and
    // the end of a run to its caption.
    QObject::connect(Form_wait2, &TForm_wait2::receivedLine, Form_Comm, &TForm_Comm::AddRxLine);
    QObject::connect(Form_wait2, &TForm_wait2::commCaption, Form_Comm, &QWidget::setWindowTitle);
    QObject::connect(
        Form_read, &TForm_read::commSelectionReset, Form_Comm, &TForm_Comm::ResetDeviceSelection);
    Form_read->progress = Form_wait2;
    Form_read->openReport = [](const QString &path) {
        if (!Form1) return;
        Form1->ReadDataFlage = true;
        if (path.isEmpty()) return;
        Form1->OpenMyFile(path);
        Form1->PageControl1->setCurrentWidget(Form1->TabChart);
    };
    Form_comment->setChartTitle = [](const QStringList &lines) {
        if (Form1) Form1->SetHeaderTitle(lines);
    };

    // The online monitor reaches the main window's chart and printer, the
    // message list window and the download progress window through these.
    Form_Show->progress = Form_wait2;
    Form_Show->Printer = &Form1->Printer();
    Form_Show->PrinterSetupDialog1 = [](QPrinter &printer) {
        return Form1 && Form1->PrinterSetupDialog1 && Form1->PrinterSetupDialog1(printer);
    };
    Form_Show->clearMainChart = [] {
        if (Form1) Form1->ClearChartSeries();
    };
    Form_Show->reportRead = [] {
        if (Form1) Form1->RedrawLimitLines();
    };
    Form_Show->messageSink = [](const QString &line) {
        if (Form_Message) Form_Message->addLine(line);
    };
    Form_Show->messageCount = [] {
        if (!Form_Message || Form_Message->Memo1->document()->isEmpty()) return 0;
        return Form_Message->Memo1->blockCount();
    };
    Form_Show->showMessages = [] {
        if (Form_Message) Form_Message->showInFront();
    };

    // The alarms nobody has acknowledged yet, whoever raised them.
    auto *alarmCount = new QLabel(Form1);
    Form1->statusBar()->addPermanentWidget(alarmCount);
    new AlarmCountLabel(m_state.ProgSet, alarmCount);

    MainWindowLinks &links = Form1->Links;
    links.showComm = [] { showInFront(Form_Comm); };
    links.showReadDialog = [] { ShowModal(Form_read); };
    links.showProgress = [] { ShowModal(Form_wait2); };
    links.refetchProgress = []() -> DownloadProgress * { return Form_wait2; };
    links.showMessages = [] {
        if (Form_Message) Form_Message->showInFront();
    };
    links.showAbout = [] { ShowModal(AboutBox); };
    links.editHeader = [] { ShowModal(Form_comment); };
    links.downloadAll = [this] {
        const program_rec &set = m_state.ProgSet;
        // One download per program folder: a scheduled qvx download may be running.
        const FolderLock lock(set.RootDir);
        if (!lock.isLocked()) {
            dialogs().showMessage(lock.refusal(true));
            return;
        }
        DownloadContext ctx(ProgramConnection(), set.RootDir);
        ctx.progress = Form_wait2;
        ctx.parallel = set.Parallel;
        (void)BtnGetAllClick(m_state, ctx);
        // The site database named in DeviceStatus.txt, on a thread of its own.
        PushAfterRunInBackground(m_state, set.RootDir, Form_Message, [](const QString &line) {
            if (Form_Message) Form_Message->addLine(line);
        });
    };
    links.showMonitor = [this] {
        // The monitor reads its reports into the shared month tables and
        // clears the main chart; the main window shows its report again once
        // the monitor is closed. Shown modal, without a loop of its own: its
        // polls wait in the link's one wait.
        if (!Form_Show) return;
        const QString shown = Form1 ? Form1->ShownReport() : QString();
        const int month = m_state.ChartInfo.Curr_Mon;
        QObject::connect(
            Form_Show, &QDialog::finished, Form_Show,
            [shown, month] {
                if (Form1) Form1->RestoreReport(shown, month);
            },
            Qt::SingleShotConnection);
        Form_Show->setWindowModality(Qt::ApplicationModal);
        showInFront(Form_Show);
    };
    links.mailToMaker = [] {
        if (AboutBox) AboutBox->Label_mailClick();
    };
    links.setCommSelector = [](const QString &text) {
        if (auto *box = commControl<QComboBox>("Cb_Com_net")) {
            if (box->isEditable())
                box->setEditText(text);
            else
                box->setCurrentIndex(box->findData(text)); // the row's key, not its label
        }
    };
    links.readDeviceSettings = [] {
        if (auto *button = commControl<QAbstractButton>("BtnReadAllData")) button->click();
    };
    links.hideSendSettings = [] {
        if (auto *button = commControl<QAbstractButton>("BtnSendSettingJson")) button->hide();
    };
    links.showPeriodPage = [] {
        if (Form_Comm) Form_Comm->ShowPeriodStart();
    };
    // A saved device list reloads the program state and the tiles at once.
    QObject::connect(Form_Comm, &TForm_Comm::deviceListSaved, Form1, [] {
        Form1->FormCreate();
        Form1->FormShow();
    });
}
ProgramWindows::~ProgramWindows()
{
    // Released in reverse order; nobody may reach a window that is gone.
    Form_Message = nullptr;
    m_formMessage.reset();
    Form_wait2 = nullptr;
    m_formWait2.reset();
    Form_Comm = nullptr;
    m_formComm.reset();
    Form_Show = nullptr;
    m_formShow.reset();
    Form_comment = nullptr;
    m_formComment.reset();
    Form_read = nullptr;
    m_formRead.reset();
    AboutBox = nullptr;
    m_aboutBox.reset();
    Form1 = nullptr;
    m_form1.reset();
}
