# Sourced by test.sh and .ci/run: a throw-away PostgreSQL server for the tests,
# in a temporary directory, on a unix socket only (no TCP), run as an
# unprivileged user. Exports ORDFEED_TEST_PG_DSN while it runs.
ORDFEED_PG_DIR=""
ORDFEED_PG_USER=""

ordfeed_pg_run() {
  if [ -n "$ORDFEED_PG_USER" ]; then runuser -u "$ORDFEED_PG_USER" -- "$@"; else "$@"; fi
}

# The directory of the server's programs: the newest under the
# distribution's directory (ORDFEED_PG_DIST, else /usr/lib/postgresql), else
# the one of initdb on PATH; nothing when neither has them.
ordfeed_pg_bindir() {
  local bin
  bin=$(ls -d "${ORDFEED_PG_DIST:-/usr/lib/postgresql}"/*/bin 2>/dev/null | sort -V | tail -1)
  if [ -z "$bin" ] || [ ! -x "$bin/initdb" ]; then
    bin=$(command -v initdb 2>/dev/null) && bin=$(dirname "$bin")
  fi
  [ -n "$bin" ] && [ -x "$bin/initdb" ] && [ -x "$bin/pg_ctl" ] && echo "$bin"
}

# Starts the server unless ORDFEED_TEST_PG_DSN is set already; returns 1 (and
# says why) when no server can be started here.
ordfeed_pg_start() {
  [ -n "${ORDFEED_TEST_PG_DSN:-}" ] && return 0
  local bin
  bin=$(ordfeed_pg_bindir)
  if [ -z "$bin" ]; then
    echo "PostgreSQL server not installed: the PostgreSQL tests will say SKIPPED" >&2
    return 1
  fi
  ORDFEED_PG_USER=""
  if [ "$(id -u)" = 0 ]; then
    ORDFEED_PG_USER=postgres
    id "$ORDFEED_PG_USER" >/dev/null 2>&1 || ORDFEED_PG_USER=nobody
  fi
  ORDFEED_PG_DIR=$(mktemp -d /tmp/ordfeed-pg-XXXXXX)
  chmod 755 "$ORDFEED_PG_DIR"
  [ -n "$ORDFEED_PG_USER" ] && chown "$ORDFEED_PG_USER" "$ORDFEED_PG_DIR"
  # fsync off: the data is thrown away with the directory; ORDFEED_PG_FSYNC=on
  # keeps it, for timing commits that reach the disk. Many locks a
  # transaction: a company is made in one, every table of the schema at once,
  # while parallel tests make theirs.
  local fsync=off
  [ "${ORDFEED_PG_FSYNC:-off}" = on ] && fsync=on
  if ! ordfeed_pg_run "$bin/initdb" -D "$ORDFEED_PG_DIR/data" -U ordfeed -A trust -E SQL_ASCII --locale=C >"$ORDFEED_PG_DIR/initdb.log" 2>&1 ||
     ! ordfeed_pg_run "$bin/pg_ctl" -D "$ORDFEED_PG_DIR/data" -l "$ORDFEED_PG_DIR/server.log" -w \
         -o "-c listen_addresses='' -k $ORDFEED_PG_DIR -c fsync=$fsync -c max_connections=200 -c max_locks_per_transaction=256 -c max_prepared_transactions=64" start >/dev/null; then
    echo "PostgreSQL test server did not start (see $ORDFEED_PG_DIR)" >&2
    return 1
  fi
  "$bin/createdb" -h "$ORDFEED_PG_DIR" -U ordfeed -E SQL_ASCII -T template0 ordfeed
  export ORDFEED_TEST_PG_DSN="host=$ORDFEED_PG_DIR user=ordfeed dbname=ordfeed"
  export ORDFEED_PG_BIN="$bin"
  trap ordfeed_pg_stop EXIT
  echo "PostgreSQL server started: socket directory $ORDFEED_PG_DIR, user ordfeed, database ordfeed" \
       "(ORDFEED_TEST_PG_DSN); it stops when this shell ends" >&2
}

ordfeed_pg_stop() {
  [ -n "$ORDFEED_PG_DIR" ] || return 0
  ordfeed_pg_run "$ORDFEED_PG_BIN/pg_ctl" -D "$ORDFEED_PG_DIR/data" -m immediate stop >/dev/null 2>&1 || true
  rm -rf "$ORDFEED_PG_DIR"
  ORDFEED_PG_DIR=""
}
