#pragma once

#include <QWidget>

class TForm_Show : public QWidget
{
    Q_OBJECT
public:
    explicit TForm_Show(QWidget *parent = nullptr);
};

inline TForm_Show *Form_Show = nullptr;
