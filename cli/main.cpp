// qvx: scripts and screenless machines reach the same libraries as QVX_202.
#include "Verbs.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstring>

namespace {

struct Verb
{
    const char *name;
    int (*run)(const QStringList &args);
    const char *usage;
};

const Verb verbs[] = {
    { "shamsi", verbShamsi, "shamsi YYYY-MM-DD" },
};

int usage()
{
    std::fprintf(stderr, "usage: qvx VERB [ARGS]\n");
    for (const Verb &v : verbs)
        std::fprintf(stderr, "  qvx %s\n", v.usage);
    return 2;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    if (args.isEmpty())
        return usage();
    const QString name = args.takeFirst();
    for (const Verb &v : verbs) {
        if (name == QLatin1String(v.name))
            return v.run(args);
    }
    return usage();
}
