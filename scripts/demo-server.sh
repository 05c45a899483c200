# Sourced by the demo scripts: starts the exchange server with the demo
# context in a throwaway folder ($work) on a free loopback port.
#   demo_server_start BUILD_DIR   -> sets $work, $port, $ana_pw, $bruno_pw
# The server is stopped and the folder removed when the script exits.

demo_server_start() {
  local build=$1
  server=$build/server/velmar-server
  work=$(mktemp -d)
  server_pid=
  trap demo_server_stop EXIT

  # Demo passwords chosen here, fed on standard input (never on a command line).
  ana_pw=$(head -c 6 /dev/urandom | base64 | tr -d '/+=')
  bruno_pw=$(head -c 6 /dev/urandom | base64 | tr -d '/+=')
  printf '%s\n%s\n' "$ana_pw" "$bruno_pw" |
    "$server" --data "$work/data" demo --passwords-from-stdin >/dev/null

  mkfifo "$work/out"
  "$server" --data "$work/data" serve --listen 127.0.0.1:0 >"$work/out" 2>"$work/server.log" &
  server_pid=$!
  exec 3<"$work/out"
  local line
  read -r line <&3
  port=${line##*:}
}

demo_server_stop() {
  if [ -n "${server_pid:-}" ]; then
    kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  fi
  rm -rf "$work"
}
