// TForm_comment: the chart header editor. Shows the header lines, and on OK
// stores them as the settings Comment0..Comment10, makes them the header and
// the chart's whole title.
#pragma once

#include <QDialog>

#include <functional>

class QPlainTextEdit;
class QPushButton;

class TForm_comment : public QDialog
{
    Q_OBJECT
public:
    explicit TForm_comment(QWidget *parent = nullptr);

    void FormShow();
    void OKClick();

    QPlainTextEdit *Memo1 = nullptr;
    QPushButton *OK = nullptr;

    // The chart that shows the header as its title (the main window's Chart1).
    std::function<void(const QStringList &lines)> setChartTitle;

protected:
    void showEvent(QShowEvent *event) override;
};

inline TForm_comment *Form_comment = nullptr;
