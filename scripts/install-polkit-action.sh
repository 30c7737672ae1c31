#!/usr/bin/env bash
# Installs the polkit action that lets an ordinary user's Marvesk window lock and unlock USB
# storage once the administrator consents (pkexec runs `marvesk --lock` or `--unlock` as root).
#   scripts/install-polkit-action.sh PROGRAM [FOLDER]
# PROGRAM is the absolute path of the installed marvesk program, which must be root's own file
# in root's own folders (polkit lets it run as root). FOLDER is where polkit reads its actions,
# /usr/share/polkit-1/actions unless named.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
program=${1:?usage: install-polkit-action.sh PROGRAM [FOLDER]}
folder=${2:-/usr/share/polkit-1/actions}

case "$program" in
  /*) ;;
  *) echo "install-polkit-action.sh: the program's path must be absolute: $program" >&2; exit 2 ;;
esac
# The path goes into XML as it is: refuse what would need escaping or could not be a plain name.
if [[ "$program" =~ [\&\<\>\"\'[:cntrl:]] ]]; then
  echo "install-polkit-action.sh: the program's path holds a character polkit's file cannot carry" >&2
  exit 2
fi
[ -f "$program" ] && [ -x "$program" ] || { echo "install-polkit-action.sh: no program at $program" >&2; exit 2; }
# Whoever could replace the program, or a folder on its way, could run their own code as root
# once the administrator consents (or without asking, where a rule allows a group): the file and
# every folder above it must be root's and writable by no one else (a sticky folder such as /tmp
# is fine, since no one else may rename root's entries in it).
path=$program
while :; do
  [ -L "$path" ] && { echo "install-polkit-action.sh: $path is a symbolic link; name the program itself" >&2; exit 2; }
  read -r owner mode < <(stat -c '%u %a' -- "$path")
  if [ "$owner" != 0 ] || { (( 8#$mode & 8#022 )) && ! { [ -d "$path" ] && (( 8#$mode & 8#1000 )); }; }; then
    echo "install-polkit-action.sh: $path must belong to root and be writable by root alone" >&2
    exit 2
  fi
  [ "$path" = / ] && break
  path=$(dirname -- "$path")
done

mkdir -p "$folder"
target="$folder/org.marvesk.lock.policy"
temporary=$(mktemp "$folder/.org.marvesk.lock.policy.XXXXXX")
trap 'rm -f "$temporary"' EXIT
while IFS= read -r line; do
  printf '%s\n' "${line//@MARVESK_PROGRAM@/$program}"
done < "$here/src/resources/org.marvesk.lock.policy.in" > "$temporary"
chmod 644 "$temporary"
mv -f "$temporary" "$target"
trap - EXIT
echo "Installed $target for $program"
