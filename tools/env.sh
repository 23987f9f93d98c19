# shellcheck shell=bash
# Sourced by the tools: the packages the project needs and the Wine environment.
# Everything lives under build/, so a fresh checkout needs nothing but apt.

QUEVRA_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# The packages in groups, so that each script installs what it needs:
#   core     the native build and its tests (the checks of the shell scripts too;
#            strace for the tests of the system calls a run makes)
#   asan     the sanitizer build (clang)
#   windows  the x64 Windows build and Wine on an X display of its own
#   wine32   the 32-bit build and Wine's 32-bit side: wine32:i386, a package of
#            Debian's i386 architecture, which quevra_install_packages adds to dpkg first
#   dxf      the DXF clients of the test dxf_clients: ezdxf, LibreCAD, FreeCAD and
#            Inkscape, whose DXF input needs python3-lxml and python3-cssselect (it
#            only recommends them, and recommended packages are not installed)
#   browser  headless Chromium for the guide's screenshots and layout test
declare -A QUEVRA_PACKAGE_GROUPS=(
  [core]="gpgv cmake g++ make libgtest-dev googletest libbenchmark-dev python3 python3-pytest python3-dev shellcheck imagemagick librsvg2-bin poppler-utils fonts-ipafont-gothic strace"
  [asan]="clang libclang-rt-14-dev"
  [windows]="g++-mingw-w64-x86-64 wine wine64 xvfb xauth xdotool x11-utils"
  [wine32]="g++-mingw-w64-i686 wine32:i386"
  [dxf]="python3-ezdxf librecad freecad inkscape python3-lxml python3-cssselect"
  [browser]="chromium"
)
QUEVRA_GROUPS=(core asan windows wine32 dxf browser)
QUEVRA_PACKAGES=()
for group in "${QUEVRA_GROUPS[@]}"; do
  read -ra packages <<<"${QUEVRA_PACKAGE_GROUPS[$group]}"
  QUEVRA_PACKAGES+=("${packages[@]}")
done
unset group packages

# Debian's python, which has the Debian packages above (python3-pytest): a
# python3 that comes earlier on PATH may not.
export QUEVRA_PYTHON=/usr/bin/python3

# The packages of the GROUPs given (all of them when none is) that dpkg does
# not report installed.
#   quevra_missing_packages [GROUP...]
quevra_missing_packages() {
  local p group wanted=()
  (($#)) || set -- "${QUEVRA_GROUPS[@]}"
  for group; do
    [ -n "${QUEVRA_PACKAGE_GROUPS[$group]+set}" ] || { echo "no package group $group" >&2; return 1; }
    read -ra p <<<"${QUEVRA_PACKAGE_GROUPS[$group]}"
    wanted+=("${p[@]}")
  done
  for p in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || echo "$p"
  done
}

# Installs what is missing of the GROUPs given (all when none is). Fails, with apt-get's own words, when it cannot:
# a held dpkg lock, no network, a missing gpgv. A failed index update is only
# reported, as the lists already there may still serve.
#   quevra_install_packages [GROUP...]
quevra_install_packages() {
  local missing
  mapfile -t missing < <(quevra_missing_packages "$@")
  ((${#missing[@]})) || return 0
  echo "installing: ${missing[*]}"
  local sudo="" output status
  [ "$(id -u)" -ne 0 ] && sudo=sudo
  # apt-get update checks the lists' signatures with gpgv: it comes first,
  # from the lists there are.
  if [[ " ${missing[*]} " == *" gpgv "* ]]; then
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends gpgv >/dev/null 2>&1 || true
  fi
  # An i386 package needs that architecture in dpkg before the lists are fetched.
  if [[ " ${missing[*]} " == *":i386 "* ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
    if ! output=$($sudo dpkg --add-architecture i386 2>&1); then
      echo "dpkg --add-architecture i386 failed:" >&2
      printf '%s\n' "$output" >&2
      return 1
    fi
  fi
  if ! output=$($sudo apt-get update -qq 2>&1); then
    echo "apt-get update failed; trying the package lists there are:" >&2
    printf '%s\n' "$output" >&2
  fi
  # Its status taken in an if: the callers may run under set -e.
  if output=$(DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends \
    "${missing[@]}" 2>&1); then status=0; else status=$?; fi
  mapfile -t missing < <(quevra_missing_packages "$@")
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

# The one way the tools build: configures PRESET and builds it, all of it or
# the TARGETs given, with QUEVRA_JOBS jobs (default: one per processor);
# --configure-only stops after the configure step. The configure step's
# chatter is left out, its errors and the build's output are shown. Status:
# that of the first step that failed.
#   quevra_build [--configure-only] PRESET [TARGET...]
quevra_build() {
  local configure_only=""
  if [ "${1:-}" = "--configure-only" ]; then configure_only=1; shift; fi
  local preset=$1
  shift
  local targets=()
  (($# == 0)) || targets=(--target "$@")
  cmake --preset "$preset" >/dev/null || return
  [ -z "$configure_only" ] || return 0
  cmake --build --preset "$preset" -j "${QUEVRA_JOBS:-$(nproc)}" "${targets[@]}"
}
