#include "core/ui/WidgetDialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

#include <algorithm>

void WidgetDialogs::showMessage(const QString &text)
{
    QMessageBox box(QMessageBox::NoIcon, QApplication::applicationName(), text, QMessageBox::Ok);
    box.setLayoutDirection(Qt::RightToLeft);
    box.exec();
}

bool WidgetDialogs::askYesNo(const QString &text)
{
    QMessageBox box(QMessageBox::Question, QApplication::applicationName(), text,
        QMessageBox::Yes | QMessageBox::No);
    box.setLayoutDirection(Qt::RightToLeft);
    return box.exec() == QMessageBox::Yes;
}

bool WidgetDialogs::askOkCancel(const QString &text)
{
    QMessageBox box(QMessageBox::Information, QApplication::applicationName(), text,
        QMessageBox::Ok | QMessageBox::Cancel);
    box.setLayoutDirection(Qt::RightToLeft);
    return box.exec() == QMessageBox::Ok;
}

bool WidgetDialogs::inputQuery(const QString &caption, const QString &prompt, QString &value)
{
    QInputDialog box;
    box.setLayoutDirection(Qt::RightToLeft);
    box.setWindowTitle(caption);
    box.setLabelText(prompt);
    box.setTextValue(value);
    // Wide enough that the title bar shows the whole caption (the window
    // manager adds its buttons beside it).
    box.setMinimumWidth(std::max(360, box.fontMetrics().horizontalAdvance(caption) + 160));
    if (box.exec() != QDialog::Accepted) return false;
    value = box.textValue();
    return true;
}

bool WidgetDialogs::inputSecret(const QString &caption, const QString &prompt, QString &value)
{
    bool ok = false;
    const QString answer
        = QInputDialog::getText(nullptr, caption, prompt, QLineEdit::Password, QString(), &ok);
    if (ok) value = answer;
    return ok;
}

QString WidgetDialogs::openFileName(
    const QString &caption, const QString &start, const QString &filter)
{
    return QFileDialog::getOpenFileName(nullptr, caption, start, filter);
}

QString WidgetDialogs::saveFileName(
    const QString &caption, const QString &start, const QString &filter)
{
    return QFileDialog::getSaveFileName(nullptr, caption, start, filter);
}
