// The one table of qvx's verbs: name, operands, options, exit statuses and
// texts. The dispatcher, `--help`, the option check, the manual page's verb
// list and the bash completion are all made from it, so a verb is added by
// adding one row to CommandTable.cpp (and its run function to Verbs.h).
#pragma once

#include <QString>
#include <QStringList>

#include <vector>

struct CliOption
{
    const char *name; // "--root"
    // The value's placeholder, nullptr for a flag. It also picks the completion:
    // DIR completes folders, REPORT report files, FILE and PREFIX any file,
    // PROGRAM commands; anything else completes nothing.
    const char *value;
    const char *help;
};

struct CliExit
{
    int status;
    const char *meaning;
};

struct CliVerb
{
    const char *name;
    int (*run)(const QStringList &args);
    const char *operands; // "REPORT", "COMMAND ID" or ""; REPORT completes report files
    // The synopsis after the verb's name, as usage lines and the manual page show it.
    const char *synopsis;
    const char *summary; // one line
    const char *description; // a paragraph for --help and the manual page
    std::vector<CliOption> options;
    // Beyond 0 (success) and 2 (usage), which every verb has.
    std::vector<CliExit> exits;
};

[[nodiscard]] const std::vector<CliVerb> &CliVerbs();
[[nodiscard]] const CliVerb *FindCliVerb(const QString &name);

// The program's version (the package's).
[[nodiscard]] const char *QvxVersion();

// `qvx --help`, `qvx VERB --help`, `qvx --version`.
[[nodiscard]] QString ProgramHelp();
[[nodiscard]] QString VerbHelp(const CliVerb &verb);
[[nodiscard]] QString VersionText();
// "usage: qvx VERB SYNOPSIS"
[[nodiscard]] QString VerbUsage(const CliVerb &verb);

// An option the verb does not list, or a valued option without its value:
// the GNU-style complaint (usage line and the --help hint), empty when the
// arguments pass. Operands are the verb's own business.
[[nodiscard]] QString CheckVerbOptions(const CliVerb &verb, const QStringList &args);

// Made at build time from the table: the verbs' part of the manual page (mdoc)
// and the bash completion script.
[[nodiscard]] QString VerbsMdoc();
[[nodiscard]] QString BashCompletion();
