// QVX_202: the desktop program. Creates the eight windows in their fixed order
// and runs the event loop; the main window is shown when the loop starts.
#include "TForm_Comm.h"
#include "Unit1.h"
#include "Unit_MyHelp.h"
#include "Unit_Show1.h"
#include "Unit_comment.h"
#include "Unit_message.h"
#include "Unit_read.h"
#include "Unit_wait2.h"
#include "WidgetDialogs.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Korvan2"));
    QApplication::setLayoutDirection(Qt::RightToLeft);
    WidgetDialogs widgetDialogs;
    setDialogs(&widgetDialogs);

    QStringList args = QApplication::arguments();
    args.removeFirst();
    TForm1 form1(nullptr, args);
    Form1 = &form1;
    TAboutBox aboutBox;
    AboutBox = &aboutBox;
    TForm_read formRead;
    Form_read = &formRead;
    TForm_comment formComment;
    Form_comment = &formComment;
    TForm_Show formShow;
    Form_Show = &formShow;
    TForm_Comm formComm;
    Form_Comm = &formComm;
    TForm_wait2 formWait2;
    Form_wait2 = &formWait2;
    TForm_Message formMessage;
    Form_Message = &formMessage;

    form1.showMaximized();
    const int rc = QApplication::exec();
    setDialogs(nullptr);
    return rc;
}
