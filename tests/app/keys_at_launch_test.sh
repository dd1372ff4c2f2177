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
. "$(dirname "$0")/../support/x11_session.sh"
x11_require xvfb-run xdotool xprop openbox sqlite3
x11_enter "$@"
set -u
x11_home "$out"
lib="$out/data/Kytmark Systems/Corvane 4/Corvane Instruments.cvl"
vco() {
  sqlite3 "$lib" "SELECT a.id FROM Arbre a JOIN Module m ON a.type = 8 AND a.item = m.id_module
                  WHERE m.nom_interne = 'vco';"
}
start() { echo exit | "$bin/plx-session" --presenter --skip-default - >/dev/null || { echo "FAIL: start"; exit 1; }; }

start_openbox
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
