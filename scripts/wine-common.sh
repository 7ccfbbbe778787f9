# Sourced by scripts/test-windows.sh, scripts/bench-windows.sh and
# scripts/windows-smoke.sh: the headless Windows build, a Wine prefix with
# simulated units as COM ports, and signing with a throw-away certificate.
# Expects $root (the source folder) and $sim (the Linux build's simulated unit).

# Configures BUILD for MinGW without Qt (the "windows" preset of
# CMakePresets.json) and builds it; the remaining arguments go to
# scripts/build.sh (cmake -D options, then -- targets).
win_headless_build() {
  local build=$1; shift
  "$root/scripts/build.sh" "$build" --preset=windows "$@"
}

# Exports WINEPREFIX (BUILD/wineprefix, made on first use) and stops Wine in
# it: Wine reads its COM links when it starts, so they are made with Wine stopped.
wine_prefix() {
  export WINEPREFIX="$1/wineprefix" WINEDEBUG=-all
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    wineboot -i >/dev/null 2>&1
  fi
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w >/dev/null 2>&1 || true
}

# start_unit COMn LOG [simulator options...]: a simulated unit published as
# COMn of $WINEPREFIX; its process id is added to the array unit_pids.
unit_pids=()
start_unit() {
  local com=$1 log=$2; shift 2
  rm -f "$WINEPREFIX/dosdevices/$com"
  "$sim" --link "$WINEPREFIX/dosdevices/$com" --memory "$@" </dev/null >"$log" 2>&1 &
  unit_pids+=($!)
  for _ in $(seq 1 100); do
    grep -q '^serving' "$log" 2>/dev/null && return 0
    sleep 0.1
  done
  echo "the simulated unit for $com did not start" >&2
  cat "$log" >&2
  return 1
}

# Stops the units and Wine.
stop_units() {
  for pid in "${unit_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  wineserver -k >/dev/null 2>&1 || true
}

# A self-signed code-signing certificate made for one test run, as a PKCS#12
# file with a random password, in FOLDER (outside the source tree): the
# stand-in for a lab's certificate. Exports the variables that
# scripts/windows-sign.sh reads; FOLDER/cert.pem is the certificate to verify
# against, FOLDER/other.pem one that signed nothing.
throwaway_certificate() {
  local folder=$1
  local subject
  for subject in signer other; do
    openssl req -x509 -newkey rsa:2048 -sha256 -nodes -days 2 \
      -subj "/CN=Quendrix throw-away test $subject" \
      -addext "extendedKeyUsage=codeSigning" -addext "keyUsage=critical,digitalSignature" \
      -keyout "$folder/$subject-key.pem" -out "$folder/$subject.pem" 2>/dev/null
  done
  mv "$folder/signer.pem" "$folder/cert.pem"
  od -An -N16 -tx1 /dev/urandom | tr -d ' \n' >"$folder/password"
  openssl pkcs12 -export -inkey "$folder/signer-key.pem" -in "$folder/cert.pem" \
    -out "$folder/signer.p12" -passout "file:$folder/password"
  export QUENDRIX_SIGN_PKCS12="$folder/signer.p12" QUENDRIX_SIGN_PASSWORD_FILE="$folder/password"
  unset QUENDRIX_SIGN_PASSWORD QUENDRIX_SIGN_TIMESTAMP
}

# sign_and_verify FOLDER FILE...: signs the files in place with a throw-away
# certificate made in FOLDER, then has osslsigncode verify each against that
# certificate, and the first against a certificate that did not sign it,
# which must fail.
sign_and_verify() {
  local folder=$1 file
  shift
  throwaway_certificate "$folder"
  "$root/scripts/windows-sign.sh" "$@"
  for file in "$@"; do
    if ! osslsigncode verify -CAfile "$folder/cert.pem" -in "$file" >"$folder/verify.log" 2>&1; then
      cat "$folder/verify.log" >&2
      echo "the signature of $file does not verify" >&2
      return 1
    fi
  done
  if osslsigncode verify -CAfile "$folder/other.pem" -in "$1" >/dev/null 2>&1; then
    echo "the signature of $1 verifies against a certificate that did not sign it" >&2
    return 1
  fi
}
