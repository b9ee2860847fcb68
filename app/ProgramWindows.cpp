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
