#include "Unit1.h"

TForm1::TForm1(QWidget *parent, QStringList args)
    : QMainWindow(parent)
    , m_args(std::move(args))
{
    setObjectName(QStringLiteral("Form1"));
    setLayoutDirection(Qt::RightToLeft);
    FormCreate();
}
