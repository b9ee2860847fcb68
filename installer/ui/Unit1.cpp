/*
 * Builds the installer's form and turns its events into calls of the plain install functions. The
 * drive box sets the root of the folder tree, the tree's selection gives the target folder, and
 * Edit_dir shows the install path worked out from it. FormCreate runs last in the constructor and
 * reads the source file names into the hidden FileListBox1, from which Btn_InstallClick takes
 * them. Installing goes through fixed steps: check the source, make the folder, copy, test the
 * serial port access, then make the shortcut and the file type.
 */
#include "installer/ui/Unit1.h"

#include "installer/DesktopIntegration.h"
#include "installer/InstallCopy.h"
#include "installer/InstallerSettings.h"
#include "installer/InstallerTexts.h"
#include "installer/MessageDoor.h"
#include "installer/ui/Unit2.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QStorageInfo>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

// The mount points, the longest first for finding the one holding a path.
QStringList mountPoints()
{
    QStringList roots;
    for (const QStorageInfo &s : QStorageInfo::mountedVolumes()) {
        if (s.isValid() && s.isReady()) roots << s.rootPath();
    }
    roots.removeDuplicates();
    // Sorting puts "/" at index 0, the drive FormCreate selects first.
    roots.sort();
    return roots;
}

QString driveOf(const QStringList &roots, const QString &path)
{
    QString best = QStringLiteral("/");
    for (const QString &r : roots) {
        // The slash keeps a mount point from matching a longer name: "/home" holds "/home/a" but
        // not "/home2/a". Of several matches the longest wins, and "/" is left when no other one
        // fits.
        const QString prefix = r.endsWith(u'/') ? r : r + u'/';
        if ((path == r || path.startsWith(prefix)) && r.size() > best.size()) best = r;
    }
    return best;
}

} // namespace

TForm1::TForm1(TForm2 *help, const QString &sourceDir)
    : QWidget(nullptr)
    , SourceDir(QDir::cleanPath(QFileInfo(sourceDir).absoluteFilePath()))
    , m_help(help)
{
    setObjectName(QStringLiteral("TForm1"));
    setWindowTitle(InstallerCaption(LoadMakerSettings(SourceDir)));

    Btn_Install = new QPushButton(InstallerTexts::InstallButton, this);
    Btn_Install->setObjectName(QStringLiteral("Btn_Install"));
    Btn_Install->setToolTip(InstallerTexts::InstallHint);

    DriveComboBox1 = new QComboBox(this);
    DriveComboBox1->setObjectName(QStringLiteral("DriveComboBox1"));
    for (const QString &root : mountPoints())
        DriveComboBox1->addItem(root, root);

    m_dirs = new QFileSystemModel(this);
    m_dirs->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    m_dirs->setRootPath(QStringLiteral("/"));
    DirectoryListBox1 = new QTreeView(this);
    DirectoryListBox1->setObjectName(QStringLiteral("DirectoryListBox1"));
    DirectoryListBox1->setModel(m_dirs);
    // Only column 0, the name, stays visible.
    for (int c = 1; c < m_dirs->columnCount(); ++c)
        DirectoryListBox1->hideColumn(c);
    DirectoryListBox1->header()->hide();
    DirectoryListBox1->setMinimumSize(420, 280);

    Edit_dir = new QLineEdit(this);
    Edit_dir->setObjectName(QStringLiteral("Edit_dir"));
    Edit_dir->setEnabled(false);
    Edit_dir->setLayoutDirection(Qt::LeftToRight); // a path reads left to right

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setAlignment(Qt::AlignCenter);

    FileListBox1 = new QListWidget(this);
    FileListBox1->setObjectName(QStringLiteral("FileListBox1"));
    FileListBox1->setVisible(false);

    Button1 = new QPushButton(InstallerTexts::HelpButton, this);
    Button1->setObjectName(QStringLiteral("Button1"));

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(Btn_Install);
    buttons->addStretch();
    buttons->addWidget(Button1);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Image1);
    layout->addWidget(DriveComboBox1);
    layout->addWidget(DirectoryListBox1, 1);
    layout->addWidget(Edit_dir);
    layout->addLayout(buttons);

    // Connected after the drive box is filled, so adding its items runs no handler, and before
    // FormCreate, whose selections need the handlers to fill Edit_dir.
    connect(DriveComboBox1, &QComboBox::currentIndexChanged, this, &TForm1::DriveComboBox1Change);
    connect(DirectoryListBox1->selectionModel(), &QItemSelectionModel::currentChanged, this,
        &TForm1::DirectoryListBox1Change);
    connect(Btn_Install, &QPushButton::clicked, this, &TForm1::Btn_InstallClick);
    connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);

    FormCreate();
}

