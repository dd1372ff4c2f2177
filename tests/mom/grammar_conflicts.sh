#!/bin/sh
# The MOM grammar's conflicts, as bison's counterexamples report them, are
# exactly the ones its shift-wins rules rely on: "||" and "&&" after a
# condition and after "!" condition (three on each token), the else after
# "if condition statement", and a user-type name after a block's local
# declarations (an instance line, not a call). Any other conflict, or a
# reduce/reduce one, fails.
bison=$1
grammar=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$bison" -Wcounterexamples -o "$work/g.cpp" "$grammar" 2>"$work/report"
got=$(sed -n 's/.*\(shift\/reduce\|reduce\/reduce\) conflict\(s\)\{0,1\} on token\(s\)\{0,1\} \([^ ]*\).*/\1 \4/p' "$work/report" | sort)
want=$(printf '%s\n' "shift/reduce '&'" "shift/reduce '&'" "shift/reduce '&'" \
  "shift/reduce '|'" "shift/reduce '|'" "shift/reduce '|'" \
  "shift/reduce ELSE" "shift/reduce FUNCTION_NAME" | sort)
if [ "$got" != "$want" ]; then
  echo "FAIL: the grammar's conflicts differ"; echo "$got"; echo "--- expected"; echo "$want"
  cat "$work/report"
  exit 1
fi
# The else conflict is the dangling else, and the "!" ones take a whole chain.
grep -q "Example: IF condition mark IF condition mark statement • ELSE statement" "$work/report" || {
  echo "FAIL: the ELSE conflict is not the dangling else"; cat "$work/report"; exit 1; }
grep -q "Example: '!' condition • '|' '|' condition" "$work/report" || {
  echo "FAIL: no conflict of '!' before '||'"; cat "$work/report"; exit 1; }
echo "grammar conflicts: as expected"
