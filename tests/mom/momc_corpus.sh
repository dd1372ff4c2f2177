#!/bin/sh
# Runs momc over the MOM fixture corpus. Rejected texts: `momc --check` prints
# exactly the expected error lines and exits 1. Accepted texts: it prints
# nothing and exits 0, and `momc --dump --types /dev/null` (no module types,
# so the four predeclared functions take static cells 0 to 3) prints the golden listing
# (.dump) and then runs the code: the module tree it prints matches the
# golden tree (.tree). `--listing-only` prints the listing alone.
# Texts in real/ are built on the real engine; their trees must match.
momc=$1
dir=$2
failed=0
for f in "$dir"/reject/*.mom; do
  # momc names the file; the expected lines name it "some_mom_file".
  out=$({ "$momc" --check --types "$dir/types.txt" "$f"; echo "exit=$?"; } | sed "s|^$f:|some_mom_file:|")
  want=$(cat "${f%.mom}.errors"; echo "exit=1")
  if [ "$out" != "$want" ]; then
    echo "FAIL $f"; echo "$out"; echo "--- expected"; echo "$want"; failed=1
  fi
done
for f in "$dir"/accept/*.mom; do
  out=$("$momc" --check --types "$dir/types.txt" "$f"; echo "exit=$?")
  if [ "$out" != "exit=0" ]; then echo "FAIL $f"; echo "$out"; failed=1; fi
  if [ -f "${f%.mom}.dump" ]; then
    if ! "$momc" --dump --types /dev/null "$f" | sed '/^-- engine calls/,$d' | cmp -s - "${f%.mom}.dump"; then
      echo "FAIL listing of $f"; failed=1
    fi
    if ! "$momc" --dump --listing-only --types /dev/null "$f" | cmp -s - "${f%.mom}.dump"; then
      echo "FAIL listing-only of $f"; failed=1
    fi
  fi
  if [ -f "${f%.mom}.tree" ]; then
    if ! "$momc" --dump --types /dev/null "$f" | sed -n '/^-- module tree/,$p' | cmp -s - "${f%.mom}.tree"; then
      echo "FAIL module tree of $f"; failed=1
    fi
  fi
done
if [ -f "$dir/accept/instrument.run" ]; then
  if ! "$momc" --dump --types "$dir/types.txt" "$dir/accept/instrument.mom" | sed -n '/^-- engine calls/,$p' |
       cmp -s - "$dir/accept/instrument.run"; then
    echo "FAIL run of instrument.mom"; failed=1
  fi
fi
# Real runs (--real): the module tree and links the instrument synth builds.
for f in "$dir"/real/*.mom; do
  if ! "$momc" --dump --real "$f" | sed -n '/^-- module tree/,$p' | cmp -s - "${f%.mom}.real"; then
    echo "FAIL real run of $f"; failed=1
  fi
done
# Texts the real build refuses: --check --real and --dump --real print the
# build's errors with the line and exit 1 (--check builds as --dump does).
for f in "$dir"/real/reject/*.mom; do
  want=$(cat "${f%.mom}.errors"; echo "exit=1")
  out=$({ "$momc" --check --real "$f"; echo "exit=$?"; } | sed "s|^$f:|some_mom_file:|")
  if [ "$out" != "$want" ]; then
    echo "FAIL --check --real $f"; echo "$out"; echo "--- expected"; echo "$want"; failed=1
  fi
  out=$({ "$momc" --dump --real "$f"; echo "exit=$?"; } | sed -n '/^-- build failed/,$p' | sed "s|^$f:|some_mom_file:|")
  if [ "$out" != "$want" ]; then
    echo "FAIL --dump --real $f"; echo "$out"; echo "--- expected"; echo "$want"; failed=1
  fi
done
[ $failed -eq 0 ] && echo "momc corpus: all passed"
exit $failed
