// qvx verify --root DIR [--json] [--head SEQ:HASH]: the program folder against
// its ledger. Exit 0 when all is good, 1 on any finding, 2 on a usage error.
#include "cli/Verbs.h"
#include "ledger/Verify.h"
#include "startup/Startup.h"

#include <cstdio>

int verbVerify(const QStringList &args)
{
    QString root = ProgramRootDir();
    bool json = false;
    std::optional<LedgerHead> head;
    bool ok = true;
    for (int i = 0; ok && i < args.size(); ++i) {
        if (args[i] == u"--root" && i + 1 < args.size()) {
            root = args[++i];
        } else if (args[i] == u"--json") {
            json = true;
        } else if (args[i] == u"--head" && i + 1 < args.size()) {
            head = ParseHead(args[++i]);
            ok = head.has_value();
        } else {
            ok = false;
        }
    }
    if (!ok) {
        std::fprintf(stderr, "usage: qvx verify [--root DIR] [--json] [--head SEQ:HASH]\n");
        return 2;
    }
    const VerifyResult r = VerifyFolder(WithTrailingSeparator(root), head);
    const QByteArray text = json ? VerifyJson(r) : VerifyText(r).toUtf8();
    std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
    return r.findings() == 0 ? 0 : 1;
}
