#!/usr/bin/env bash
# scripts/install-deps.sh run by a user who is not root on a machine without
# sudo: it installs nothing, fails, and names the missing packages with an
# su -c command that would install them.
set -uo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# A PATH of stubs alone: a user id that is not 0, every package missing,
# and an apt-get that records being called. There is no sudo on it.
stubs=$work/bin
mkdir -p "$stubs"
ln -s "$(command -v grep)" "$stubs/grep"
printf '#!/bin/bash\necho 1000\n' >"$stubs/id"
printf '#!/bin/bash\nexit 1\n' >"$stubs/dpkg-query"
printf '#!/bin/bash\ntouch %q/apt-get-called\n' "$work" >"$stubs/apt-get"
cp "$stubs/apt-get" "$stubs/dpkg"
chmod +x "$stubs"/*

# selection | a package it must name | what the su -c line must hold
cases="build|nlohmann-json3-dev|apt-get install --no-install-recommends cmake
all|wine32:i386|dpkg --add-architecture i386 && apt-get update"
while IFS='|' read -r selection package command; do
  PATH=$stubs ZEL_SKIP_INSTALL=0 /bin/bash "${ZEL_SOURCE_DIR:?}/scripts/install-deps.sh" "$selection" \
    >"$work/out" 2>"$work/err"
  status=$?
  [ "$status" = 1 ] || fail "$selection: exit status $status, not 1"
  grep -q "missing: .*$package" "$work/err" || fail "$selection: $package not named: $(cat "$work/err")"
  grep -qF "su -c '" "$work/err" && grep -qF "$command" "$work/err" ||
    fail "$selection: no su -c line with '$command': $(cat "$work/err")"
  [ ! -e "$work/apt-get-called" ] || fail "$selection: apt-get or dpkg was run"
  rm -f "$work/apt-get-called"
done <<<"$cases"

[ "$failures" = 0 ] || { echo "install_deps_without_sudo: $failures failures" >&2; exit 1; }
