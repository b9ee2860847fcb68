#include "Unit_message.h"

TForm_Message::TForm_Message(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("Form_Message"));
    setLayoutDirection(Qt::RightToLeft);
}
