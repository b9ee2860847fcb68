// One device tile of the main window's device page: a group box
// GB_DeviceName<n> with four read-only sensor fields LE_D<n>_S1..4, the ID/IP
// field LE_D<n>_IP and the settings button Button<n>. Each control carries its
// two-character code as hint (tooltip): n then "0" (configuration), "1".."4"
// (a sensor's report) or "6" (nothing). A click hands the clicked control to
// `clicked`; the window reads the code from it.
#pragma once

#include "core/Unit_Dev.h"

#include <QGroupBox>

#include <array>

class QLineEdit;
class QPushButton;

class DeviceTile : public QGroupBox
{
    Q_OBJECT
public:
    // n: 1..8
    DeviceTile(int n, QWidget *parent);
    // Shows device slot `device` (0..50): its texts, and the click codes of the
    // tile, its fields and its button ("<device char><slot>", '1' for slot 0).
    void showDevice(int device, const Device_Rec &d);

    std::array<QLineEdit *, 4> LE_S {};
    QLineEdit *LE_IP = nullptr;
    QPushButton *Button = nullptr;

signals:
    void clicked(QWidget *sender);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
};
