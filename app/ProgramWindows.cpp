#include "app/ProgramWindows.h"

#include "config/ui/TForm_Comm.h"
#include "download/ui/Unit_read.h"
#include "download/ui/Unit_wait2.h"
#include "monitor/ui/Unit_Show1.h"
#include "viewer/ui/Unit1.h"
#include "viewer/ui/Unit_MyHelp.h"
#include "viewer/ui/Unit_comment.h"
#include "viewer/ui/Unit_message.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QTextDocument>

QString SetUpApplication(QApplication &app)
{
    QApplication::setApplicationName(QStringLiteral("Korvan2"));
    QApplication::setApplicationDisplayName(QStringLiteral("Korvan2"));
    QApplication::setLayoutDirection(Qt::RightToLeft);
    const QStringList families = QFontDatabase::families();
    QString family = QStringLiteral("Noto Sans Arabic");
    if (families.contains(QStringLiteral("Vazirmatn"))) family = QStringLiteral("Vazirmatn");
    QFont font = app.font();
    font.setFamilies({ family, QStringLiteral("Noto Sans"), QStringLiteral("DejaVu Sans") });
    QApplication::setFont(font);
    return family;
}

namespace {

// Only the main window ends the program when it is closed.
template <class W> std::unique_ptr<W> secondary(W *&global)
{
    auto w = std::make_unique<W>();
    w->setAttribute(Qt::WA_QuitOnClose, false);
    global = w.get();
    return w;
}

} // namespace

ProgramWindows::ProgramWindows(const QStringList &args)
{
    m_form1 = std::make_unique<TForm1>(nullptr, args);
    Form1 = m_form1.get();
    m_aboutBox = secondary(AboutBox);
    m_formRead = secondary(Form_read);
    m_formComment = secondary(Form_comment);
    m_formShow = secondary(Form_Show);
    m_formComm = secondary(Form_Comm);
    m_formWait2 = secondary(Form_wait2);
    m_formMessage = secondary(Form_Message);

    // Connections between windows that know nothing of each other.
    Form_wait2->messageSink = [](const QString &line) {
        if (Form_Message) Form_Message->addLine(line);
    };
    Form_read->progress = Form_wait2;
    Form_read->openReport = [](const QString &path) {
        if (Form1) Form1->OpenMyFile(path);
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
        if (!Form_Message) return;
        Form_Message->show();
        Form_Message->raise();
        Form_Message->activateWindow();
    };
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
