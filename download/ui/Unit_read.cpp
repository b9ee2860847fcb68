#include "Unit_read.h"

TForm_read::TForm_read(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("Form_read"));
    setLayoutDirection(Qt::RightToLeft);
}
