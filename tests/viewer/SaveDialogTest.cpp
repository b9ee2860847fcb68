// Save dialogs: they start in the user's documents folder, list only the
// target's type, and never let a save replace a report; the real file dialog
// keeps paths and names left to right inside a right-to-left window.
#include "core/CoreTexts.h"
#include "core/Dialogs.h"
#include "core/TextFile.h"
#include "core/ui/WidgetDialogs.h"
#include "viewer/ui/PrintFile.h"

#include <QDir>
#include <QFileDialog>
#include <QPrinter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A home whose xdg-user-dirs put the documents folder at ~/Asnad.
class SaveDialog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setDialogs(&box);
        ASSERT_TRUE(home.isValid());
        saved = { qgetenv("HOME"), qgetenv("XDG_CONFIG_HOME") };
        qputenv("HOME", home.path().toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toLocal8Bit());
        docs = home.path() + QStringLiteral("/Asnad");
        ASSERT_TRUE(QDir().mkpath(docs));
        ASSERT_TRUE(QDir().mkpath(home.path() + QStringLiteral("/.config")));
        ASSERT_TRUE(writeTextFile(home.path() + QStringLiteral("/.config/user-dirs.dirs"),
            { QStringLiteral("XDG_DOCUMENTS_DIR=\"$HOME/Asnad\"") }));
    }
    void TearDown() override
    {
        qputenv("HOME", saved[0]);
        qputenv("XDG_CONFIG_HOME", saved[1]);
        setDialogs(nullptr);
    }
    ScriptedDialogs box;
    QTemporaryDir home;
    QString docs;
    QList<QByteArray> saved;
};

} // namespace

TEST_F(SaveDialog, StartsInTheDocumentsFolderWithTheTargetsTypeOnly)
{
    EXPECT_EQ(DocumentsFolder(), docs);
    box.fileAnswers.push_back(docs + QStringLiteral("/a.pdf"));
    EXPECT_EQ(AskSaveFileName(QStringLiteral("c"), QStringLiteral("/reports/3/x_5.pdf"),
                  QStringLiteral("PDF (*.pdf)")),
        docs + QStringLiteral("/a.pdf"));
    ASSERT_EQ(box.fileDialogs.size(), 1);
    EXPECT_TRUE(box.fileDialogs[0].save);
    // Only the suggested name is kept; its folder gives way to the documents folder.
    EXPECT_EQ(box.fileDialogs[0].start, docs + QStringLiteral("/x_5.pdf"));
    EXPECT_EQ(box.fileDialogs[0].filter, QStringLiteral("PDF (*.pdf)"));
    EXPECT_TRUE(box.messages.isEmpty());

    // Without the documents folder: the home folder.
    ASSERT_TRUE(QDir(docs).removeRecursively());
    EXPECT_EQ(DocumentsFolder(), home.path());
}

TEST_F(SaveDialog, ANameEndingInRepIsRefused)
{
    struct Case
    {
        QString answer;
        bool refused;
    };
    const Case cases[] = {
        { QStringLiteral("/d/1.rep"), true }, { QStringLiteral("/d/1.REP"), true },
        { QStringLiteral("/d/1.Rep "), true }, { QStringLiteral("/d/1.rep.txt"), false },
        { QStringLiteral("/d/rep"), false }, { QString(), false }, // cancelled: no message
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.answer.toStdString());
        box.messages.clear();
        box.fileAnswers.push_back(c.answer);
        const QString name = AskSaveFileName(QStringLiteral("c"), QString(), QString());
        if (c.refused) {
            EXPECT_TRUE(name.isEmpty());
            ASSERT_EQ(box.messages.size(), 1);
            EXPECT_EQ(
                box.messages[0], CoreTexts::SaveOverReportRefused.arg(c.answer.section(u'/', -1)));
        } else {
            EXPECT_EQ(name, c.answer);
            EXPECT_TRUE(box.messages.isEmpty());
        }
    }
}

TEST(FileDialog, PathsAndNamesStayLeftToRight)
{
    QFileDialog dialog(
        nullptr, QStringLiteral("c"), QDir::tempPath(), QStringLiteral("PDF (*.pdf)"));
    KeepPathsLeftToRight(dialog);
    EXPECT_EQ(dialog.layoutDirection(), Qt::RightToLeft);
    for (const char *name :
        { "lookInCombo", "fileNameEdit", "fileTypeCombo", "listView", "treeView", "sidebar" }) {
        SCOPED_TRACE(name);
        const auto *w = dialog.findChild<QWidget *>(QLatin1String(name));
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->layoutDirection(), Qt::LeftToRight);
    }
}

// This machine has no printer, as a test machine has none: a printout is
// proposed as a PDF in the documents folder, named after what is printed.
TEST_F(SaveDialog, APrintoutWithNoPrinterIsProposedInTheDocumentsFolder)
{
    const struct
    {
        QString name;
        QString file;
    } cases[] = {
        { QStringLiteral("a1_Air"), QStringLiteral("a1_Air.pdf") },
        { QStringLiteral("1405/3 ../x"), QStringLiteral("1405_3 .._x.pdf") },
        { QString(), QStringLiteral("print.pdf") },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        QPrinter printer;
        ProposePdfInDocuments(printer, c.name);
        EXPECT_EQ(printer.outputFileName(), docs + QLatin1Char('/') + c.file);
        EXPECT_EQ(printer.outputFormat(), QPrinter::PdfFormat);
    }
    // The user's choice of an earlier printout stays.
    QPrinter chosen;
    chosen.setOutputFileName(home.path() + QStringLiteral("/mine.pdf"));
    ProposePdfInDocuments(chosen, QStringLiteral("a1_Air"));
    EXPECT_EQ(chosen.outputFileName(), home.path() + QStringLiteral("/mine.pdf"));
}
