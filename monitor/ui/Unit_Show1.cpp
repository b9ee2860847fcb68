#include "monitor/ui/Unit_Show1.h"

TForm_Show::TForm_Show(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("Form_Show"));
    setLayoutDirection(Qt::RightToLeft);
}
