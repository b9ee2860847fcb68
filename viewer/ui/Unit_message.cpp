#include "viewer/ui/Unit_message.h"

#include <QPlainTextEdit>
#include <QVBoxLayout>

TForm_Message::TForm_Message(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("Form_Message"));
    setLayoutDirection(Qt::RightToLeft);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Memo1);
}

void TForm_Message::addLine(const QString &line)
{
    Memo1->appendPlainText(line);
}
