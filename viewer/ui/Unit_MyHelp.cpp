#include "viewer/ui/Unit_MyHelp.h"

TAboutBox::TAboutBox(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("AboutBox"));
    setLayoutDirection(Qt::RightToLeft);
}
