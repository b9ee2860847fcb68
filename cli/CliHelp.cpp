// Everything qvx says about itself, made from the verb table: the GNU-style
// --help and --version texts, the option check run before a verb, and at build
// time the manual page's verb section and the bash completion script.
#include "cli/CommandTable.h"

#include <QRegularExpression>

namespace {

// Counts the indent too. sentenceLines wraps to the same width, which keeps the manual page's text
// within mandoc's 80 characters.
constexpr int HelpWidth = 79;

// Decodes UTF-8, despite its name, so table texts may hold more than Latin-1.
QString latin(const char *text)
{
    return QString::fromUtf8(text);
}

// Words filled into lines of at most HelpWidth characters, each indented.
QString wrapped(const QString &text, int indent)
{
    QString out;
    QString line;
    for (const QString &word : text.split(u' ', Qt::SkipEmptyParts)) {
        // The 1 is the space that would join the word to the line. With indent 28 and 45
        // characters so far, a word of 5 still fits (28 + 45 + 1 + 5 = 79) and one of 6 starts a
        // new line. The empty-line test lets a word that is too long for any line stand alone,
        // uncut, without a blank line before it.
        if (!line.isEmpty() && indent + line.size() + 1 + word.size() > HelpWidth) {
            out += QString(indent, u' ') + line + u'\n';
            line.clear();
        }
        line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + word;
    }
    if (!line.isEmpty()) out += QString(indent, u' ') + line + u'\n';
    return out;
}

// "  --name VALUE   help", the help in a column of its own.
QString optionLines(const QString &left, const QString &help)
{
    constexpr int column = 28;
    QString first = QStringLiteral("  ") + left;
    // Keeps at least two spaces between the columns: a left part of 24 characters makes 26 with
    // its indent and is padded to 28, while one of 25 gets a line to itself, with the help
    // starting below it.
    if (first.size() >= column - 1) return first + u'\n' + wrapped(help, column);
    first = first.leftJustified(column, u' ');
    const QString rest = wrapped(help, column);
    // wrapped() indents its first line as well; cutting those 28 spaces lets that line continue
    // after the option's name, while later lines keep their indent.
    return first + rest.mid(column);
}

// Matches the whole name, dashes included, so neither an abbreviation nor "--name=value" is found.
// The result points into the verb's own option list and must not outlive it; null means the verb
// has no such option.
const CliOption *findOption(const CliVerb &verb, const QString &name)
{
    for (const CliOption &o : verb.options) {
        if (name == QLatin1String(o.name)) return &o;
    }
    return nullptr;
}

// mandoc's rules: each sentence on a new line, no line over 80 characters.
QString sentenceLines(const QString &text)
{
    // A stop ends a sentence only when spaces and then a capital, a quote or an opening
    // parenthesis follow, so "e.g. a file" stays whole. The lookahead leaves that next character
    // in place, and \1 puts the punctuation back.
    static const QRegularExpression end(QStringLiteral("([.!?]) +(?=[A-Z\"(])"));
    QString split = text;
    split.replace(end, QStringLiteral("\\1\n"));
    QString out;
    for (const QString &sentence : split.split(u'\n')) {
        for (const QString &line : wrapped(sentence, 0).split(u'\n', Qt::SkipEmptyParts)) {
            // A text line must not start as a request line does.
            if (line.startsWith(u'.') || line.startsWith(u'\'')) out += QStringLiteral("\\&");
            out += line + u'\n';
        }
    }
    // The last newline goes, because the callers add their own.
    out.chop(1);
    return out;
}

// A synopsis such as "REPORT [--month M] (--out FILE | --json)" as mdoc macros.
QString synopsisMdoc(const QString &synopsis)
{
    // Brackets are set apart by spaces so that the split below sees them as words: "[--month M]"
    // becomes "[", "--month", "M", "]" and ends up as "Oo Fl -month Ar M Oc". Fl prints one dash
    // itself, which is why just one is removed from the name. "|" and "..." are not padded, so
    // they are recognised only where the synopsis already has spaces around them.
    QString spaced = synopsis;
    for (const QChar c : { u'[', u']', u'(', u')' })
        spaced.replace(c, QStringLiteral(" %1 ").arg(c));
    QStringList macros;
    for (const QString &word : spaced.split(u' ', Qt::SkipEmptyParts)) {
        if (word == u"[")
            macros << QStringLiteral("Oo");
        else if (word == u"]")
            macros << QStringLiteral("Oc");
        else if (word == u"(")
            macros << QStringLiteral("Po");
        else if (word == u")")
            macros << QStringLiteral("Pc");
        else if (word == u"|")
            macros << QStringLiteral("|");
        else if (word == u"...")
            macros << QStringLiteral("No ...");
        else if (word.startsWith(u'-'))
            macros << QStringLiteral("Fl ") + word.mid(1);
        else
            macros << QStringLiteral("Ar ") + word;
    }
    return macros.join(u' ');
}

// How bash completes an option's value, from its placeholder.
enum class ValueKind { Folder, File, Report, Command, Nothing };

// Compares the placeholder exactly; a value with another placeholder gets no suggestions. A new
// placeholder in the verb table that needs completion has to be added here.
ValueKind valueKind(const char *value)
{
    const QString v = latin(value);
    if (v == u"DIR") return ValueKind::Folder;
    if (v == u"FILE" || v == u"PREFIX") return ValueKind::File;
    if (v == u"REPORT") return ValueKind::Report;
    if (v == u"PROGRAM") return ValueKind::Command;
    return ValueKind::Nothing;
}

} // namespace

