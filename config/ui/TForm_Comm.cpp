#include "TForm_Comm.h"

TForm_Comm::TForm_Comm(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("Form_Comm"));
    setLayoutDirection(Qt::RightToLeft);
}
