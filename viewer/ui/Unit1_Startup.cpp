// The main window's start-up and shutdown steps.
#include "Unit1.h"
#include "Unit_Dev.h"

#include <QCloseEvent>

void TForm1::FormCreate()
{
    YearChanged = 0;
    StopReading = 0;
}

void TForm1::FormShow()
{
}

void TForm1::closeEvent(QCloseEvent *event)
{
    StopReading = 1;
    QMainWindow::closeEvent(event);
}
