#!/bin/sh
# Command, Option and Control held while the program starts rebuild the
# library's module folder: the X11 presenter reads the keys when it starts.
# On a virtual X server with a window manager (which keeps the server from
# resetting its keyboard between clients), xdotool holds Control, Alt and
# Super (the keys that play Command, Option and Control) while plx-session
# starts with the presenter; a start without them leaves the folder alone.
# Exit 77 (skipped) when a tool is missing or no X server can start.
#   keys_at_launch_test.sh BIN-DIR OUT-DIR
bin=$(cd "$1" && pwd) out=$2
for tool in xvfb-run xdotool openbox sqlite3; do
  command -v $tool >/dev/null 2>&1 || { echo "no $tool: skipped"; exit 77; }
done
if [ -z "$KEYS_AT_LAUNCH_INSIDE" ]; then
  xvfb-run -a true >/dev/null 2>&1 || { echo "no X server can start: skipped"; exit 77; }
  KEYS_AT_LAUNCH_INSIDE=1 exec xvfb-run -a sh "$0" "$@"
fi
set -u
rm -rf "$out" && mkdir -p "$out" && cd "$out" || exit 1
export HOME="$out" XDG_CONFIG_HOME="$out/config" XDG_DATA_HOME="$out/data" XDG_STATE_HOME="$out/state"
export XDG_CACHE_HOME="$out/cache" CORVANE_RESOURCES="$bin/resources"
lib="$out/data/Kytmark Systems/Corvane 4/Corvane Instruments.cvl"
vco() {
  sqlite3 "$lib" "SELECT a.id FROM Arbre a JOIN Module m ON a.type = 8 AND a.item = m.id_module
                  WHERE m.nom_interne = 'vco';"
}
start() { echo exit | "$bin/plx-session" --presenter --skip-default - >/dev/null || { echo "FAIL: start"; exit 1; }; }

openbox >/dev/null 2>&1 &
wm=$!
sleep 0.5
start
first=$(vco)
start
[ "$(vco)" = "$first" ] || { kill $wm; echo "FAIL: a start without the keys rebuilt the folder"; exit 1; }
xdotool keydown ctrl alt super
sleep 0.2
start
xdotool keyup ctrl alt super
kill $wm
[ -n "$first" ] && [ "$(vco)" != "$first" ] || { echo "FAIL: the keys held at launch did not rebuild the folder"; exit 1; }
echo "ok: vco $first, then $(vco)"