const char *QvxVersion()
{
    return QVX_VERSION;
}

QString VerbUsage(const CliVerb &verb)
{
    // Trimming removes the space left at the end when a verb's synopsis is empty.
    return QStringLiteral("usage: qvx %1 %2").arg(latin(verb.name), latin(verb.synopsis)).trimmed();
}

QString ProgramHelp()
{
    QString text
        = QStringLiteral("Usage: qvx VERB [OPTION]... [OPERAND]...\n"
                         "  or:  qvx VERB --help\n"
                         "  or:  qvx --help | --version\n"
                         "Download, view and export the logs of QVX environmental data "
                         "loggers,\nand talk to the loggers, without windows.\n\nVerbs:\n");
    // Summaries are stored without a final full stop; it is added here, as in VerbHelp and
    // VerbsMdoc.
    for (const CliVerb &v : CliVerbs())
        text += optionLines(latin(v.name), latin(v.summary) + u'.');
    text += QStringLiteral("\nOptions:\n");
    text += optionLines(QStringLiteral("-h, --help"), QStringLiteral("display this help and exit"));
    text += optionLines(
        QStringLiteral("-V, --version"), QStringLiteral("output version information and exit"));
    text += QStringLiteral("\nRun 'qvx VERB --help' for the options of a verb.\n"
                           "Exit status: 0 on success, 1 on failure, 2 on wrong usage; some "
                           "verbs\nhave more (see their --help).\n"
                           "Full documentation: man qvx\n");
    return text;
}

QString VerbHelp(const CliVerb &verb)
{
    QString text = QStringLiteral("Usage: qvx %1 %2\n").arg(latin(verb.name), latin(verb.synopsis));
    text += latin(verb.summary) + QStringLiteral(".\n");
    // An empty description means there is none. The first character is read directly, so the table
    // must not hold a null pointer here.
    if (verb.description[0] != '\0') text += u'\n' + wrapped(latin(verb.description), 0);
    text += QStringLiteral("\nOptions:\n");
    for (const CliOption &o : verb.options) {
        // A null value marks an option that takes no argument.
        const QString left = o.value ? latin(o.name) + u' ' + latin(o.value) : latin(o.name);
        text += optionLines(left, latin(o.help));
    }
    text += optionLines(QStringLiteral("-h, --help"), QStringLiteral("display this help and exit"));
    text += QStringLiteral("\nExit status:\n");
    text += optionLines(QStringLiteral("0"), QStringLiteral("success"));
    // The verb's own statuses are printed between 0 and 2, which are the same for all verbs and so
    // don't belong in its list.
    for (const CliExit &e : verb.exits)
        text += optionLines(QString::number(e.status), latin(e.meaning));
    text += optionLines(QStringLiteral("2"), QStringLiteral("wrong usage"));
    return text;
}

QString VersionText()
{
    return QStringLiteral("qvx (QVX 202) %1\nCopyright (C) 2026 Halvard Instruments.\n")
        .arg(latin(QvxVersion()));
}

// Returns an empty string when the options are acceptable, otherwise the whole message to print:
// the problem, the usage line and a pointer to --help. It stops at the first problem. Operands and
// single-dash arguments such as "-h" are passed over unchecked, and what a value contains is not
// judged, only that one follows.
QString CheckVerbOptions(const CliVerb &verb, const QStringList &args)
{
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if (!a.startsWith(QLatin1String("--"))) continue;
        const CliOption *o = findOption(verb, a);
        QString problem;
        if (!o)
            problem = QStringLiteral("unrecognized option '%1'").arg(a);
        else if (o->value && i + 1 >= args.size())
            problem = QStringLiteral("option '%1' requires an argument").arg(a);
        if (!problem.isEmpty()) {
            // Giving all three texts to one arg() call fills the places in a single pass, so a
            // "%3" typed by the user inside an option name is printed as it is and not replaced.
            return QStringLiteral("qvx %1: %2\n%3\nTry 'qvx %1 --help' for more information.\n")
                .arg(latin(verb.name), problem, VerbUsage(verb));
        }
        // In "--out --json", where --out takes a value, "--json" is that value and must not be
        // looked up as an option.
        if (o->value) ++i; // the value may itself start with "--"
    }
    return {};
}

