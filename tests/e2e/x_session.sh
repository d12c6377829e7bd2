# Shared by the end-to-end tests: a real X server with a real window manager,
# and helpers to find and measure the program's window. Source it.

fail() { echo "FAIL: $*" >&2; exit 1; }

screen_size=1024x768

# Polls a command for up to $1 seconds.
wait_for() {
  local seconds=$1; shift
  local deadline=$((SECONDS + seconds))
  until "$@" >/dev/null 2>&1; do
    ((SECONDS < deadline)) || return 1
    sleep 0.1
  done
}

# Starts the X server and the window manager, and makes a fresh working
# directory, $work, the current one.
start_x_session() {
  session_dir=$(mktemp -d)
  export XDG_RUNTIME_DIR="$session_dir/runtime"
  mkdir -m 700 "$XDG_RUNTIME_DIR"
  unset QT_QPA_PLATFORM
  Xvfb -displayfd 3 -screen 0 "${screen_size}x24" -nolisten tcp 3>"$session_dir/display" \
    >"$session_dir/xvfb.log" 2>&1 &
  xvfb_pid=$!
  wait_for 20 test -s "$session_dir/display" || fail "Xvfb did not start"
  export DISPLAY=":$(cat "$session_dir/display")"
  openbox >"$session_dir/openbox.log" 2>&1 &
  openbox_pid=$!
  wait_for 20 wmctrl -m || fail "openbox did not start"
  trap stop_x_session EXIT
  # A fresh working directory for the program, where its tools would lie.
  work="$session_dir/work"
  mkdir "$work"
  cd "$work"
}

stop_x_session() {
  kill "$openbox_pid" "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$session_dir"
}

# Prints the id of the visible window titled exactly $1, once it is mapped.
find_window() {
  local id
  wait_for 20 xdotool search --onlyvisible --name "^$1\$" || return 1
  id=$(xdotool search --onlyvisible --name "^$1\$" | head -n1)
  echo "$id"
}

# Prints the window's outer size, decorations included, as WIDTHxHEIGHT.
outer_size() {
  local id=$1 width height extents left right top bottom
  width=$(xwininfo -id "$id" | awk '/^  Width:/ {print $2}')
  height=$(xwininfo -id "$id" | awk '/^  Height:/ {print $2}')
  extents=$(xprop -id "$id" _NET_FRAME_EXTENTS | sed -n 's/.*= //p' | tr -d ' ')
  IFS=, read -r left right top bottom <<<"${extents:-0,0,0,0}"
  echo "$((width + left + right))x$((height + top + bottom))"
}

has_outer_size() { [[ $(outer_size "$1") == "$2" ]]; }

# Whether the window has the outer size $2 and exactly the window-manager
# states that follow, named as wmctrl names them (maximized_vert, fullscreen).
has_states() {
  local id=$1 size=$2; shift 2
  local states
  states=$(xprop -id "$id" _NET_WM_STATE | sed -n 's/.*= //p' | tr -d ' ' | tr ',' '\n' |
    sed 's/^_NET_WM_STATE_//; /^$/d' | tr 'A-Z' 'a-z' | sort | paste -sd,)
  [[ $states == $(printf '%s\n' "$@" | sed '/^$/d' | sort | paste -sd,) ]] &&
    has_outer_size "$id" "$size"
}

# Runs a check every tenth of a second for $1 whole seconds; fails at its
# first miss.
holds() {
  local rounds=$(($1 * 10)); shift
  for ((; rounds > 0; rounds--)); do
    "$@" >/dev/null 2>&1 || return 1
    sleep 0.1
  done
}

# Whether the process has ended: gone, or a zombie waiting for us.
has_ended() { [[ ! -e /proc/$1 || $(cut -d' ' -f3 "/proc/$1/stat" 2>/dev/null) == Z ]]; }

# Asks the window manager to close window $2 of our child process $3, which
# must then end with exit code 0 within 10 seconds; $1 names the case.
close_expecting_zero() {
  local label=$1 id=$2 pid=$3 status=0
  wmctrl -i -c "$id"
  wait_for 10 has_ended "$pid" || { kill -9 "$pid"; fail "$label: still running 10 s after a close request"; }
  wait "$pid" || status=$?
  ((status == 0)) || fail "$label: exit code $status after close"
}

screenshot() { import -window root "$1"; }
