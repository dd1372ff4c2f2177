#!/bin/sh
# The settings dialogs in corv-ui-demo's "settings" session: the log (menu
# bar lines left out) and the two pictures against their goldens, which were
# looked at before they became goldens. No sound settings program is on PATH,
# so neither dialog shows its settings button.
# Usage: settings_demo_test.sh BIN_DIR FIXTURES OUT_DIR
set -eu
bin=$1 fixtures=$2 out=$3
rm -rf "$out" && mkdir -p "$out"
cd "$out"
# PATH holds no sound settings program, so the dialogs show no settings button
# whatever the machine has installed.
mkdir -p no-programs
PATH="$out/no-programs" XDG_CONFIG_HOME="$out" "$bin/corv-ui-demo" --fixture settings --script "$fixtures/demo_settings.script" --log full.log
grep -v '^menubar' full.log > session.log
diff -u "$fixtures/demo_settings.log" session.log
for shot in settings_audio settings_midi; do
    differing=$(compare -metric AE -fuzz 2% "$shot.png" "$fixtures/$shot.png" null: 2>&1 || true)
    [ "$differing" = 0 ] || { echo "$shot.png differs from its golden in $differing pixels"; exit 1; }
done
echo ok
