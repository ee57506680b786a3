#!/usr/bin/env bash
# A private MariaDB server in a folder of its own, on loopback only.
#   test-db.sh start DIR [PORT]  - initialise DIR, start the server, write DIR/env (shell exports)
#   test-db.sh stop DIR          - stop the server started in DIR
# TALVENOR_TEST_DB_BUFFER_POOL sets InnoDB's buffer pool (default 128M, enough for the tests; a
# benchmark's base may want one sized to its data, as a station's server would have).
# The server runs as the calling user with a random password for its test account, made at the
# first start of a folder and kept by later starts of the same folder.
set -euo pipefail

cmd=${1:-}; dir=${2:-}
[[ -n $cmd && -n $dir ]] || { echo "usage: $0 start|stop DIR [PORT]" >&2; exit 2; }

find_bin() {
  local name
  for name in "$@"; do
    command -v "$name" 2>/dev/null && return 0
    [[ -x /usr/sbin/$name ]] && { echo /usr/sbin/$name; return 0; }
  done
  return 1
}

free_port() {
  # Below the range the kernel hands out to outgoing connections, whose local ports a listener
  # cannot take and which come and go between this look and the server's bind.
  local port low=50000
  read -r low _ </proc/sys/net/ipv4/ip_local_port_range 2>/dev/null || true
  (( low > 21000 )) || low=50000
  for _ in $(seq 1 200); do
    port=$(( 20000 + RANDOM % (low - 20000) ))
    if ! (exec 3<>/dev/tcp/127.0.0.1/$port) 2>/dev/null; then echo $port; return 0; fi
  done
  return 1
}

case $cmd in
start)
  mkdir -p "$dir"
  dir=$(cd "$dir" && pwd)
  mariadbd=$(find_bin mariadbd mysqld) || { echo "mariadbd not found (run tools/setup.sh)" >&2; exit 1; }
  installdb=$(find_bin mariadb-install-db mysql_install_db) || { echo "mariadb-install-db not found" >&2; exit 1; }
  client=$(find_bin mariadb mysql)
  port=${3:-$(free_port)}
  user=$(id -un)
  # The socket-authenticated administrator is the calling user (root is one only for root).
  # --force: the server resolves no names (it listens on 127.0.0.1 with --skip-name-resolve), so a
  # machine whose host name does not resolve, such as a fresh minimal root without /etc/hosts,
  # may still make its tables.
  if [[ ! -d $dir/data/mysql ]]; then
    "$installdb" --no-defaults --force --datadir="$dir/data" --user="$user" \
      --auth-root-authentication-method=socket --skip-test-db >"$dir/install.log" 2>&1 ||
      { cat "$dir/install.log" >&2; exit 1; }
  fi
  # Temporary tables live in the server's own folder: a clean-up of /tmp by anything else cannot
  # pull them from under a running statement, and they go with the folder.
  mkdir -p "$dir/tmp"
  # A port taken between the look and the bind (by anything else on the machine) is tried
  # again with another, unless the caller chose it.
  for _ in 1 2 3 4 5; do
    logged=$(stat -c %s "$dir/error.log" 2>/dev/null || echo 0)
    "$mariadbd" --no-defaults --datadir="$dir/data" --tmpdir="$dir/tmp" --socket="$dir/mysqld.sock" \
      --port="$port" --bind-address=127.0.0.1 --pid-file="$dir/mysqld.pid" --user="$user" \
      --skip-name-resolve --log-error="$dir/error.log" --innodb-buffer-pool-size="${TALVENOR_TEST_DB_BUFFER_POOL:-128M}" \
      --innodb-flush-log-at-trx-commit=2 --character-set-server=utf8mb4 \
      --collation-server=utf8mb4_unicode_ci >/dev/null 2>&1 &
    server=$!
    for _ in $(seq 1 300); do
      [[ -S $dir/mysqld.sock ]] && "$client" --no-defaults --socket="$dir/mysqld.sock" -u"$user" \
        -e "SELECT 1" >/dev/null 2>&1 && break
      kill -0 "$server" 2>/dev/null || break
      sleep 0.1
    done
    kill -0 "$server" 2>/dev/null && break
    [[ -z ${3:-} ]] && tail -c +$((logged + 1)) "$dir/error.log" | grep -q "another server running on port" || break
    port=$(free_port)
  done
  "$client" --no-defaults --socket="$dir/mysqld.sock" -u"$user" -e "SELECT 1" >/dev/null ||
    { echo "the test server did not start:" >&2; tail -20 "$dir/error.log" >&2; exit 1; }
  # A server folder that is used again (tools/run.sh) keeps its password: the program has saved it.
  password=
  [[ -f $dir/env ]] && password=$(sed -n 's/^export TALVENOR_TEST_DB_PASSWORD=//p' "$dir/env")
  [[ -n $password ]] || password=$(head -c 18 /dev/urandom | base64 | tr -dc 'A-Za-z0-9')
  "$client" --no-defaults --socket="$dir/mysqld.sock" -u"$user" <<SQL
CREATE USER IF NOT EXISTS 'talvenor'@'127.0.0.1' IDENTIFIED BY '$password';
CREATE USER IF NOT EXISTS 'talvenor'@'localhost' IDENTIFIED BY '$password';
ALTER USER 'talvenor'@'127.0.0.1' IDENTIFIED BY '$password';
ALTER USER 'talvenor'@'localhost' IDENTIFIED BY '$password';
GRANT ALL PRIVILEGES ON *.* TO 'talvenor'@'127.0.0.1' WITH GRANT OPTION;
GRANT ALL PRIVILEGES ON *.* TO 'talvenor'@'localhost' WITH GRANT OPTION;
SQL
  umask 077
  cat >"$dir/env" <<ENV
export TALVENOR_TEST_DB_HOST=127.0.0.1
export TALVENOR_TEST_DB_PORT=$port
export TALVENOR_TEST_DB_SOCKET=$dir/mysqld.sock
export TALVENOR_TEST_DB_USER=talvenor
export TALVENOR_TEST_DB_PASSWORD=$password
ENV
  echo "test-db: MariaDB on 127.0.0.1:$port (folder $dir)"
  ;;
stop)
  "$(dirname "$0")/stop-pid.sh" "$dir/mysqld.pid" 30
  ;;
*) echo "usage: $0 start|stop DIR [PORT]" >&2; exit 2 ;;
esac
