#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, when they are missing
# (chromium renders the report pages in the browser tests; clang-format checks the
# formatting).
# Without root it only says what is missing; tests that need an absent package then
# report themselves skipped with the command that installs it.
set -u
pkgs=(cmake ninja-build g++ python3 libgtest-dev libbenchmark-dev ghostscript python3-gemmi gemmi-dev
      tao-pegtl-dev groff-base ccache nlohmann-json3-dev python3-jsonschema zlib1g-dev
      libccp4-data clang clang-format libclang-rt-14-dev chromium pybind11-dev python3-pybind11
      python3-numpy python3-pytest python3-matplotlib)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -ne 0 ]; then
  echo "install-deps: missing ${missing[*]}; install with: sudo apt-get install ${missing[*]}" >&2
  exit 0
fi
echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get install -y -qq "${missing[@]}" >/dev/null 2>&1 ||
  { apt-get update -qq && apt-get install -y -qq "${missing[@]}"; }
