#!/bin/bash
# CPU of the whole game process (every thread) and of the X server while the
# demo map plays, per renderer, in a window and in full screen, then while the
# launcher waits and while the game is paused, on a private Xvfb with a window
# manager (OpenGL there is Mesa's software rasteriser).
#   bash bench/present_cpu.sh [BUILD_DIR]
# Reports only; needs xvfb and openbox (scripts/deps.sh installs them).
set -u
BUILD=$(cd "${1:-build}" && pwd)
command -v Xvfb >/dev/null && command -v openbox >/dev/null || { echo "needs Xvfb and openbox"; exit 1; }
WORK=$(mktemp -d)
trap 'kill $WM $XS 2>/dev/null; rm -rf "$WORK"' EXIT
"$BUILD/datakit" demo "$WORK/demo" >/dev/null || exit 1
D=:$((90 + RANDOM % 500))
Xvfb $D -screen 0 1280x1024x24 >/dev/null 2>&1 & XS=$!
sleep 1
DISPLAY=$D openbox >/dev/null 2>&1 & WM=$!
sleep 1
ticks() { awk '{print $14 + $15}' /proc/$1/stat; }
HZ=$(getconf CLK_TCK)
# CPU of the game process (and the X server) over 8 s, 4 s after the start.
measure() {
  t0=$(ticks $P); x0=$(ticks $XS); s0=$(date +%s.%N)
  sleep 8
  t1=$(ticks $P); x1=$(ticks $XS); s1=$(date +%s.%N)
  GAME=$(echo "scale=1; 100 * ($t1 - $t0) / $HZ / ($s1 - $s0)" | bc)
  XCPU=$(echo "scale=1; 100 * ($x1 - $x0) / $HZ / ($s1 - $s0)" | bc)
}
echo "| mode | renderer | game process | X server |"
echo "|---|---|---|---|"
for win in 1 0; do
  for r in "" software opengl; do
    (cd "$WORK/demo" && XDG_RUNTIME_DIR=$WORK DISPLAY=$D ROVGAME_WINDOW=$win ROVGAME_LAUNCHER=start \
       ROVGAME_RENDERER=$r SDL_AUDIODRIVER=dummy exec "$BUILD/rovgame" >/dev/null 2>&1) & P=$!
    sleep 4
    measure
    kill $P; wait $P 2>/dev/null
    echo "| $([ $win = 1 ] && echo window || echo full screen) | ${r:-default} | $GAME% | $XCPU% |"
  done
done
# The screens that wait, in a window with the default renderer: the launcher
# waiting for its button, and the game paused (F8) on the map.
echo
echo "| waiting | game process | X server |"
echo "|---|---|---|"
echo "30 key tap F8" > "$WORK/pause.txt"
for what in launcher pause; do
  if [ $what = launcher ]; then extra=(); else extra=(ROVGAME_LAUNCHER=start ROVGAME_INPUT="$WORK/pause.txt"); fi
  (cd "$WORK/demo" && exec env XDG_RUNTIME_DIR=$WORK DISPLAY=$D ROVGAME_WINDOW=1 SDL_AUDIODRIVER=dummy "${extra[@]}" \
     "$BUILD/rovgame" >/dev/null 2>&1) & P=$!
  sleep 4
  measure
  kill $P; wait $P 2>/dev/null
  echo "| $([ $what = launcher ] && echo "launcher, no button pressed" || echo "paused on the map") | $GAME% | $XCPU% |"
done
