# Sourced by the tools: the packages the project needs and the Wine setup.
# Everything lives under build/, so a fresh checkout needs nothing but apt.

QUEVRA_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
QUEVRA_PACKAGES=(cmake g++ make libgtest-dev googletest libbenchmark-dev
  g++-mingw-w64-x86-64 wine wine64 xvfb xauth xdotool x11-utils imagemagick
  fonts-ipafont-gothic librsvg2-bin clang libclang-rt-14-dev python3)

quevra_install_packages() {
  local missing=()
  for p in "${QUEVRA_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
  done
  if ((${#missing[@]})); then
    echo "installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo=sudo
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  fi
}

# A private Wine prefix without the Mono and Gecko installers.
export WINEPREFIX="$QUEVRA_ROOT/build/wineprefix"
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEDEBUG=-all
export WINEARCH=win64

quevra_wine_boot() {
  mkdir -p "$WINEPREFIX"
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "preparing the Wine prefix (once)"
    wineboot -i >/dev/null 2>&1 || true
    wineserver -w
  fi
  wineserver -p >/dev/null 2>&1 || true  # keep it running: each start then takes milliseconds
  # The first Wine program starts the prefix's services, which inherit its
  # output: started here, they hold /dev/null, not the pipe of a test runner
  # that would then wait for them forever.
  wine cmd /c exit </dev/null >/dev/null 2>&1 || true
}
