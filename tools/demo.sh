#!/usr/bin/env bash
# ./run demo calls this with the build folder. Starts two simulated loggers
# (one on TCP at 127.0.0.11, one on a pseudo-terminal) whose logs go back about
# six weeks, prepares a program folder (demo-root/ beside the sources,
# git-ignored) with DeviceStatus.txt and Last_refresh.txt (downloads start a
# month back), runs the download of all devices with `qvx download`, then starts
# QVX_202 on the folder when there is a screen (on its devices page), or lists
# the report files and the first lines of one when there is none. The
# simulators stop at the end.
set -euo pipefail
build="${1:?usage: tools/demo.sh BUILD_DIR}"
top="$(cd "$(dirname "$0")/.." && pwd)"
root="$top/demo-root"
qvx="$build/cli/qvx"
sim="$build/tools/qvx-sim"

# A fresh folder each time: reports of an earlier demo would get the same days again.
rm -rf "$root"
mkdir -p "$root"

# shellcheck source=tools/demo-sims.sh
. "$top/tools/demo-sims.sh"
trap stop_sims EXIT

start_sim "$root/sim-a.log" --tcp 127.0.0.11 --id a --name "Cold store" --types TH --days 45
start_sim "$root/sim-b.log" --pty --id b --name "Hall" --types THp --days 45
pty="$(sed -n 's/^pty //p' "$root/sim-b.log" | head -n 1)"
[ -n "$pty" ] || { echo "no pseudo-terminal from qvx-sim" >&2; exit 1; }

printf '%s\r\n' \
    "timeout = 500,300,1000" \
    "trycnt = 3" \
    "parallel = 2" \
    "refresh = 20" \
    "online = 0" \
    "Comment0 = Demo cold store" \
    "Comment1 = Loggers on 127.0.0.11 and on a serial line" \
    "header = Demo" \
    "picfile = " \
    "device  =Cold store,127.0.0.11,Air,Door,,,a,T,LAN," \
    "device  =Hall,$pty,Temp,Hum,Pressure,,b,T,Wireless," \
    > "$root/DeviceStatus.txt"

# Every channel's next download starts a month ago at 01:01.
read -r y m d < <("$qvx" shamsi "$(date -d '30 days ago' +%F)")
{
    printf '%s\r\n' "Device,Type,BeginSen,EndSen,year,Month,Day,Hour,Minute"
    for line in "a,T,0" "a,T,1" "b,T,0" "b,T,1" "b,T,2"; do
        printf '%s,0,%s,%s,%s,1,1,\r\n' "$line" "$y" "$m" "$d"
    done
} > "$root/Last_refresh.txt"

echo "demo folder: $root"
echo "downloading the logs of both devices side by side (qvx download --parallel 2)"
status=0
"$qvx" download --root "$root" --parallel 2 || status=$?
echo "qvx download finished with exit status $status"
# The month compliance report of the first report's last month.
first="$(cd "$root" && find . -name '*.rep' | sort | head -n 1)"
if [ -n "$first" ]; then
    "$qvx" report "$root/${first#./}" --root "$root" --out "$root/compliance.pdf" \
        && echo "month compliance report: $root/compliance.pdf"
fi

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    # The program opens on its devices page with both devices in their tiles;
    # a click on a sensor field shows that sensor's chart. DEMO_PROGRAM runs
    # another program on the same folder instead (tools/screenshots/screenshots.sh).
    program="${DEMO_PROGRAM:-$build/app/QVX_202}"
    echo "starting $(basename "$program") (QVX202_HOME=$root)"
    app_status=0
    QVX202_HOME="$root" "$program" || app_status=$?
    [ -z "${DEMO_PROGRAM:-}" ] || exit "$app_status"
else
    echo "no display: the device table as QVX_202 loads it (qvx devices)"
    QVX202_HOME="$root" "$qvx" devices || true
    echo "report files written:"
    (cd "$root" && find . -name '*.rep' | sort)
    first="$(cd "$root" && find . -name '*.rep' | sort | head -n 1)"
    if [ -n "$first" ]; then
        echo "first lines of $first:"
        head -n 4 "$root/$first" | cut -c 1-100
    fi
    echo "Last_refresh.txt now:"
    cat "$root/Last_refresh.txt"
fi
