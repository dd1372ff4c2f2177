#!/bin/sh
# The Help menu's documents as a person opens them: build/bin/corvane on a
# virtual X server under openbox, a stand-in xdg-open first on PATH that
# records what it is asked to open and answers as told. Help > Corvane Manual
# and Help > Quick Reference hand the two PDFs of the resource folder to it;
# when it fails, an alert names the file (and the log holds it); with the
# files removed, both commands do nothing. The web pages, when no browser
# opens them, say so as well. Exit 77 (skipped) when a tool is
# missing or no X server can start.
#   help_menu_x11_test.sh BIN-DIR SOURCE-DIR OUT-DIR
bin=$(cd "$1" && pwd) src=$(cd "$2" && pwd) out=$3
. "$src/tests/support/x11_session.sh"
x11_require xvfb-run xdotool openbox jackd jack_wait
x11_enter "$@"
set -u
x11_home "$out"

# A resource folder of the build's own files, the two PDFs copied so that
# they can be taken away.
mkdir resources
for f in "$bin/resources"/*; do
  case $f in *.pdf) cp "$f" resources/ ;; *) ln -s "$f" resources/ ;; esac
done
[ -f "resources/Corvane Manual.pdf" ] && [ -f "resources/Corvane - Quick Reference.pdf" ] ||
  fail "the build made no manual or quick reference"
export CORVANE_RESOURCES="$PWD/resources"
mkdir stand-in
cat >stand-in/xdg-open <<STUB
#!/bin/sh
printf '%s\n' "\$*" >>"$PWD/opened.txt"
exit \$(cat "$PWD/answer" 2>/dev/null || echo 0)
STUB
chmod +x stand-in/xdg-open
export PATH="$PWD/stand-in:$PATH"
: >opened.txt

trap stop_jack EXIT
trap 'exit 1' INT TERM HUP
start_jack corvane-help "$PWD"
start_openbox

start_corvane
sleep 0.5
logfile="$XDG_STATE_HOME/Kytmark Systems/Logs/Corvane.txt"

# help ITEM: chooses Help > item ITEM (1 the manual, 2 the quick reference).
help() {
  xdotool mousemove --window "$wid" 410 10 click 1
  choose_open "$1"
  sleep 1
}
opened() { wc -l <opened.txt; }

# 1. Both open, each its own file.
help 1
help 2
[ "$(opened)" = 2 ] || fail "xdg-open was called $(opened) times: $(cat opened.txt)"
[ "$(sed -n 1p opened.txt)" = "$PWD/resources/Corvane Manual.pdf" ] || fail "Help > Corvane Manual opened $(sed -n 1p opened.txt)"
[ "$(sed -n 2p opened.txt)" = "$PWD/resources/Corvane - Quick Reference.pdf" ] ||
  fail "Help > Quick Reference opened $(sed -n 2p opened.txt)"
[ -z "$(xdotool search --onlyvisible --name '^Warning$' 2>/dev/null)" ] || fail "an alert after a successful open"

# 2. No viewer: an alert names the file.
echo 3 >answer
help 1
alert=$(window Warning)
[ -n "$alert" ] || fail "no alert when xdg-open fails"
grep -a -q "Corvane Manual.pdf" "$logfile" || fail "the alert does not name the manual"
sleep 0.3
xdotool key --window "$alert" Return
gone "^Warning$" "the alert stays"
# The web pages likewise, when no browser answers: "Kytmark Home Page" lies
# below the two documents and a 10-pixel separator.
xdotool mousemove --window "$wid" 410 10 click 1
menu=$(timeout 5 xdotool search --sync --onlyvisible --name "Corvane menu" | head -1)
[ -n "$menu" ] || fail "no Help menu"
sleep 0.2
eval "$(xdotool getwindowgeometry --shell "$menu")"
xdotool mousemove $((X + 30)) $((Y + 64)) click 1
alert=$(window Warning)
[ -n "$alert" ] || fail "no alert when no browser opens the home page"
tail -n 1 opened.txt | grep -q '^http' || fail "the home page was not handed to xdg-open: $(tail -n 1 opened.txt)"
grep -a -q "no web browser" "$logfile" || fail "the alert does not say that no browser was found"
sleep 0.3
xdotool key --window "$alert" Return
gone "^Warning$" "the alert stays"
rm answer

# 3. The files removed: nothing happens.
rm resources/*.pdf
before=$(opened)
help 1
help 2
[ "$(opened)" = "$before" ] || fail "xdg-open was called without the files: $(tail -n 2 opened.txt)"
[ -z "$(xdotool search --onlyvisible --name '^Warning$' 2>/dev/null)" ] || fail "an alert without the files"

kill $app
finish $app "corvane"
kill $wm 2>/dev/null
echo "Help opens the manual and the quick reference"
