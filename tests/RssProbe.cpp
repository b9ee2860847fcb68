// rss_probe OUTFILE PROGRAM [ARGS...]: runs PROGRAM as its own child and
// writes that child's peak resident memory (kB, getrusage through wait4) to
// OUTFILE; exits with the child's exit status (128 + signal when killed).
//
// Why a probe: Linux carries a process's peak memory across exec, so a child
// started straight from a large test process reports the test's own size. The
// probe is small, and a child forked from it starts its count afresh.
#include <csignal>
#include <cstdio>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char *argv[])
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: rss_probe OUTFILE PROGRAM [ARGS...]\n");
        return 125;
    }
    const pid_t pid = fork();
    if (pid < 0) return 125;
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL); // the test kills the probe at its time limit
        execv(argv[2], argv + 2);
        _exit(127);
    }
    int status = 0;
    rusage usage {};
    if (wait4(pid, &status, 0, &usage) != pid) return 125;
    if (FILE *out = std::fopen(argv[1], "w")) {
        std::fprintf(out, "%ld\n", usage.ru_maxrss);
        std::fclose(out);
    }
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}
