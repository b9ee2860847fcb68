#include "cli/Verbs.h"
#include "link/Frame.h"

#include <cstdio>

// qvx frame COMMAND ID: the frame Write2Dev would send.
int verbFrame(const QStringList &args)
{
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: qvx frame COMMAND ID\n");
        return 2;
    }
    std::printf("%s\n", BuildFrame(args[0], args[1]).toUtf8().constData());
    return 0;
}
