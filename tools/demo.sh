#!/usr/bin/env bash
# ./run demo calls this with the build folder. Prepares a program folder
# (demo-root/ beside the sources, git-ignored) with DeviceStatus.txt and
# Last_refresh.txt, then starts QVX_202 on it when there is a screen, or prints
# the device table with `qvx devices` when there is none.
set -euo pipefail
build="${1:?usage: tools/demo.sh BUILD_DIR}"
top="$(cd "$(dirname "$0")/.." && pwd)"
root="$top/demo-root"
qvx="$build/cli/qvx"
mkdir -p "$root"

# Two simulated loggers on loopback (TCP port 54321), two and three channels.
printf '%s\r\n' \
    "timeout = 500,300,1000" \
    "trycnt = 3" \
    "refresh = 20" \
    "online = 0" \
    "Comment0 = Demo cold store" \
    "Comment1 = Loggers on 127.0.0.11 and 127.0.0.12" \
    "header = Demo" \
    "picfile = " \
    "device  =Cold store,127.0.0.11,Air,Door,,,a,T,LAN," \
    "device  =Hall,127.0.0.12,Temp,Hum,Pressure,,b,T,Wireless," \
    > "$root/DeviceStatus.txt"

# Every channel's next download starts three days ago at 01:01.
read -r y m d < <("$qvx" shamsi "$(date -d '3 days ago' +%F)")
{
    printf '%s\r\n' "Device,Type,BeginSen,EndSen,year,Month,Day,Hour,Minute"
    for line in "a,T,0" "a,T,1" "b,T,0" "b,T,1" "b,T,2"; do
        printf '%s,0,%s,%s,%s,1,1,\r\n' "$line" "$y" "$m" "$d"
    done
} > "$root/Last_refresh.txt"

echo "demo folder: $root"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    echo "starting QVX_202 (QVX202_HOME=$root)"
    QVX202_HOME="$root" exec "$build/app/QVX_202"
else
    echo "no display: the device table as QVX_202 loads it (qvx devices)"
    QVX202_HOME="$root" "$qvx" devices
fi
