#!/bin/sh
# The library dialogs as a person meets them: corv-ui-demo --present
# --fixture library-dialogs on a virtual X server with openbox, driven by
# xdotool over the library of browser/build_library.sh. The program-changes
# window shows the program a performance was dropped on and its OK button
# stores it; Edit Info shows a preset's fields; Save As refuses a name the
# folder holds and stays open. Screenshots go to OUT-DIR. Exit 77 (skipped)
# when a tool is missing or no X server can start.
#   library_dialogs_x11_test.sh BIN-DIR SOURCE-DIR OUT-DIR
bin=$(cd "$1" && pwd) src=$(cd "$2" && pwd) out=$3
for tool in xvfb-run xdotool openbox import sqlite3; do
  command -v $tool >/dev/null 2>&1 || { echo "no $tool: skipped"; exit 77; }
done
if [ -z "$LIBRARY_DIALOGS_X11_INSIDE" ]; then
  xvfb-run -a true >/dev/null 2>&1 || { echo "no X server can start: skipped"; exit 77; }
  LIBRARY_DIALOGS_X11_INSIDE=1 exec xvfb-run -a -s "-screen 0 1280x800x24" sh "$0" "$@"
fi
set -u
export CORVANE_RESOURCES="$bin/resources"
rm -rf "$out" && mkdir -p "$out" && cd "$out" || exit 1
. "$src/tests/support/x11_session.sh"
export HOME="$out" XDG_CONFIG_HOME="$out/config" XDG_CACHE_HOME="$out/cache" XDG_DATA_HOME="$out/data" LC_ALL=C.UTF-8

# Ends the demo by closing its main window.
finish() {
  "$bin/x11_helper" close "$main" || fail "close the main window"
  n=0
  while kill -0 "$demo" 2>/dev/null; do
    n=$((n + 1)); [ $n -gt 100 ] && fail "the demo did not end"
    sleep 0.1
  done
}

sh "$src/tests/app/browser/build_library.sh" "$bin/corv-libtool" lib.cvl || fail "the library"
start_openbox

# The program-changes window with Gig dropped on program 4, then Edit Info
# over a preset (the last line: its modal loop waits for the person).
cat >programs.script <<'SCRIPT'
do programs
do programs-drop 5;Performances/Gig
do info Instruments/Bass/Soft
SCRIPT
"$bin/corv-ui-demo" --fixture library-dialogs --library lib.cvl --script programs.script --present --log x.log \
  >x.out 2>&1 &
demo=$!
main=$(window "Corvane 4")
[ -n "$main" ] || fail "no main window"
info=$(window 'Info for "Soft"')
[ -n "$info" ] || fail "no Edit Info window"
programs=$(window "MIDI Program Changes")
[ -n "$programs" ] || fail "no program-changes window"
sleep 0.3
import -window "$info" edit_info.png || fail "screenshot"
# Cancel: 290, 304 in the window's content.
xdotool mousemove --window "$info" 290 304 click 1
logged '^info true$'
sleep 0.3
import -window "$programs" program_changes.png || fail "screenshot"
# OK: 340, 392 in the window's content.
xdotool mousemove --window "$programs" 340 392 click 1
n=0
until [ "$(sqlite3 lib.cvl 'SELECT id_preset FROM ProgrammeMidi WHERE num_programme = 4')" = 1 ]; do
  n=$((n + 1)); [ $n -gt 100 ] && fail "program 4 was not stored: $(sqlite3 lib.cvl 'SELECT * FROM ProgrammeMidi')"
  sleep 0.1
done
finish

# Save As over Instruments: the proposed "Bass" is taken.
printf 'do saveas Instruments;Bass\n' >saveas.script
rm -f x.log
"$bin/corv-ui-demo" --fixture library-dialogs --library lib.cvl --script saveas.script --present --log x.log \
  >x.out 2>&1 &
demo=$!
main=$(window "Corvane 4")
saveas=$(window "Save Instrument As")
[ -n "$saveas" ] || fail "no Save As window"
sleep 0.3
# Save: 280, 86 in the window's content.
xdotool mousemove --window "$saveas" 280 86 click 1
logged '^alert Warning: There is already an item named "Bass"'
alert=$(window "Warning")
[ -n "$alert" ] || fail "no warning window"
xdotool windowactivate --sync "$alert" 2>/dev/null
xdotool key --window "$alert" Return
logged '^alert answered'
sleep 0.3
import -window "$saveas" save_as_refused.png || fail "screenshot"
grep -q '^saveas' x.log && fail "the refused name closed Save As"
# Cancel: 190, 86.
xdotool mousemove --window "$saveas" 190 86 click 1
logged '^saveas false "Bass"$'
finish
kill "$wm"
echo "library dialogs x11: passed"
