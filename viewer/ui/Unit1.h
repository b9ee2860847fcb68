// TForm1: the main window (report viewer, menus, device tiles).
#pragma once

#include <QMainWindow>
#include <QStringList>

class QCloseEvent;

class TForm1 : public QMainWindow
{
    Q_OBJECT
public:
    // args: the program's command-line arguments without the program name.
    explicit TForm1(QWidget *parent = nullptr, QStringList args = {});

    // Start-up steps (Unit1_Startup.cpp): run at creation, at first show and
    // again after the device list is saved; safe to repeat.
    void FormCreate();
    void FormShow();

protected:
    void closeEvent(QCloseEvent *event) override; // FormClose

private:
    QStringList m_args;
};

inline TForm1 *Form1 = nullptr;
