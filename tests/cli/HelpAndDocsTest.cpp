// What a user of the installed programs reads about them: --help and
// --version of each program without a display, the manual pages under mandoc's
// checker, the bash completion run in bash, and one check that the program,
// its manual page, its completion and its option parsers name the same verbs
// and options.
#include "tests/BuildTree.h"
#include "tests/QvxProcess.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

namespace {

using Options = std::map<QString, QSet<QString>>; // verb -> its options

const QString BuildDoc = BuildFile(u"doc/");
const QString SourceDir = QStringLiteral(QVX_SOURCE_DIR "/");

QString text(const QByteArray &bytes)
{
    return QString::fromUtf8(bytes);
}

QString readAll(const QString &path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return QString::fromUtf8(f.readAll());
}

QSet<QString> matches(const QString &in, const QString &pattern)
{
    QSet<QString> found;
    auto it = QRegularExpression(pattern, QRegularExpression::MultilineOption).globalMatch(in);
    while (it.hasNext())
        found.insert(it.next().captured(1));
    return found;
}

TEST(ProgramHelp, EveryProgramAnswersHelpAndVersionOnStdoutWithoutADisplay)
{
    for (const QString &program : { QvxProgram(), BuildFile(u"app/QVX_202"), SimProgram(),
             BuildFile(u"installer/Installer") }) {
        SCOPED_TRACE(program.toStdString());
        const CliRun help = RunHeadless(program, { QStringLiteral("--help") });
        EXPECT_EQ(help.rc, 0) << help.err.toStdString();
        EXPECT_TRUE(text(help.out).contains(QStringLiteral("--version"))) << help.out.toStdString();
        const CliRun version = RunHeadless(program, { QStringLiteral("--version") });
        EXPECT_EQ(version.rc, 0) << version.err.toStdString();
        EXPECT_TRUE(text(version.out).contains(QStringLiteral(QVX_VERSION)))
            << version.out.toStdString();
    }
    // GNU form: a verb's help on stdout; a wrong option on stderr, status 2, with the hint.
    const CliRun verb
        = RunHeadless(QvxProgram(), { QStringLiteral("download"), QStringLiteral("--help") });
    EXPECT_EQ(verb.rc, 0);
    EXPECT_TRUE(verb.out.startsWith("Usage: qvx download ")) << verb.out.toStdString();
    EXPECT_TRUE(verb.out.contains("Exit status:"));
    const CliRun wrong
        = RunHeadless(QvxProgram(), { QStringLiteral("devices"), QStringLiteral("--nonsense") });
    EXPECT_EQ(wrong.rc, 2);
    EXPECT_TRUE(wrong.out.isEmpty());
    EXPECT_TRUE(wrong.err.contains("unrecognized option '--nonsense'"));
    EXPECT_TRUE(wrong.err.contains("Try 'qvx devices --help'"));
    const CliRun none = RunHeadless(QvxProgram(), {});
    EXPECT_EQ(none.rc, 2);
    EXPECT_TRUE(none.err.startsWith("Usage: qvx VERB"));
}

TEST(ManualPages, PassMandocsChecker)
{
    for (const QString &page :
        { BuildDoc + QStringLiteral("qvx.1"), SourceDir + QStringLiteral("doc/man/QVX_202.1"),
            SourceDir + QStringLiteral("doc/man/qvx-sim.1"),
            SourceDir + QStringLiteral("doc/man/qvx202-installer.1") }) {
        SCOPED_TRACE(page.toStdString());
        ASSERT_TRUE(QFile::exists(page));
        const CliRun lint = RunHeadless(
            QStringLiteral("mandoc"), { QStringLiteral("-T"), QStringLiteral("lint"), page });
        // The pages refer to each other; mandoc looks those up in the installed
        // manual database, where a build's pages are not.
        QStringList left;
        for (const QString &line : text(lint.out + lint.err).split(u'\n', Qt::SkipEmptyParts)) {
            if (!line.contains(QLatin1String("referenced manual not found"))
                && !line.contains(QLatin1String("mandoc.db")))
                left << line;
        }
        EXPECT_TRUE(left.isEmpty()) << left.join(u'\n').toStdString();
    }
}

// The completion of `words` (the cursor at the end of the last one) in bash
// with bash-completion loaded, run in `dir`.
QStringList complete(const QStringList &words, const QString &dir = QDir::currentPath())
{
    QString array;
    for (const QString &w : words)
        array += QStringLiteral(" '%1'").arg(w);
    const QString script = QStringLiteral(
        "source /usr/share/bash-completion/bash_completion\n"
        "source '%1qvx.bash'\n"
        "complete -p qvx >/dev/null || exit 3\n"
        "cd '%2' || exit 4\n"
        "COMP_WORDS=(%3); COMP_CWORD=%4; COMP_LINE=\"${COMP_WORDS[*]}\"; COMP_POINT=${#COMP_LINE}\n"
        "$(complete -p qvx | sed 's/.*-F \\([^ ]*\\) .*/\\1/') qvx \"${COMP_WORDS[COMP_CWORD]}\" "
        "\"${COMP_WORDS[COMP_CWORD-1]}\"\n"
        "printf '%s\\n' \"${COMPREPLY[@]}\" | sort\n")
                               .arg(BuildDoc, dir, array)
                               .arg(words.size() - 1);
    const CliRun r = RunHeadless(QStringLiteral("bash"), { QStringLiteral("-c"), script });
    EXPECT_EQ(r.rc, 0) << r.err.toStdString();
    return text(r.out).split(u'\n', Qt::SkipEmptyParts);
}

TEST(BashCompletion, CompletesVerbsOptionsReportsAndFolders)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("year3")));
    for (const char *name : { "a1_Air.rep", "notes.txt" }) {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const QString qvx = QStringLiteral("qvx");
    EXPECT_EQ(
        complete({ qvx, QStringLiteral("down") }), QStringList { QStringLiteral("download") });
    EXPECT_EQ(complete({ qvx, QStringLiteral("download"), QStringLiteral("--par") }),
        QStringList { QStringLiteral("--parallel") });
    EXPECT_EQ(complete({ qvx, QStringLiteral("report"), QStringLiteral("--j") }),
        QStringList { QStringLiteral("--json") });
    // Report verbs complete report files (and folders to reach them), --root folders only.
    EXPECT_EQ(complete({ qvx, QStringLiteral("view"), QString() }, dir.path()),
        (QStringList { QStringLiteral("a1_Air.rep"), QStringLiteral("year3") }));
    EXPECT_EQ(complete({ qvx, QStringLiteral("devices"), QStringLiteral("--root"), QString() },
                  dir.path()),
        QStringList { QStringLiteral("year3") });
    // A value with nothing to offer completes nothing, not the options.
    EXPECT_TRUE(
        complete({ qvx, QStringLiteral("download"), QStringLiteral("--parallel"), QString() })
            .isEmpty());
}

