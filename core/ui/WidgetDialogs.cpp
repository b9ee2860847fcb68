/*
 * Shows the program's questions, messages and file choices as modal Qt boxes that block until the
 * user answers. The message, question and text boxes are built, run and dropped within one call,
 * so nothing is kept between calls. The two file choices share askFileName, which has
 * KeepPathsLeftToRight prepare the dialog before it is pointed at a folder and run. A cancelled
 * box comes back as false or as an empty path.
 */
#include "core/ui/WidgetDialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleFactory>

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
    // Closing the box with Escape counts as No, so only a press on Yes gives true.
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
    // On cancel the caller's value stays as it was, whatever was typed.
    if (box.exec() != QDialog::Accepted) return false;
    value = box.textValue();
    return true;
}

bool WidgetDialogs::inputSecret(const QString &caption, const QString &prompt, QString &value)
{
    bool ok = false;
    // The field starts empty and never shows the incoming value; OK on an empty field is still an
    // answer, so ok decides, not the text.
    const QString answer
        = QInputDialog::getText(nullptr, caption, prompt, QLineEdit::Password, QString(), &ok);
    if (ok) value = answer;
    return ok;
}

namespace {

// The folder box paints its path with the painter's direction, which follows
// the application's (right to left) whatever the box's own: this style draws
// its texts left to right.
class LeftToRightTexts : public QProxyStyle
{
public:
    using QProxyStyle::QProxyStyle;
    void drawItemText(QPainter *painter, const QRect &rect, int flags, const QPalette &palette,
        bool enabled, const QString &text, QPalette::ColorRole role) const override
    {
        // The painter belongs to the caller, which may go on drawing with it, so its direction is
        // saved here and put back after the text.
        const Qt::LayoutDirection before = painter->layoutDirection();
        painter->setLayoutDirection(Qt::LeftToRight);
        QProxyStyle::drawItemText(painter, rect, flags, palette, enabled, text, role);
        painter->setLayoutDirection(before);
    }
};

} // namespace

void KeepPathsLeftToRight(QFileDialog &dialog)
{
    // Comes first because the child widgets looked up below exist only in Qt's own dialog, not in
    // the desktop's.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setLayoutDirection(Qt::RightToLeft);
    // These are object names inside Qt's dialog; a name that isn't found is skipped, and that part
    // just keeps the right-to-left direction.
    for (const char *name :
        { "lookInCombo", "fileNameEdit", "fileTypeCombo", "listView", "treeView", "sidebar" })
        if (auto *w = dialog.findChild<QWidget *>(QLatin1String(name)))
            w->setLayoutDirection(Qt::LeftToRight);
    if (auto *folder = dialog.findChild<QWidget *>(QStringLiteral("lookInCombo"))) {
        // The proxy style takes ownership of its base, so it gets a fresh style of the same name;
        // handing it QApplication::style() would tie the application's style to this one box.
        auto *style = new LeftToRightTexts(QStyleFactory::create(QApplication::style()->name()));
        style->setParent(folder); // the box's style lives as long as the box
        folder->setStyle(style);
    }
}

namespace {

QString askFileName(const QString &caption, const QString &start, const QString &filter,
    QFileDialog::AcceptMode mode)
{
    QFileDialog dialog(nullptr, caption, QString(), filter);
    dialog.setAcceptMode(mode);
    // Saving must accept a name that doesn't exist yet; opening must not.
    dialog.setFileMode(
        mode == QFileDialog::AcceptSave ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    KeepPathsLeftToRight(dialog);
    // `start` is a folder, or a folder and the name offered.
    const QFileInfo info(start);
    // An existing folder "/a/b" is opened with no name offered; "/a/b/x.txt" opens "/a/b" and
    // offers "x.txt".
    if (start.isEmpty() || info.isDir()) {
        dialog.setDirectory(start);
    } else {
        dialog.setDirectory(info.absolutePath());
        dialog.selectFile(info.fileName());
    }
    if (dialog.exec() != QDialog::Accepted) return {};
    return dialog.selectedFiles().value(0);
}

} // namespace

QString WidgetDialogs::openFileName(
    const QString &caption, const QString &start, const QString &filter)
{
    return askFileName(caption, start, filter, QFileDialog::AcceptOpen);
}

QString WidgetDialogs::saveFileName(
    const QString &caption, const QString &start, const QString &filter)
{
    return askFileName(caption, start, filter, QFileDialog::AcceptSave);
}
