#!/usr/bin/env bash
# scripts/install-deps as a user who is not root, with dpkg-query, id and
# apt-get stood in for: one dpkg-query asks about the whole set; a missing test
# package stops --test (the tests' set) and not --run (the program's); a
# missing build package stops both; nothing is installed.
# Usage: install_deps_sets.sh SOURCE_DIR
set -euo pipefail
top=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
cat >"$work/bin/dpkg-query" <<'SHIM'
#!/usr/bin/env bash
echo call >>"$ZP_SHIM_DIR/dpkg-query.calls"
for a in "$@"; do
  case "$a" in -*) continue ;; esac
  [ "$a" = "$ZP_SHIM_HIDDEN" ] || echo "installed $a"
done
SHIM
cat >"$work/bin/id" <<'SHIM'
#!/usr/bin/env bash
echo 1000
SHIM
cat >"$work/bin/apt-get" <<'SHIM'
#!/usr/bin/env bash
echo "$*" >>"$ZP_SHIM_DIR/apt-get.calls"
exit 1
SHIM
chmod +x "$work/bin/"*
export ZP_SHIM_DIR=$work

status=0
# set | hidden package | exit status | named in the message
cases=(
  "--run|libgtest-dev|0|"
  "--run|libbenchmark-dev|0|"
  "--test|libgtest-dev|1|libgtest-dev"
  "--test|xvfb|1|xvfb"
  "--test|locales-all|1|locales-all"
  "--run|qt6-base-dev|1|qt6-base-dev"
  "--test|qt6-base-dev|1|qt6-base-dev"
  "--test|nothing-hidden|0|"
)
for c in "${cases[@]}"; do
  IFS='|' read -r set hidden want named <<<"$c"
  rm -f "$work"/*.calls
  rc=0
  err=$(PATH="$work/bin:$PATH" ZP_SHIM_HIDDEN=$hidden "$top/scripts/install-deps" "$set" 2>&1 >/dev/null) || rc=$?
  calls=$(cat "$work/dpkg-query.calls" 2>/dev/null | wc -l)
  what="install-deps $set without $hidden"
  [ "$rc" = "$want" ] || { echo "FAIL: $what: exit $rc, expected $want ($err)" >&2; status=1; }
  [ "$calls" = 1 ] || { echo "FAIL: $what: $calls dpkg-query calls, expected 1" >&2; status=1; }
  [ ! -e "$work/apt-get.calls" ] || { echo "FAIL: $what: apt-get was run" >&2; status=1; }
  if [ -n "$named" ]; then
    case "$err" in
      *"Missing packages; run as root"*"$named"*) ;;
      *) echo "FAIL: $what: the message does not name $named: $err" >&2; status=1 ;;
    esac
  elif [ -n "$err" ]; then
    echo "FAIL: $what: said $err" >&2
    status=1
  fi
done
exit "$status"
