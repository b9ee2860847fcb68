#include "viewer/ui/Unit_comment.h"

TForm_comment::TForm_comment(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("Form_comment"));
    setLayoutDirection(Qt::RightToLeft);
}