// What `qvx --help` and `qvx VERB --help` list.
Options programOptions()
{
    Options all;
    const CliRun help = RunHeadless(QvxProgram(), { QStringLiteral("--help") });
    const QString verbs = text(help.out)
                              .section(QStringLiteral("Verbs:\n"), 1)
                              .section(QStringLiteral("\n\n"), 0, 0);
    for (const QString &verb : matches(verbs, QStringLiteral("^  ([a-z-]+) "))) {
        const CliRun v = RunHeadless(QvxProgram(), { verb, QStringLiteral("--help") });
        EXPECT_EQ(v.rc, 0) << verb.toStdString();
        const QString options = text(v.out)
                                    .section(QStringLiteral("Options:\n"), 1)
                                    .section(QStringLiteral("\n\n"), 0, 0);
        all[verb] = matches(options, QStringLiteral("^  (?:-h, )?(--[a-z0-9-]+)"));
    }
    return all;
}

TEST(OneTable, ProgramManualCompletionAndParsersNameTheSameVerbsAndOptions)
{
    const Options program = programOptions();
    ASSERT_GT(program.size(), 10u);

    Options manual;
    const QString page = readAll(BuildDoc + QStringLiteral("qvx.1"));
    const QString verbsSection
        = page.section(QStringLiteral(".Sh VERBS\n"), 1).section(QStringLiteral(".Sh "), 0, 0);
    for (const QString &part : verbsSection.split(QStringLiteral(".Ss "), Qt::SkipEmptyParts)) {
        const QString verb = part.section(u'\n', 0, 0);
        manual[verb] = matches(part, QStringLiteral("^\\.It Fl (-[a-z0-9-]+)"));
        QSet<QString> withDashes;
        for (const QString &o : manual[verb])
            withDashes.insert(u'-' + o);
        withDashes.insert(QStringLiteral("--help")); // every verb's, said once in the page
        manual[verb] = withDashes;
    }

    Options completion;
    const QString script = readAll(BuildDoc + QStringLiteral("qvx.bash"));
    auto it = QRegularExpression(
        QStringLiteral("^ +([a-z-]+)\\) opts='([^']*)'"), QRegularExpression::MultilineOption)
                  .globalMatch(script);
    while (it.hasNext()) {
        const auto m = it.next();
        const QStringList opts = m.captured(2).split(u' ', Qt::SkipEmptyParts);
        completion[m.captured(1)] = QSet<QString>(opts.begin(), opts.end());
    }

    EXPECT_EQ(manual, program);
    EXPECT_EQ(completion, program);

    // The verbs' own parsers: every option literal in their sources is one the
    // table lists, and every listed option is looked for by some parser.
    QSet<QString> listed;
    for (const auto &[verb, opts] : program)
        listed.unite(opts);
    listed.remove(QStringLiteral("--help"));
    QSet<QString> parsed;
    const QDir cli(SourceDir + QStringLiteral("cli"));
    for (const QString &file : cli.entryList({ QStringLiteral("Verb*.cpp") }))
        parsed.unite(matches(readAll(cli.filePath(file)), QStringLiteral("\"(--[a-z0-9-]+)\"")));
    EXPECT_EQ(parsed, listed);
}

} // namespace
