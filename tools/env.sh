# Sourced by the tools: the packages the project needs and the Wine environment.
# Everything lives under build/, so a fresh checkout needs nothing but apt.

QUEVRA_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
QUEVRA_PACKAGES=(cmake g++ make libgtest-dev googletest libbenchmark-dev
  g++-mingw-w64-x86-64 wine wine64 xvfb xauth xdotool x11-utils imagemagick
  fonts-ipafont-gothic librsvg2-bin clang libclang-rt-14-dev python3 chromium)

# The packages of QUEVRA_PACKAGES that dpkg does not report installed.
quevra_missing_packages() {
  local p
  for p in "${QUEVRA_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || echo "$p"
  done
}

# Installs what is missing. Fails, with apt-get's own words, when it cannot:
# a held dpkg lock, no network, a missing gpgv. A failed index update is only
# reported, as the lists already there may still serve.
quevra_install_packages() {
  local missing
  mapfile -t missing < <(quevra_missing_packages)
  ((${#missing[@]})) || return 0
  echo "installing: ${missing[*]}"
  local sudo="" output status
  [ "$(id -u)" -ne 0 ] && sudo=sudo
  if ! output=$($sudo apt-get update -qq 2>&1); then
    echo "apt-get update failed; trying the package lists there are:" >&2
    printf '%s\n' "$output" >&2
  fi
  output=$(DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends \
    "${missing[@]}" 2>&1)
  status=$?
  mapfile -t missing < <(quevra_missing_packages)
  if ((status != 0 || ${#missing[@]})); then
    echo "installing the packages failed (apt-get install exited with $status):" >&2
    printf '%s\n' "$output" | grep -v '^$' | tail -20 >&2
    ((${#missing[@]})) && echo "still missing: ${missing[*]}" >&2
    return 1
  fi
}

# The Wine environment and its prefix come from tools/wine-env, the one place
# that makes them; the tools run their Wine programs in it.
QUEVRA_WINE_ENV="$QUEVRA_ROOT/tools/wine-env"
while IFS= read -r assignment; do export "${assignment?}"; done < <("$QUEVRA_WINE_ENV" env)

# The prefix ready at 96 DPI with the project's fonts, a wineserver kept
# running and the services started (on the DISPLAY of the caller).
quevra_wine_boot() {
  "$QUEVRA_WINE_ENV" boot
}
