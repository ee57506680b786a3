#!/usr/bin/env bash
# Installs what is missing, builds the program (Release), makes sure a MariaDB server answers
# (a private one under ~/.local/share/talvenor/mariadb on port 3306 when none does) and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh
tools/build.sh Release -DTALVENOR_TESTS=OFF

if ! (exec 3<>/dev/tcp/127.0.0.1/3306) 2>/dev/null; then
  dir=${XDG_DATA_HOME:-$HOME/.local/share}/talvenor/mariadb
  tools/test-db.sh start "$dir" 3306
  echo "run: a private MariaDB server for Talvenor runs on 127.0.0.1:3306 (login in $dir/env)"
fi

exe=build/Release/ui/talvenor
if [[ -x $exe ]]; then
  exec "$exe" "$@"
fi
echo "run: the build succeeded; the program's window is not built yet (only its libraries are)."
