# Sourced by the scripts that run Windows programs: a 32-bit Wine prefix under build/, one persistent
# wineserver and a virtual X display, and a function that stops both again.
vq_root=${vq_root:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}
export WINEPREFIX=$vq_root/build/wineprefix
export WINEARCH=win32
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES="mscoree,mshtml="

wine_env_start() {
  mkdir -p "$vq_root/build"
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "Making the Wine prefix"
    wineboot -i >/dev/null 2>&1
    wineserver -w
  fi
  if [ -z "${DISPLAY:-}" ]; then
    local n
    for n in $(seq 90 130); do
      [ -e "/tmp/.X$n-lock" ] && continue
      Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
      vq_xvfb_pid=$!
      export DISPLAY=":$n"
      break
    done
    sleep 0.5
  fi
  wineserver -p
  # Start the prefix's services now, detached from our output, and keep one process alive so that they stay:
  # a service started by the first test would inherit the test runner's pipes and keep it waiting after the
  # test has ended.
  setsid wine ping -n 86400 127.0.0.1 </dev/null >/dev/null 2>&1 &
  vq_keepalive_pid=$!
  sleep 2
}

wine_env_stop() {
  [ -n "${vq_keepalive_pid:-}" ] && kill "$vq_keepalive_pid" 2>/dev/null || true
  wineserver -k 2>/dev/null || true
  [ -n "${vq_xvfb_pid:-}" ] && kill "$vq_xvfb_pid" 2>/dev/null || true
}
