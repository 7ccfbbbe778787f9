#!/usr/bin/env bash
# Signs Windows programs and installers in place with a code-signing
# certificate (Authenticode, SHA-256), with Debian's osslsigncode:
#   scripts/windows-sign.sh FILE...
#   scripts/windows-sign.sh --configured   exit status 0 when a certificate is given
# The certificate and its private key come as one PKCS#12 file (.p12/.pfx),
# named by the environment:
#   QUENDRIX_SIGN_PKCS12         the PKCS#12 file
#   QUENDRIX_SIGN_PASSWORD       its password, or
#   QUENDRIX_SIGN_PASSWORD_FILE  a file that holds it (one line)
#   QUENDRIX_SIGN_TIMESTAMP      optional: the address of an RFC 3161
#                                time-stamp server of the lab's choice, so
#                                that the signatures stay valid after the
#                                certificate expires
# Neither file may lie inside this source tree, where it could be committed.
# scripts/windows.sh runs it on the programs and on both installers (and
# makensis on the uninstaller it builds into the NSIS installer).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

say() { echo "windows-sign.sh: $*" >&2; }

if [ "${1:-}" = "--configured" ]; then
  [ -n "${QUENDRIX_SIGN_PKCS12:-}" ]
  exit
fi
if [ $# -eq 0 ]; then
  echo "usage: $0 FILE... | --configured" >&2
  exit 2
fi
if [ -z "${QUENDRIX_SIGN_PKCS12:-}" ]; then
  say "no certificate: set QUENDRIX_SIGN_PKCS12 (and its password)"
  exit 2
fi

outside_tree() { # NAME FILE: refuses a file in the source tree
  local path
  path=$(realpath -e "$2") || { say "$1 $2 does not exist"; exit 1; }
  case "$path/" in
    "$root"/*)
      say "$1 $2 lies inside the source tree; keep it outside, where it cannot be committed"
      exit 1
      ;;
  esac
}
outside_tree QUENDRIX_SIGN_PKCS12 "$QUENDRIX_SIGN_PKCS12"

# The password reaches osslsigncode through a file or a pipe, never on its
# command line, where other users of the machine could read it.
if [ -n "${QUENDRIX_SIGN_PASSWORD_FILE:-}" ]; then
  outside_tree QUENDRIX_SIGN_PASSWORD_FILE "$QUENDRIX_SIGN_PASSWORD_FILE"
  password_source() { cat "$QUENDRIX_SIGN_PASSWORD_FILE"; }
elif [ -n "${QUENDRIX_SIGN_PASSWORD+set}" ]; then
  password_source() { printf '%s' "$QUENDRIX_SIGN_PASSWORD"; }
else
  say "no password: set QUENDRIX_SIGN_PASSWORD or QUENDRIX_SIGN_PASSWORD_FILE"
  exit 2
fi

timestamp=()
if [ -n "${QUENDRIX_SIGN_TIMESTAMP:-}" ]; then
  timestamp=(-ts "$QUENDRIX_SIGN_TIMESTAMP")
fi

for file in "$@"; do
  # osslsigncode writes a new file; it replaces the original only when whole.
  # A file signed before (a rebuild that left it alone) gets this signature
  # in place of the old one.
  signed="$file.signing"
  rm -f "$signed"
  if ! osslsigncode sign -pkcs12 "$QUENDRIX_SIGN_PKCS12" -readpass <(password_source) \
    -h sha256 -n Quendrix "${timestamp[@]}" -in "$file" -out "$signed" >"$signed.log" 2>&1; then
    cat "$signed.log" >&2
    rm -f "$signed" "$signed.log"
    say "could not sign $file"
    exit 1
  fi
  rm -f "$signed.log"
  chmod --reference="$file" "$signed"
  mv -f "$signed" "$file"
done
