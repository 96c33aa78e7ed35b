#!/usr/bin/env bash
# Runs a test program against a local HTTPS server that the system trusts for this run only.
# Where a network namespace can be made, it has one of its own, with a name server that never
# answers (fixtures.py: stalling listeners).
#
#   run-https-tests.sh [--wine] --installer FILE PROGRAM [ARGS...]
#
# In a private mount namespace (unshare -m as root; else in a user namespace of its own): makes a test certificate authority and a
# server certificate for 127.0.0.1 with openssl, bind-mounts a copy of the system bundle
# /etc/ssl/certs/ca-certificates.crt with that authority appended over the bundle (libcurl and
# Wine's crypt32 both read it), starts tests/update/https/fixtures.py as the server, signs the
# feeds, and runs PROGRAM with TAVORLINE_TEST_SERVER and TAVORLINE_TEST_FIXTURES set. The
# machine's own trust store never changes, even when the run is killed. FILE is the program
# the feeds offer as the installer. Three more servers hold certificates that must be refused
# (see "Certificates the service must refuse" below). With --wine, PROGRAM runs under wine and
# the fixture folder is handed over as a Windows path.
set -euo pipefail
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

if [ "${TAVORLINE_IN_TEST_NAMESPACE:-}" != 1 ]; then
  export TAVORLINE_IN_TEST_NAMESPACE=1
  # A network namespace of its own too, where it can be had: there a name server on 127.0.0.1
  # that never answers makes name lookups hang (see below).
  user=()
  [ "$(id -u)" -eq 0 ] || user=(--user --map-root-user)  # without root: a user namespace of our own
  net=()
  if command -v ip >/dev/null && unshare "${user[@]}" --net true 2>/dev/null; then net=(--net); fi
  export TAVORLINE_TEST_NETNS=${#net[@]}
  exec unshare "${user[@]}" --mount "${net[@]}" --propagation private bash "${BASH_SOURCE[0]}" "$@"
fi
if [ "${TAVORLINE_TEST_NETNS:-0}" = 1 ]; then
  ip link set lo up
fi

wine=0
installer=""
while [ $# -gt 0 ]; do
  case "$1" in
    --wine) wine=1; shift ;;
    --installer) installer="$2"; shift 2 ;;
    *) break ;;
  esac
done
[ -n "$installer" ] && [ -f "$installer" ] || { echo "run-https-tests: --installer FILE is required" >&2; exit 1; }
[ $# -gt 0 ] || { echo "run-https-tests: no program given" >&2; exit 1; }
installer="$(realpath "$installer")"
program="$1"; shift
[ -f "$program" ] && program="$(realpath "$program")"

work="$(mktemp -d "${TMPDIR:-/tmp}/tavorline-https.XXXXXX")"
server=""
refusing_servers=()
cleanup() {
  for pid in "${refusing_servers[@]}"; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  if [ -n "$server" ]; then
    kill "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
  fi
  rm -rf "$work"
  return 0
}
trap cleanup EXIT

cd "$work"
mkdir fixtures
openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 \
  -subj "/CN=Tavorline Test Authority" \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
openssl req -newkey rsa:2048 -nodes -keyout server.key -out server.csr -subj "/CN=127.0.0.1" 2>/dev/null
# Both names: Wine's WinINet refuses a certificate that has only the IP entry.
printf 'subjectAltName=IP:127.0.0.1,DNS:127.0.0.1\nbasicConstraints=CA:FALSE\nkeyUsage=digitalSignature,keyEncipherment\nextendedKeyUsage=serverAuth\n' > server.ext
openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out server.pem -days 2 \
  -extfile server.ext 2>/dev/null

# Certificates the service must refuse, each for a server of its own: "untrusted" from an
# authority that isn't in the bundle, "other-name" from the trusted one but for another DNS name
# only, "expired" from the trusted one, valid until a day before it was made.
openssl req -x509 -newkey rsa:2048 -nodes -keyout stranger.key -out stranger.pem -days 2 \
  -subj "/CN=Tavorline Untrusted Authority" \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
openssl x509 -req -in server.csr -CA stranger.pem -CAkey stranger.key -CAcreateserial -out untrusted.pem -days 2 \
  -extfile server.ext 2>/dev/null
openssl req -new -key server.key -out other-name.csr -subj "/CN=update.tavorline.invalid" 2>/dev/null
sed 's/^subjectAltName=.*/subjectAltName=DNS:update.tavorline.invalid/' server.ext > other-name.ext
openssl x509 -req -in other-name.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out other-name.pem -days 2 \
  -extfile other-name.ext 2>/dev/null
openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out expired.pem -days -1 \
  -extfile server.ext 2>/dev/null

bundle=/etc/ssl/certs/ca-certificates.crt
if [ -f "$bundle" ]; then cat "$bundle" ca.pem > bundle.crt; else cp ca.pem bundle.crt; mkdir -p /etc/ssl/certs; touch "$bundle"; fi
mount --bind bundle.crt "$bundle"
# Names that /etc/hosts doesn't know go to the server's name server, which never answers.
if [ "${TAVORLINE_TEST_NETNS:-0}" = 1 ] && [ -f /etc/resolv.conf ]; then
  printf 'nameserver 127.0.0.1\noptions timeout:5 attempts:2\n' > resolv.conf
  mount --bind resolv.conf /etc/resolv.conf
fi

python3 "$HERE/fixtures.py" serve --dir "$work/fixtures" --cert server.pem --key server.key --port-file port --stalling &
server=$!
for _ in $(seq 1 100); do [ -s port ] && break; sleep 0.1; done
[ -s port ] || { echo "run-https-tests: the test server didn't start" >&2; exit 1; }
base="https://127.0.0.1:$(cat port)"

# The refused servers serve the same routes, but log to requests-KIND.log: the tests check
# that none of them is ever asked anything. Their addresses: TAVORLINE_TEST_SERVER_KIND.
refusing=()
for kind in untrusted other-name expired; do
  python3 "$HERE/fixtures.py" serve --dir "$work/fixtures" --cert "$kind.pem" --key server.key \
    --port-file "port-$kind" --log "requests-$kind.log" &
  refusing_servers+=($!)
done
for kind in untrusted other-name expired; do
  for _ in $(seq 1 100); do [ -s "port-$kind" ] && break; sleep 0.1; done
  [ -s "port-$kind" ] || { echo "run-https-tests: the $kind test server didn't start" >&2; exit 1; }
  refusing+=(--refusing "$kind=https://127.0.0.1:$(cat "port-$kind")")
  variable="TAVORLINE_TEST_SERVER_$(echo "$kind" | tr a-z- A-Z_)"
  export "$variable=https://127.0.0.1:$(cat "port-$kind")"
done
python3 "$HERE/fixtures.py" make --dir "$work/fixtures" --base "$base" --installer "$installer" "${refusing[@]}"

export TAVORLINE_TEST_SERVER="$base"
export NO_PROXY=127.0.0.1 no_proxy=127.0.0.1
unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY ALL_PROXY all_proxy
status=0
if [ $wine -eq 1 ]; then
  TAVORLINE_TEST_FIXTURES="$(winepath -w "$work/fixtures")" wine "$program" "$@" || status=$?
else
  TAVORLINE_TEST_FIXTURES="$work/fixtures" "$program" "$@" || status=$?
fi
exit $status
