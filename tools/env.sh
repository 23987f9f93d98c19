# Sourced by the tools: the packages the project needs and the Wine environment.
# Everything lives under build/, so a fresh checkout needs nothing but apt.

QUEVRA_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
QUEVRA_PACKAGES=(cmake g++ make libgtest-dev googletest libbenchmark-dev
  g++-mingw-w64-x86-64 wine wine64 xvfb xauth xdotool x11-utils imagemagick
  fonts-ipafont-gothic librsvg2-bin clang libclang-rt-14-dev python3
  python3-ezdxf librecad poppler-utils)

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

# The Wine environment and its prefix come from tools/wine-env, the one place
# that makes them; the tools run their Wine programs in it.
QUEVRA_WINE_ENV="$QUEVRA_ROOT/tools/wine-env"
while IFS= read -r assignment; do export "${assignment?}"; done < <("$QUEVRA_WINE_ENV" env)

# The prefix ready at 96 DPI with the project's fonts, a wineserver kept
# running and the services started (on the DISPLAY of the caller).
quevra_wine_boot() {
  "$QUEVRA_WINE_ENV" boot
}
