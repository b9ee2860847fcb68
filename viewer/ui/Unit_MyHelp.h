// TAboutBox: the about box (product, edit date, the maker's web and e-mail
// labels, the revision history). The web label opens the maker's site, the
// e-mail label starts the e-mail program; both turn red under the pointer.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class QTextEdit;

class TAboutBox : public QDialog
{
    Q_OBJECT
public:
    explicit TAboutBox(QWidget *parent = nullptr);

    void Label_siteClick();
    void Label_mailClick();
    void Label_siteMouseEnter();
    void Label_siteMouseLeave();
    void Label_mailMouseEnter();
    void Label_mailMouseLeave();
    void OKButtonClick();

    QLabel *Image1 = nullptr;
    QLabel *ProgramIcon = nullptr;
    QLabel *ProductName = nullptr;
    QLabel *Label8 = nullptr;
    QLabel *Label9 = nullptr;
    QLabel *Label_site = nullptr;
    QLabel *Label_mail = nullptr;
    QPushButton *OKButton = nullptr;
    QTextEdit *Memo1 = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
};
