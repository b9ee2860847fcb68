// The Help menu's reach outside the program: where the help document is
// looked for, what the user is told when it, a PDF viewer or a file manager
// can't be found, and the help document the build typesets.
#include "viewer/ui/HelpActions.h"
#include "core/Dialogs.h"
#include "core/TextFile.h"
#include "core/Unit_Dev.h"
#include "tests/BuildTree.h"
#include "tests/TestProgramState.h"
#include "viewer/ViewerTexts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

using namespace ViewerTexts;

namespace {

// A program folder tree: cur (the current folder), prefix/bin (the program),
// prefix/share/doc/qvx202 (its package's doc folder) and root (RootDir).
struct HelpTree
{
    // Each HelpTree owns its own temporary folder, which is deleted with the object, so help
    // documents put into one tree are not seen by the next.
    QTemporaryDir tmp;
    QString cur, bin, doc, root;
    HelpTree()
    {
        const QDir d(tmp.path());
        cur = d.filePath(QStringLiteral("cur"));
        bin = d.filePath(QStringLiteral("prefix/bin"));
        doc = d.filePath(QStringLiteral("prefix/share/doc/qvx202"));
        root = d.filePath(QStringLiteral("root"));
        // mkpath also creates the parents. cur has to exist before HelpMenu can make it the
        // current folder.
        for (const QString &f : { cur, bin, doc, root })
            QDir().mkpath(f);
    }
    // doc is not passed on: the lookup has to work it out from bin, as
    // prefix/bin/../share/doc/qvx202.
    QStringList folders() const { return HelpDocumentFolders(cur, bin, root); }
};

// The single "%PDF" line is enough because no viewer ever reads the file. ASSERT_TRUE leaves only
// this helper when writing fails; the calling test carries on with the failure recorded.
void putHelp(const QString &folder, const QString &name = HelpFileName)
{
    ASSERT_TRUE(writeTextFile(QDir(folder).filePath(name), { QStringLiteral("%PDF") }));
}

// The lookup also covers one fixed folder outside the temporary tree. A test that expects no
// document at all has to ask here first, since an installed copy would be found.
bool installedHelp()
{
    return QFileInfo::exists(QStringLiteral("/usr/share/doc/qvx202/") + HelpFileName);
}

// Replaces the two ways out of the program: messages go to box and requests to the desktop go to
// opened. The current folder, RootDir, the dialogs and the openUrl hook outlive a test, so
// TearDown has to reset what SetUp changes.
class HelpMenu : public ::testing::Test, public TestProgramState
{
protected:
    void SetUp() override
    {
        setDialogs(&box);
        // Saved before the folder changes, because TearDown runs even when the assertion below
        // stops SetUp.
        savedCwd = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(tree.cur));
        // RootDir ends in a slash here while tree.root does not, so the tests see how each action
        // treats the slash.
        ProgSet.RootDir = tree.root + u'/';
        // The lambda holds this, so it must not stay installed after the fixture is gone.
        // desktopOpens is read at each call, which lets a test change the answer between two
        // calls.
        Shell().openUrl = [this](const QUrl &url) {
            opened.append(url);
            return desktopOpens;
        };
    }
    void TearDown() override
    {
        // The replacement opens nothing and reports failure, so code running later in the same
        // process neither starts a desktop program nor reaches the dead fixture.
        Shell().openUrl = [](const QUrl &) { return false; };
        (void)QDir::setCurrent(savedCwd);
        ProgSet.RootDir.clear();
        setDialogs(nullptr);
    }
    HelpTree tree;
    ScriptedDialogs box;
    QString savedCwd;
    // Requests in the order made, including those the desktop then refuses, since the URL is added
    // before the answer is returned.
    QList<QUrl> opened;
    bool desktopOpens = true;
};

} // namespace

// The second list passes one folder three times, once with a trailing slash. It must come out
// once, so paths are compared without that slash, and the doc folder beside it appears in cleaned
// form, without "..".
TEST(HelpLookup, FoldersInOrderWithoutRepeats)
{
    const HelpTree t;
    EXPECT_EQ(t.folders(),
        QStringList({ t.cur, t.bin, t.doc, QStringLiteral("/usr/share/doc/qvx202"), t.root }));
    // Started from the program folder itself: that folder once, first.
    EXPECT_EQ(HelpDocumentFolders(t.root, t.root, t.root + u'/'),
        QStringList({ t.root, QDir::cleanPath(t.root + QStringLiteral("/../share/doc/qvx202")),
            QStringLiteral("/usr/share/doc/qvx202") }));
}

