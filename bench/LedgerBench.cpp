// The integrity ledger: one record appended (signature, lock and write
// included), and the whole check of a site's folder: 51 devices x 4 channels
// of one-year reports and 20 000 records.
#include "BenchReport.h"
#include "core/TextFile.h"
#include "ledger/Ledger.h"
#include "ledger/Verify.h"

#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// All iterations append to one ledger, which therefore grows during the run. The hash is computed
// once outside the loop, so hashing the sample content is not part of the figure.
void BM_LedgerAppend(benchmark::State &state)
{
    QTemporaryDir dir;
    Ledger ledger(dir.path());
    if (!ledger.open()) {
        state.SkipWithError("the ledger could not be opened");
        return;
    }
    const QString sha = Sha256Hex("bench");
    qint64 i = 0;
    for (auto _ : state) {
        // The pre-increment gives the records sizes 1, 2, 3 and so on, so no two in a run are
        // identical.
        if (!ledger.append(QStringLiteral("download"), QStringLiteral("1405/a1_Air.rep"), ++i, sha,
                {}, false)) {
            state.SkipWithError("append failed");
            return;
        }
    }
}
BENCHMARK(BM_LedgerAppend)->Unit(benchmark::kMicrosecond);

void BM_VerifySiteYear(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString root = dir.path() + u'/';
    QDir(root).mkpath(QStringLiteral("1405"));
    // These same bytes are written to every file and give the size and hash recorded for it, so
    // files and records agree.
    const QByteArray report = encodeText(BenchYearReport(366), TextEncoding::Utf8);
    Ledger ledger(root);
    if (!ledger.open()) {
        state.SkipWithError("the ledger could not be opened");
        return;
    }
    // The first 19 796 records: earlier versions of the reports; then the
    // last two of each of the 204 files.
    const QString older = Sha256Hex("older");
    QStringList files;
    for (int d = 1; d <= 51; ++d) {
        for (int k = 1; k <= 4; ++k)
            files << QStringLiteral("1405/d%1%2_T.rep").arg(d).arg(k);
    }
    int records = 0;
    // With 204 files the bound is 20000 - 408 = 19592; the two records per file added below bring
    // the count to 20000. The modulo spreads these records over the files in turn.
    for (; records < 20000 - 2 * int(files.size()); ++records) {
        (void)ledger.append(QStringLiteral("download"), files[records % files.size()], 1, older, {},
            records % 2 == 1);
    }
    const QString sha = Sha256Hex(report);
    for (const QString &f : files) {
        (void)writeFileAtomic(root + f, report);
        (void)ledger.append(QStringLiteral("download"), f, report.size(), sha, older, false);
        (void)ledger.append(QStringLiteral("download"), f, report.size(), sha, {}, true);
        records += 2;
    }
    for (auto _ : state) {
        const VerifyResult r = VerifyFolder(root);
        // The append and write results above are ignored, so this check is what catches a failed
        // setup: a lost record changes the count and stops the benchmark.
        if (r.findings() != 0 || r.records != records) {
            state.SkipWithError("the folder did not verify");
            return;
        }
        benchmark::DoNotOptimize(r);
    }
    state.counters["records"] = records;
    state.counters["report_bytes"] = double(report.size());
}
// The count is fixed at three passes instead of being chosen by the library from the elapsed time.
BENCHMARK(BM_VerifySiteYear)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
