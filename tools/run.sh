#!/usr/bin/env bash
# Installs what is missing, builds the program (Release), makes sure a MariaDB server answers
# (a private one under ~/.local/share/talvenor/mariadb on port 3306 when none does) and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh
tools/build.sh Release -DTALVENOR_TESTS=OFF

dir=${XDG_DATA_HOME:-$HOME/.local/share}/talvenor/mariadb
if ! (exec 3<>/dev/tcp/127.0.0.1/3306) 2>/dev/null; then
  tools/test-db.sh start "$dir" 3306
  echo "run: a private MariaDB server for Talvenor runs on 127.0.0.1:3306 (login in $dir/env)"
fi
# The private server's login stands in for what DBSettings.ini does not hold yet.
if [[ -f $dir/env ]]; then
  # shellcheck source=/dev/null
  source "$dir/env"
  export TALVENOR_DB_HOST=$TALVENOR_TEST_DB_HOST TALVENOR_DB_PORT=$TALVENOR_TEST_DB_PORT
  export TALVENOR_DB_USER=$TALVENOR_TEST_DB_USER TALVENOR_DB_PASSWORD=$TALVENOR_TEST_DB_PASSWORD
fi

exe=build/Release/ui/talvenor
if [[ -x $exe ]]; then
  exec "$exe" "$@"
fi
echo "run: $exe was not built" >&2
exit 1
