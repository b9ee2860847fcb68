// TForm1: the installer's window. The drive list is the mounted file systems,
// the folder list a folder tree of the chosen one; Install copies the start-up
// folder into <chosen folder>/QVX202 and makes the menu and desktop entries and
// the report-file association. The work is done by the plain functions of
// InstallCopy.h and DesktopIntegration.h; these handlers call them and show
// their messages through the message door.
#pragma once

#include <QString>
#include <QWidget>

class QComboBox;
class QFileSystemModel;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTreeView;
class TForm2;

class TForm1 : public QWidget
{
    Q_OBJECT
public:
    // `sourceDir`: the folder whose files are installed (the process's
    // current folder in the program). `help` is shown by Button1; not owned.
    explicit TForm1(TForm2 *help, const QString &sourceDir);

    QPushButton *Btn_Install = nullptr;
    QComboBox *DriveComboBox1 = nullptr;
    QTreeView *DirectoryListBox1 = nullptr;
    QLineEdit *Edit_dir = nullptr;
    QLabel *Image1 = nullptr;
    QListWidget *FileListBox1 = nullptr;
    QPushButton *Button1 = nullptr;

    QString SourceDir;
    QString InstallDir;

    void FormCreate();
    void DriveComboBox1Change();
    void DirectoryListBox1Change();
    void Btn_InstallClick();
    void Button1Click();
    void RegActiveX2();
    void CreateShorcut(const QString &programPath);

    // The folder chosen in the folder list (the drive's root when none is).
    [[nodiscard]] QString SelectedFolder() const;
    // Chooses the drive holding `path` and selects `path` in the folder list.
    void SelectFolder(const QString &path);

private:
    void selectDrive(int index);

    TForm2 *m_help;
    QFileSystemModel *m_dirs = nullptr;
};