TEST(HelpLookup, FirstFolderHoldingTheDocumentWins)
{
    struct Case
    {
        const char *name;
        // Pointers to members stand for the folders because every case builds its own tree, whose
        // temporary path is not known when the table is written.
        std::vector<QString HelpTree::*> holding;
        QString HelpTree::*expected; // nullptr: not found
    };
    const Case cases[] = {
        { "everywhere", { &HelpTree::cur, &HelpTree::bin, &HelpTree::doc, &HelpTree::root },
            &HelpTree::cur },
        { "beside the program", { &HelpTree::bin, &HelpTree::doc, &HelpTree::root },
            &HelpTree::bin },
        { "package doc folder", { &HelpTree::doc, &HelpTree::root }, &HelpTree::doc },
        { "program folder only", { &HelpTree::root }, &HelpTree::root },
        { "nowhere", {}, nullptr },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new tree for each case: a document left from the case before would win too early.
        const HelpTree t;
        for (auto member : c.holding)
            putHelp(t.*member);
        const QString found = FindHelpDocument(t.folders());
        if (c.expected) {
            EXPECT_EQ(found, QDir(t.*c.expected).filePath(HelpFileName));
        } else if (!installedHelp()) {
            EXPECT_TRUE(found.isEmpty()) << found.toStdString();
        }
    }
    // Letter case is not looked at, as for the program's other files.
    const HelpTree t;
    putHelp(t.root, QStringLiteral("software help.PDF"));
    // Only root is searched, so an installed document can't answer instead. The result carries the
    // name as it is on disk, not the spelling asked for.
    EXPECT_EQ(
        FindHelpDocument({ t.root }), QDir(t.root).filePath(QStringLiteral("software help.PDF")));
}

TEST_F(HelpMenu, MissingDocumentSaysWhereItLooked)
{
    if (installedHelp()) GTEST_SKIP() << "an installed package's help document is found";
    OpenHelpDocument(ProgSet.RootDir);
    EXPECT_TRUE(opened.isEmpty());
    ASSERT_EQ(box.messages.size(), 1);
    // Only the text before the first placeholder is compared, as the rest depends on the folders
    // filled in. With a text such as "Not found: %1" that is "Not found: ".
    EXPECT_TRUE(box.messages[0].startsWith(MsgNoHelpDocument.section(u'%', 0, 0)));
    EXPECT_TRUE(box.messages[0].contains(LeftToRight(tree.root))) << box.messages[0].toStdString();
    EXPECT_TRUE(box.messages[0].contains(LeftToRight(QStringLiteral("/usr/share/doc/qvx202"))));
}

TEST_F(HelpMenu, DocumentOpensOrTheMissingViewerIsNamed)
{
    putHelp(tree.root);
    const QString path = QDir(tree.root).filePath(HelpFileName);
    OpenHelpDocument(ProgSet.RootDir);
    EXPECT_EQ(opened, QList<QUrl> { QUrl::fromLocalFile(path) });
    EXPECT_TRUE(box.messages.isEmpty());

    // The document is still there; only the desktop's answer changes. The first call left no
    // message, so the list must now hold exactly the one about the viewer.
    desktopOpens = false;
    OpenHelpDocument(ProgSet.RootDir);
    EXPECT_EQ(box.messages, QStringList { MsgNoPdfViewer.arg(LeftToRight(path)) });
}

TEST_F(HelpMenu, ProgramFolderWithoutAFileManagerIsNamed)
{
    OpenProgramFolder(ProgSet.RootDir);
    // Here the path keeps the trailing slash of RootDir, both in the URL and in the message below.
    EXPECT_EQ(opened, QList<QUrl> { QUrl::fromLocalFile(ProgSet.RootDir) });
    EXPECT_TRUE(box.messages.isEmpty());

    desktopOpens = false;
    OpenProgramFolder(ProgSet.RootDir);
    EXPECT_EQ(box.messages, QStringList { MsgNoFileManager.arg(LeftToRight(ProgSet.RootDir)) });
}

// The build typesets the document beside the program; its text is Persian
// with the five chapters the user needs to start alone.
TEST(HelpDocument, BuiltBesideTheProgramWithPersianHeadings)
{
    const QString pdf = BuildFile(u"app/Software Help.pdf");
    ASSERT_TRUE(QFileInfo(pdf).isFile()) << pdf.toStdString();
    QProcess p;
    p.start(QStringLiteral("pdftotext"), { pdf, QStringLiteral("-") });
    // False when pdftotext can't be started as well as when it needs more than 20 seconds, so the
    // tool must be installed for this test to pass.
    ASSERT_TRUE(p.waitForFinished(20000));
    ASSERT_EQ(p.exitCode(), 0);
    // Shaped letters come back as presentation forms inside direction marks.
    QString text
        = QString::fromUtf8(p.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
    // The marks are invisible but count as characters: one between two letters of a heading would
    // make contains() fail although the text looks right.
    text.remove(QRegularExpression(
        QStringLiteral("[\\x{200e}\\x{200f}\\x{202a}-\\x{202e}\\x{2066}-\\x{2069}]")));
    for (const QString &heading :
        { QStringLiteral("راهنمای نرم افزار"), QStringLiteral("راه اندازی اولیه"),
            QStringLiteral("دریافت داده ها از دستگاه"), QStringLiteral("خواندن منحنی"),
            QStringLiteral("گزارش انطباق"), QStringLiteral("هشدارها") })
        EXPECT_TRUE(text.contains(heading)) << heading.toStdString() << "\n---\n"
                                            << text.left(2000).toStdString();
}
