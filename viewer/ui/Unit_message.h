#pragma once

#include <QWidget>

class TForm_Message : public QWidget
{
    Q_OBJECT
public:
    explicit TForm_Message(QWidget *parent = nullptr);
};

inline TForm_Message *Form_Message = nullptr;
