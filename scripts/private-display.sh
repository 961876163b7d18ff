# Sourced by the scripts whose programs need an X display. start_private_display starts a private
# Xvfb unless DISPLAY is set, exports DISPLAY and keeps the server's process id in
# private_display_pid (empty when none was started); the caller ends it.
private_display_pid=""
start_private_display() {
  [[ -z "${DISPLAY:-}" ]] || return 0
  local n
  for n in $(seq 90 140); do
    if [[ ! -e /tmp/.X11-unix/X$n && ! -e /tmp/.X$n-lock ]]; then
      # -noreset keeps the atoms a program creates while programs come and go side by side.
      Xvfb ":$n" -screen 0 1920x1200x24 -nolisten tcp -noreset >/dev/null 2>&1 &
      private_display_pid=$!
      export DISPLAY=":$n"
      for _ in $(seq 50); do [[ -e /tmp/.X11-unix/X$n ]] && break; sleep 0.1; done
      return 0
    fi
  done
}