void TForm1::FormCreate()
{
    const QString back = QDir(SourceDir).filePath(QStringLiteral("back.bmp"));
    QPixmap picture;
    // A missing or unreadable picture is no error: the label is hidden and picture stays null,
    // which the resize below tests.
    if (QFileInfo(back).isFile() && picture.load(back)) {
        Image1->setPixmap(picture);
        Image1->setFixedSize(picture.size());
    } else {
        Image1->hide();
    }
    FileListBox1->clear();
    FileListBox1->addItems(ProgramFileList(SourceDir));

    // The Windows build started at drive C, then chose D; here the first
    // choice is the root file system and the second the home folder.
    selectDrive(0);
    const QSize fit = sizeHint();
    resize(picture.isNull() ? fit : fit.expandedTo(picture.size() + QSize(18, 40)));
    SelectFolder(QDir::homePath());

    if (const QScreen *s = screen()) move(s->availableGeometry().center() - rect().center());
}

void TForm1::selectDrive(int index)
{
    // An index outside the list is ignored, so an empty drive list does no harm here.
    if (index < 0 || index >= DriveComboBox1->count()) return;
    // Setting the index that is already current emits no signal, so the handler is called directly
    // in that case.
    if (DriveComboBox1->currentIndex() != index) {
        DriveComboBox1->setCurrentIndex(index); // runs DriveComboBox1Change
    } else {
        DriveComboBox1Change();
    }
}

void TForm1::DriveComboBox1Change()
{
    const QString drive = DriveComboBox1->currentData().toString();
    if (drive.isEmpty()) return;
    const QModelIndex root = m_dirs->index(drive);
    DirectoryListBox1->setRootIndex(root);
    DirectoryListBox1->setCurrentIndex(QModelIndex()); // the drive's root itself
    // Called directly because clearing a selection that was already clear emits no signal, and
    // Edit_dir would keep the path of the previous drive.
    DirectoryListBox1Change();
}

QString TForm1::SelectedFolder() const
{
    const QModelIndex current = DirectoryListBox1->currentIndex();
    if (current.isValid()) return m_dirs->filePath(current);
    return DriveComboBox1->currentData().toString();
}

void TForm1::SelectFolder(const QString &path)
{
    const QString clean = QDir::cleanPath(path);
    // The mount points are read afresh here while the box keeps those found at start-up. A newer
    // one gives -1, and the drive then stays as it is.
    const int drive = DriveComboBox1->findData(driveOf(mountPoints(), clean));
    if (drive >= 0 && drive != DriveComboBox1->currentIndex()) selectDrive(drive);
    const QModelIndex index = m_dirs->index(clean);
    // A drive's own root is not a row inside the tree, so it is shown as "nothing selected", which
    // SelectedFolder reads as the drive itself. A path the model does not know ends up there too.
    if (!index.isValid() || index == DirectoryListBox1->rootIndex()) {
        DirectoryListBox1->setCurrentIndex(QModelIndex());
        DirectoryListBox1Change();
        return;
    }
    DirectoryListBox1->setCurrentIndex(index); // runs DirectoryListBox1Change
    DirectoryListBox1->scrollTo(index);
}

void TForm1::DirectoryListBox1Change()
{
    Edit_dir->setText(InstallDirFor(SelectedFolder()));
}

void TForm1::Btn_InstallClick()
{
    // These are the names FormCreate read at start-up; the source folder is not listed again.
    QStringList names;
    for (int i = 0; i < FileListBox1->count(); ++i)
        names << FileListBox1->item(i)->text();
    if (FindMainProgram(SourceDir, names).isEmpty()) {
        messageDoor().showMessage(InstallerTexts::NotAProgramFolder.arg(SourceDir));
        return;
    }
    // Worked out from the selection by the same call that fills Edit_dir, so the folder used is
    // the one shown.
    InstallDir = InstallDirFor(SelectedFolder());
    QString why;
    if (!MakeInstallDir(InstallDir, &why)) {
        messageDoor().showMessage(InstallerTexts::CannotMakeFolder.arg(InstallDir));
        return;
    }
    const CopyResult copied = CopyProgramFiles(SourceDir, InstallDir, names);
    // Only a warning about the serial port: the installation goes on whatever the check finds.
    RegActiveX2();
    if (copied.mainProgram.isEmpty()) {
        // A menu entry can't start a folder: nothing to link, nothing to associate.
        messageDoor().showMessage(InstallerTexts::NoMainProgram);
        return;
    }
    CreateShorcut(copied.mainProgram);
    // The shortcut is already made at this point and stays when the association fails; only the
    // final message differs.
    if (!RegisterFileType(QStringLiteral("rep"), copied.mainProgram, &why)) {
        messageDoor().showMessage(InstallerTexts::AssociationFailed.arg(why));
        return;
    }
    messageDoor().showMessage(InstallerTexts::Installed);
}

void TForm1::Button1Click()
{
    if (!m_help) return;
    m_help->show();
    if (const QScreen *s = m_help->screen())
        m_help->move(s->availableGeometry().center() - m_help->rect().center());
    m_help->raise();
}

void TForm1::RegActiveX2()
{
    const SerialAccess access = CheckSerialAccess();
    if (!access.ok) messageDoor().showMessage(SerialAccessMessage(access));
}

void TForm1::CreateShorcut(const QString &programPath)
{
    (void)::CreateShorcut(programPath);
}