QString VerbsMdoc()
{
    QString m;
    for (const CliVerb &v : CliVerbs()) {
        m += QStringLiteral(".Ss %1\n").arg(latin(v.name));
        m += QStringLiteral(".Nm Cm %1 %2\n").arg(latin(v.name), synopsisMdoc(latin(v.synopsis)));
        m += QStringLiteral(".Pp\n") + sentenceLines(latin(v.summary) + u'.') + u'\n';
        if (v.description[0] != '\0') m += sentenceLines(latin(v.description)) + u'\n';
        if (!v.options.empty()) {
            m += QStringLiteral(".Bl -tag -width Ds\n");
            for (const CliOption &o : v.options) {
                // Fl supplies the first dash, so "--out" is written as "Fl -out".
                m += QStringLiteral(".It Fl %1").arg(latin(o.name).mid(1));
                if (o.value) m += QStringLiteral(" Ar ") + latin(o.value);
                m += u'\n' + sentenceLines(latin(o.help)) + u'\n';
            }
            m += QStringLiteral(".El\n");
        }
        if (!v.exits.empty()) {
            m += QStringLiteral(".Pp\nExit status beyond 0 and 2:\n.Bl -tag -width 3n -compact\n");
            for (const CliExit &e : v.exits)
                m += QStringLiteral(".It %1\n%2\n")
                         .arg(e.status)
                         .arg(sentenceLines(latin(e.meaning)));
            m += QStringLiteral(".El\n");
        }
    }
    return m;
}

QString BashCompletion()
{
    QStringList verbNames;
    QString verbCases;
    // One bucket for each ValueKind, indexed by the enum's number. Each collects a bash case
    // pattern of verb and option pairs, such as "a:--out | b:--out", which the script compares
    // with $verb:$prev.
    QString valueCases[5];
    for (const CliVerb &v : CliVerbs()) {
        const QString name = latin(v.name);
        verbNames << name;
        QStringList opts;
        for (const CliOption &o : v.options) {
            opts << latin(o.name);
            if (o.value) {
                QString &c = valueCases[int(valueKind(o.value))];
                c += (c.isEmpty() ? QString() : QStringLiteral(" | ")) + name + u':'
                    + latin(o.name);
            }
        }
        opts << QStringLiteral("--help");
        // The operand list only has to mention REPORT somewhere; the script then offers .rep files
        // for any word of that verb that is neither an option nor an option's value.
        const bool report = QString::fromLatin1(v.operands).contains(QLatin1String("REPORT"));
        verbCases += QStringLiteral("        %1) opts='%2'%3 ;;\n")
                         .arg(name, opts.join(u' '),
                             report ? QStringLiteral("; operand=report") : QString());
    }
    // The order must follow ValueKind: Folder, File, Report, Command, Nothing. A new kind needs an
    // entry here as well as a larger size for both arrays and the loop below. The ":" does
    // nothing, so for values of no known kind the script returns without suggestions instead of
    // offering options or reports.
    const QString actions[5] = {
        QStringLiteral("_filedir -d"),
        QStringLiteral("_filedir"),
        QStringLiteral("_filedir rep"),
        QStringLiteral("COMPREPLY=($(compgen -c -- \"$cur\"))"),
        QStringLiteral(":"),
    };
    QString valueSwitch;
    for (int k = 0; k < 5; ++k) {
        // A bucket without pairs would give a case branch with no pattern, which is a syntax error
        // in bash.
        if (valueCases[k].isEmpty()) continue;
        valueSwitch
            += QStringLiteral("        %1)\n            %2\n            return\n            ;;\n")
                   .arg(valueCases[k], actions[k]);
    }
    // The order of the script's steps matters. The verb is completed first, as the later cases
    // depend on it. The value case comes next and returns, so the word after an option that takes
    // a value is never completed as another option or as a report. Only then are option names
    // offered, for words starting with a dash, and report files last. The generated parts go in by
    // a single arg() call, so their text is not searched for further places to fill.
    return QStringLiteral("# bash completion for qvx, made from its verb table when qvx is built.\n"
                          "# shellcheck shell=bash\n"
                          "_qvx()\n"
                          "{\n"
                          "    local cur prev words cword\n"
                          "    _init_completion || return\n"
                          "\n"
                          "    if ((cword == 1)); then\n"
                          "        COMPREPLY=($(compgen -W '%1 --help --version' -- \"$cur\"))\n"
                          "        return\n"
                          "    fi\n"
                          "    local verb=${words[1]} opts='' operand=''\n"
                          "    case $verb in\n"
                          "%2"
                          "        *) return ;;\n"
                          "    esac\n"
                          "    case $verb:$prev in\n"
                          "%3"
                          "    esac\n"
                          "    if [[ $cur == -* ]]; then\n"
                          "        COMPREPLY=($(compgen -W \"$opts\" -- \"$cur\"))\n"
                          "        return\n"
                          "    fi\n"
                          "    if [[ $operand == report ]]; then\n"
                          "        _filedir rep\n"
                          "    fi\n"
                          "} &&\n"
                          "    complete -F _qvx qvx\n")
        .arg(verbNames.join(u' '), verbCases, valueSwitch);
}
