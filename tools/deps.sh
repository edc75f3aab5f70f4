# Sourced by run.sh, test.sh and .ci/run: installs the Debian packages the
# build needs when they are missing (only when running as root).
# Packages the build cannot do without, and those it only goes faster or
# tests more with (ccache; the PostgreSQL server, tmux and the benchmark
# library: their tests and benchmarks are skipped without them).
ORDFEED_PACKAGES="build-essential cmake ninja-build pkg-config libsqlite3-dev sqlite3 libpq-dev libssl-dev libcrypt-dev libncurses-dev libgtest-dev libgmock-dev python3"
ORDFEED_OPTIONAL_PACKAGES="ccache postgresql tmux libbenchmark-dev"

ordfeed_missing_packages() {
  local missing=""
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
  done
  echo "$missing"
}

# apt waits up to two minutes for a package manager lock another install holds.
ordfeed_apt_install() {
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq -o DPkg::Lock::Timeout=120 "$@" >/dev/null
}

ordfeed_install_deps() {
  command -v dpkg-query >/dev/null 2>&1 || return 0
  local missing optional
  missing=$(ordfeed_missing_packages $ORDFEED_PACKAGES)
  optional=$(ordfeed_missing_packages $ORDFEED_OPTIONAL_PACKAGES)
  [ -z "$missing$optional" ] && return 0
  if [ "$(id -u)" != 0 ]; then
    [ -n "$missing" ] && echo "missing Debian packages:$missing (run as root, or install them)" >&2
    [ -n "$optional" ] && echo "optional Debian packages not installed:$optional" >&2
    return 0
  fi
  echo "installing:$missing$optional" >&2
  DEBIAN_FRONTEND=noninteractive apt-get update -qq -o DPkg::Lock::Timeout=120 >/dev/null ||
    echo "apt-get update failed: installing from the package lists at hand" >&2
  if [ -n "$missing" ] && ! ordfeed_apt_install $missing; then
    echo "cannot install the packages the build needs:$missing (network or the package manager's lock)" >&2
    return 1
  fi
  # One at a time, so that one that cannot be had leaves the others installed.
  for p in $optional; do
    ordfeed_apt_install "$p" || echo "optional package $p not installed: going on without it" >&2
  done
  return 0
}

# ordfeed_configure DIR [-D...]: configures DIR unless it is already; the
# options given, and ORDFEED_WERROR=ON|OFF from the environment (CI), are set
# in a build directory configured before too.
ordfeed_configure() {
  local dir=$1; shift
  local gen=""
  [ -n "${ORDFEED_WERROR:-}" ] && set -- "$@" "-DORDFEED_WERROR=$ORDFEED_WERROR"
  if [ -f "$dir/CMakeCache.txt" ]; then
    [ $# -eq 0 ] || cmake -S . -B "$dir" "$@" >/dev/null
    return
  fi
  command -v ninja >/dev/null 2>&1 && gen="-G Ninja"
  cmake -S . -B "$dir" $gen -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
}
