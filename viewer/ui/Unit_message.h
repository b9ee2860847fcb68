// TForm_Message: the list of background problems (devices that could not be
// reached during a download, clocks that drifted). Lines stay until the user
// clears them or the program ends; OK only hides the window.
#pragma once

#include <QWidget>

class QPlainTextEdit;
class QPushButton;

class TForm_Message : public QWidget
{
    Q_OBJECT
public:
    explicit TForm_Message(QWidget *parent = nullptr);

    void addLine(const QString &line);
    // Shown and brought to the front: not modally, unless a modal window is
    // open (then modal above it until hidden, so that it is seen and takes input).
    void showInFront();

    void Button1Click();
    void Button2Click();

    QPlainTextEdit *Memo1 = nullptr;
    QPushButton *Button1 = nullptr;
    QPushButton *Button2 = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
};
