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
work="$session_dir/work"
mkdir "$work"
cd "$work"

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
  ((index == 0)) && screenshot "$artifacts/window.png"

  wmctrl -i -c "$id"
  status=0
  wait "$pid" || status=$?
  ((status == 0)) || fail "$label: exit code $status after close"
  [[ ! -s "$work/out" ]] || fail "$label: wrote to stdout: $(cat "$work/out")"
  [[ ! -s "$work/err" ]] || fail "$label: wrote to stderr: $(cat "$work/err")"
  echo "ok: $label"
done
