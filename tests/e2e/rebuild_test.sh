#!/usr/bin/env bash
# A user's session in a real X server: type a name into the field, press
# "Fix EBOOT", choose the package by keyboard, and see it rebuilt; cancel a
# second dialog; close the window while a tool still runs; press and close
# with standard streams closed from the start.
# Usage: rebuild_test.sh VARNHOLT SAMPLE_PACKAGE UNPACK MKSFO PACK ARTIFACTS
set -euo pipefail
app=$1 sample_package=$2 unpack=$3 mksfo=$4 pack=$5 artifacts=$6
source "$(dirname "${BASH_SOURCE[0]}")/x_session.sh"

mkdir -p "$artifacts"
start_x_session
cp "$unpack" unpack-pbp.exe
cp "$mksfo" mksfo.exe
cp "$pack" pack-pbp.exe
"$sample_package" make EBOOT.PBP
export VARNHOLT_TOOL_LOG="$session_dir/tools.log"

line_count() { wc -l <"$work/out"; }
has_lines() { (($(line_count) >= $1)); }
# The visible window that is not the main one: the file dialog.
dialog_window() {
  local id
  for id in $(xdotool search --onlyvisible --name .); do
    [[ $id != "$main" && -n $(xdotool getwindowname "$id") ]] && { echo "$id"; return 0; }
  done
  return 1
}
press_fix_eboot() {
  # The button fills the client area below the field.
  local height
  height=$(xwininfo -id "$main" | awk '/^  Height:/ {print $2}')
  xdotool mousemove --window "$main" 150 $((height - 12)) click 1
  wait_for 10 dialog_window || fail "no dialog after pressing Fix EBOOT"
  dialog=$(dialog_window)
  xdotool windowactivate --sync "$dialog" 2>/dev/null || true
  sleep 0.3  # let the dialog list the folder before keys arrive
}

"$app" >"$work/out" 2>"$work/err" &
pid=$!
main=$(find_window JFrame) || fail "no window titled JFrame"
xdotool windowactivate --sync "$main" 2>/dev/null || true

# The name: select the initial text, type over it. The blank goes again at the
# release of its own key, so the field ends as "MyGame".
xdotool mousemove --window "$main" 150 10 click 1
xdotool key --window "$main" ctrl+a
xdotool type --window "$main" --delay 30 "My Game"
sleep 0.2

press_fix_eboot
screenshot "$artifacts/dialog.png"
xdotool type --delay 30 "EBOOT.PBP"
xdotool key Return
wait_for 20 has_lines 6 || fail "rebuild wrote $(line_count) status lines: $(cat "$work/out")"
expected="$work/EBOOT.PBP
PBP Unpacked
Files Deleted
SFO Made
PBP Packed
Files Deleted"
[[ $(cat "$work/out") == "$expected" ]] || fail "status lines: $(cat "$work/out")"
"$sample_package" check EBOOT.PBP MyGame || fail "the package was not rebuilt with the name MyGame"
grep -q $'^mksfo.exe\x1fMyGame\x1fPARAM.SFO$' "$VARNHOLT_TOOL_LOG" ||
  fail "the maker was not given MyGame: $(cat -v "$VARNHOLT_TOOL_LOG")"
for file in PARAM.SFO ICON0.PNG ICON1.PMF UNKNOWN.PNG PIC1.PNG SND0.AT3 UNKNOWN.PSP UNKNOWN.PSAR; do
  [[ ! -e $file ]] || fail "working file $file left behind"
done
echo "ok: typed name and keyboard choice rebuild the package"

# A cancelled dialog writes nothing and runs nothing.
tools_before=$(wc -l <"$VARNHOLT_TOOL_LOG")
press_fix_eboot
xdotool key Escape
wait_for 10 bash -c "! xdotool search --onlyvisible --name . | grep -vx $main | grep -q ." ||
  fail "the dialog did not close on Escape"
sleep 0.5
(($(line_count) == 6)) || fail "a cancelled press wrote: $(cat "$work/out")"
(($(wc -l <"$VARNHOLT_TOOL_LOG") == tools_before)) || fail "a cancelled press ran a tool"
echo "ok: a cancelled press does nothing"

# A close request while the packer runs takes effect after the last step.
mv pack-pbp.exe pack-pbp.real
printf '#!/bin/sh\nsleep 2\nexec ./pack-pbp.real "$@"\n' >pack-pbp.exe
chmod +x pack-pbp.exe
press_fix_eboot
xdotool type --delay 30 "EBOOT.PBP"
xdotool key Return
wait_for 10 has_lines 10 || fail "the maker did not finish: $(cat "$work/out")"
wmctrl -i -c "$main"
status=0
wait "$pid" || status=$?
((status == 0)) || fail "exit code $status after a close during a rebuild"
(($(line_count) == 12)) || fail "the rebuild was cut short by the close: $(cat "$work/out")"
[[ ! -s "$work/err" ]] || fail "wrote to stderr: $(cat "$work/err")"
echo "ok: a close during a rebuild ends the process with 0 after its last step"

# Started with standard streams closed, the program keeps its lines out of its
# display connection: a whole press with output and error closed, and a
# failing press with error closed, whose error line has nowhere to go; a close
# still ends it with 0.
mv pack-pbp.real pack-pbp.exe
press_in_new_window() {
  main=$(find_window JFrame) || fail "$1: no window titled JFrame"
  xdotool windowactivate --sync "$main" 2>/dev/null || true
  press_fix_eboot
  xdotool type --delay 30 "EBOOT.PBP"
  xdotool key Return
}
tools_ran() { (($(wc -l <"$VARNHOLT_TOOL_LOG") >= $1)); }

tools_before=$(wc -l <"$VARNHOLT_TOOL_LOG")
"$app" >&- 2>&- &
pid=$!
press_in_new_window ">&- 2>&-"
wait_for 20 tools_ran $((tools_before + 3)) || fail ">&- 2>&-: the press did not run the three tools"
close_expecting_zero ">&- 2>&-" "$main" "$pid"
"$sample_package" check EBOOT.PBP ApplicationName || fail ">&- 2>&-: the package was not rebuilt"
echo "ok: with output and error closed a press rebuilds and a close ends the process with 0"

mv mksfo.exe mksfo.real
printf '#!/bin/sh\n: >mksfo-ran\nexit 3\n' >mksfo.exe
chmod +x mksfo.exe
"$app" >"$work/out" 2>&- &
pid=$!
press_in_new_window "2>&-"
wait_for 20 test -e mksfo-ran || fail "2>&-: the press did not reach the maker"
close_expecting_zero "2>&-" "$main" "$pid"
[[ $(cat "$work/out") == "$work/EBOOT.PBP"$'\n'"PBP Unpacked"$'\n'"Files Deleted" ]] ||
  fail "2>&-: status lines: $(cat "$work/out")"
echo "ok: with error closed a failing press ends and a close ends the process with 0"
