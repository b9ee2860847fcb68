// TForm_Message: the list of background problems (devices that could not be
// reached during a download). Lines stay until the user clears them or the
// program ends.
#pragma once

#include <QWidget>

class QPlainTextEdit;

class TForm_Message : public QWidget
{
    Q_OBJECT
public:
    explicit TForm_Message(QWidget *parent = nullptr);

    void addLine(const QString &line);

    QPlainTextEdit *Memo1 = nullptr;
};

inline TForm_Message *Form_Message = nullptr;
