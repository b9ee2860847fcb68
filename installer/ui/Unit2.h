// TForm2: the installation help, one picture of Persian steps for Linux
// (starting the installer, joining the serial-port group and logging in again).
#pragma once

#include <QImage>
#include <QWidget>

class QLabel;

// The help picture, 1234 x 582 like the Windows build's: drawn here from the
// texts in InstallerTexts.h, right to left, so it needs no image file.
[[nodiscard]] QImage HelpPicture();

class TForm2 : public QWidget
{
    Q_OBJECT
public:
    explicit TForm2(QWidget *parent = nullptr);

    QLabel *Image1 = nullptr;
};
