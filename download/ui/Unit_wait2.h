#pragma once

#include <QDialog>

class TForm_wait2 : public QDialog
{
    Q_OBJECT
public:
    explicit TForm_wait2(QWidget *parent = nullptr);
};

inline TForm_wait2 *Form_wait2 = nullptr;
