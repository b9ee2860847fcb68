// The serial receive assembly (MSComm1Comm) on a real pseudo-terminal: the
// fuzz input becomes a reply, or plain line noise, cut into chunks of random
// sizes, each written to the terminal and taken in by the port's receive
// event before the next one, as a slow wire delivers them.
#include "fuzz/FuzzCommon.h"

#include "link/Unit_Comm.h"

#include <QCoreApplication>

#include <fuzzer/FuzzedDataProvider.h>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

int g_master = -1;
int g_watch = -1; // a second descriptor on the serial end, only to count unread bytes

int pendingBytes()
{
    int n = 0;
    return ::ioctl(g_watch, FIONREAD, &n) == 0 ? n : 0;
}

// Writes bytes to the device end and runs events until the port has read them.
void deliver(const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(g_master, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            // The terminal's input queue is full: let the port read, then go on.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            continue;
        }
        if (n <= 0) {
            std::fprintf(stderr, "write to the pseudo-terminal failed: %s\n", std::strerror(errno));
            std::abort();
        }
        done += n;
        for (int spin = 0; spin < 100000 && pendingBytes() > 0; ++spin)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    QCoreApplication::processEvents();
}

void startReply()
{
    deliver(QByteArrayLiteral("\n")); // ends any half character of the previous input
    RxBuffer.clear();
    RxComplete = 0;
}

bool isMarker(QChar c)
{
    return c == u'$' || c == u'#' || c == u':';
}

QString checksummed(const QString &payload, const QString &id)
{
    return u'$' + payload + u':' + QString::number(FrameCheckSum(u'$' + payload)) + u',' + id
        + QStringLiteral("}#");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    // Non-blocking: a chunk larger than the terminal's input queue must not
    // block the writer while nobody reads.
    g_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (g_master < 0 || ::grantpt(g_master) != 0 || ::unlockpt(g_master) != 0) std::abort();
    const QString path = QString::fromLocal8Bit(::ptsname(g_master));
    g_watch = ::open(::ptsname(g_master), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    MSComm1().setPortName(path);
    if (g_watch < 0 || !MSComm1().open()) {
        std::fprintf(stderr, "cannot open the pseudo-terminal %s\n", qPrintable(path));
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider in(data, size);
    const bool wellMade = in.ConsumeBool();
    std::vector<int> cuts;
    for (int i = 0; i < 12 && in.remaining_bytes() > 0; ++i)
        cuts.push_back(in.ConsumeIntegralInRange(1, 64));
    const QString noise = QString::fromUtf8(in.ConsumeRandomLengthString(40).c_str());
    QString body = QString::fromUtf8(in.ConsumeRemainingBytesAsString().c_str());

    QByteArray wire;
    QString expected;
    if (wellMade) {
        // Noise on the line before the reply, then a reply built as a device
        // builds it: the assembly must hand back exactly the cleaned reply.
        QString quiet = noise;
        quiet.removeIf([](QChar c) { return c == u'#'; });
        body.removeIf(isMarker);
        if (body.size() < 2) body += QStringLiteral("OK");
        const QString reply = checksummed(body, QStringLiteral("a"));
        wire = (quiet + reply).toUtf8();
        expected = CleanStr(quiet + reply);
    } else {
        wire = (noise + body).toUtf8();
    }

    startReply();
    qsizetype at = 0;
    for (size_t i = 0; at < wire.size(); ++i) {
        const int n = cuts.empty() ? int(wire.size()) : cuts[i % cuts.size()];
        deliver(wire.mid(at, n));
        at += n;
    }

    if (wellMade) {
        if (RxComplete != 1 || RxBuffer != expected) {
            fuzzPrintText("sent    ", QString::fromUtf8(wire));
            fuzzPrintText("expected", expected);
            fuzzPrintText("got     ", RxBuffer);
        }
        FUZZ_REQUIRE(RxComplete == 1, "a whole reply did not complete the receive");
        FUZZ_REQUIRE(RxBuffer == expected, "the assembled reply differs from the one sent");
    }
    FUZZ_REQUIRE(RxBuffer.size() <= (1 << 20), "the receive buffer grew past its cap");
    return 0;
}
