# Sourced by run.sh, test.sh and .ci/run: installs the Debian packages the
# build needs when they are missing (only when running as root).
ORDFEED_PACKAGES="build-essential cmake ninja-build pkg-config ccache libsqlite3-dev sqlite3 libpq-dev libssl-dev libcrypt-dev postgresql libncurses-dev libgtest-dev libgmock-dev libbenchmark-dev tmux python3"

ordfeed_install_deps() {
  local missing=""
  for p in $ORDFEED_PACKAGES; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
  done
  [ -z "$missing" ] && return 0
  if [ "$(id -u)" = 0 ]; then
    echo "installing:$missing"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq >/dev/null && apt-get install -y -qq $missing >/dev/null
  else
    echo "missing Debian packages:$missing (run as root, or install them)" >&2
  fi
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
