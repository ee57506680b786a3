#!/bin/sh
# Fails when a test saves a picture, or makes a folder, at a fixed absolute path: screenshots go
# under the build folder (screenshotPath in testsupport.h), the one place a fresh clone may write.
#   check-screenshot-folders.sh <tests folder>
found=$(grep -rnE --include='*.cpp' --include='*.h' '(\.save|mkpath)\((QStringLiteral\()?"/' "$1")
if [ -n "$found" ]; then
  echo "$found"
  echo "a test writes to a fixed folder outside the build folder: use screenshotPath()" >&2
  exit 1
fi
