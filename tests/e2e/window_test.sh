#!/usr/bin/env bash
# The program in a real X server under a real window manager: whatever its
# arguments, it shows the same window, says nothing, and a close request
# through the window manager ends it with exit code 0.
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

  wmctrl -i -c "$id"
  status=0
  wait "$pid" || status=$?
  ((status == 0)) || fail "$label: exit code $status after close"
  [[ ! -s "$work/out" ]] || fail "$label: wrote to stdout: $(cat "$work/out")"
  [[ ! -s "$work/err" ]] || fail "$label: wrote to stderr: $(cat "$work/err")"
  echo "ok: $label"
done
