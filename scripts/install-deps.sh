#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing tessal need, but only
# those that are missing, so a second run costs nothing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-svg-dev libgl-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth
  locales
  clang libclang-rt-dev clang-format
  g++-aarch64-linux-gnu qemu-user
  libopenmpi-dev openmpi-bin
  git
  desktop-file-utils appstream dpkg-dev fakeroot file groff-base man-db
)

# The log must read the same under a locale that writes a decimal comma; the tests run the
# programs under this one.
test_locale="de_DE.UTF-8"

have_test_locale() {
  locale -a 2>/dev/null | grep -qix "de_DE.utf-\?8"
}

generate_test_locale() {
  have_test_locale && return 0
  if [ "$(id -u)" -ne 0 ]; then
    # The tests that need it say so and skip; everything else works without it.
    echo "install-deps: locale $test_locale is missing; run as root to generate it" >&2
    return 0
  fi
  echo "install-deps: generating locale $test_locale"
  sed -i "s/^# *\($test_locale UTF-8\)/\1/" /etc/locale.gen
  grep -q "^$test_locale UTF-8" /etc/locale.gen || echo "$test_locale UTF-8" >>/etc/locale.gen
  locale-gen >/dev/null
}

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  generate_test_locale
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "install-deps: missing packages ${missing[*]}; run as root or install them first" >&2
  exit 1
fi
echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
generate_test_locale
