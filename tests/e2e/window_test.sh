#!/usr/bin/env bash
# The program in a real X server under a real window manager: whatever its
# arguments, it shows the same window, says nothing (in a locale without a
# compose table too), and a close request through the window manager ends it
# with exit code 0. Maximize and full screen hold; a restore gives back the
# size from before.
set -euo pipefail
app=$1
artifacts=$2
source "$(dirname "${BASH_SOURCE[0]}")/x_session.sh"

mkdir -p "$artifacts"
start_x_session

argument_sets=(
  ""
  "EBOOT.PBP"
  "-platform nonsense"
  "--help"
  "-style x"
  "a.pbp -reverse --version -qwindowgeometry 10x10"
)
for index in "${!argument_sets[@]}"; do
  read -ra arguments <<<"${argument_sets[$index]}"
  label="arguments '${argument_sets[$index]}'"
  "$app" "${arguments[@]}" >"$work/out" 2>"$work/err" &
  pid=$!

  id=$(find_window JFrame) || fail "$label: no window titled JFrame"
  wait_for 10 has_outer_size "$id" 300x83 ||
    fail "$label: outer size is $(outer_size "$id"), not 300x83"
  [[ $(xdotool search --onlyvisible --name . | wc -l) -ge 1 ]]
  if ((index == 0)); then
    screenshot "$artifacts/window.png"
    # The window stays resizable: a taller window keeps its new height.
    xdotool windowsize "$id" 300 200
    client_height() { [[ $(xwininfo -id "$id" | awk '/^  Height:/ {print $2}') == 200 ]]; }
    wait_for 5 client_height || fail "$label: the window did not keep a new height"
    sleep 0.3
    client_height || fail "$label: the window went back from a new height"
  fi

  close_expecting_zero "$label" "$id" "$pid"
  [[ ! -s "$work/out" ]] || fail "$label: wrote to stdout: $(cat "$work/out")"
  [[ ! -s "$work/err" ]] || fail "$label: wrote to stderr: $(cat "$work/err")"
  echo "ok: $label"
done

# A locale without a compose table: start-up and the first key say nothing,
# and the toolkit's other warnings still reach stderr.
locale -a | grep -qx fr_FR.iso88591 ||
  fail "fr_FR.ISO-8859-1 is not installed (scripts/install-test-locales generates it)"
for style in "" nonsense; do
  label="LC_ALL=fr_FR.ISO-8859-1${style:+ QT_STYLE_OVERRIDE=$style}"
  env LC_ALL=fr_FR.ISO-8859-1 ${style:+QT_STYLE_OVERRIDE=$style} "$app" >"$work/out" 2>"$work/err" &
  pid=$!
  id=$(find_window JFrame) || fail "$label: no window titled JFrame"
  xdotool windowactivate --sync "$id" 2>/dev/null || true
  xdotool mousemove --window "$id" 150 10 click 1
  xdotool type --window "$id" --delay 30 "x"
  sleep 0.3
  close_expecting_zero "$label" "$id" "$pid"
  [[ ! -s "$work/out" ]] || fail "$label: wrote to stdout: $(cat "$work/out")"
  if [[ -z $style ]]; then
    [[ ! -s "$work/err" ]] || fail "$label: wrote to stderr: $(cat "$work/err")"
  else
    grep -q "invalid style override 'nonsense'" "$work/err" && ! grep -q compose "$work/err" ||
      fail "$label: stderr is not the style warning alone: $(cat "$work/err")"
  fi
  echo "ok: $label"
done

# The window manager's states: a maximize asked for as soon as the window
# appears, then full screen, each held; each restore gives back the outer size
# of 300x83, and a size of the user's own outlives a maximize too.
"$app" >"$work/out" 2>"$work/err" &
pid=$!
id=$(find_window JFrame) || fail "states: no window titled JFrame"
states_of() { xprop -id "$id" _NET_WM_STATE; }
for state in maximized_vert,maximized_horz fullscreen; do
  IFS=, read -ra atoms <<<"$state"
  wmctrl -i -r "$id" -b "add,$state"
  wait_for 5 has_states "$id" "$screen_size" "${atoms[@]}" ||
    fail "$state not taken: $(states_of), outer size $(outer_size "$id")"
  holds 1 has_states "$id" "$screen_size" "${atoms[@]}" ||
    fail "$state undone: $(states_of), outer size $(outer_size "$id")"
  wmctrl -i -r "$id" -b "remove,$state"
  wait_for 5 has_states "$id" 300x83 && holds 1 has_states "$id" 300x83 ||
    fail "restored from $state: $(states_of), outer size $(outer_size "$id")"
  echo "ok: $state held, then restored to 300x83"
done
xdotool windowsize "$id" 300 200
wait_for 5 bash -c "xwininfo -id $id | grep -qx '  Height: 200'" || fail "states: no new height"
own_size=$(outer_size "$id")
wmctrl -i -r "$id" -b add,maximized_vert,maximized_horz
wait_for 5 has_states "$id" "$screen_size" maximized_vert maximized_horz || fail "second maximize not taken"
wmctrl -i -r "$id" -b remove,maximized_vert,maximized_horz
wait_for 5 has_states "$id" "$own_size" && holds 1 has_states "$id" "$own_size" ||
  fail "restored to $(outer_size "$id"), not the user's $own_size"
echo "ok: a size of the user's own comes back after a maximize"
close_expecting_zero states "$id" "$pid"
[[ ! -s "$work/out" && ! -s "$work/err" ]] || fail "states: wrote $(cat "$work/out" "$work/err")"
