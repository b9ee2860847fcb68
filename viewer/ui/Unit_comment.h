// TForm_comment: the chart header editor. Shows the header lines, and on OK
// stores them as the settings Comment0..Comment10, makes them the header and
// the chart's whole title.
#pragma once

#include "core/Unit_Dev.h"

#include <QDialog>

#include <functional>

class QPlainTextEdit;
class QPushButton;

class TForm_comment : public QDialog
{
    Q_OBJECT
public:
    // set: the program's settings, whose header lines this dialog edits.
    explicit TForm_comment(program_rec &set, QWidget *parent = nullptr);

    void FormShow();
    void OKClick();

    QPlainTextEdit *Memo1 = nullptr;
    QPushButton *OK = nullptr;

    // The chart that shows the header as its title (the main window's Chart1).
    std::function<void(const QStringList &lines)> setChartTitle;

protected:
    void showEvent(QShowEvent *event) override;

private:
    program_rec &m_set;
};
