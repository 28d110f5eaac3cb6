#!/usr/bin/env bash
# Installs what building and testing need, when it is missing: Debian packages through
# apt-get, npm packages through npm. Quick and silent when everything is already there.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(cmake ninja-build g++ clang python3 libclang-rt-14-dev pkg-config clang-format
          libsimdjson-dev libhowardhinnant-date-dev tzdata libicu-dev libre2-dev libpcre2-dev
          libtbb-dev googletest libgtest-dev libbenchmark-dev chromium nodejs npm)

missing=()
for package in "${packages[@]}"; do
  # nodejs and npm may come from outside Debian; the commands are what matter.
  case "$package" in
    nodejs) command -v node >/dev/null && continue ;;
    npm) command -v npm >/dev/null && continue ;;
  esac
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$package")
done

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}" >&2
  sudo=""
  [[ $(id -u) -eq 0 ]] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
fi

# npm packages (node-addon-api, dev tools); skip when the lock file is already installed.
if [[ ! -f node_modules/.package-lock.json || package-lock.json -nt node_modules/.package-lock.json ]]; then
  echo "setup: installing npm packages" >&2
  npm install --ignore-scripts --no-audit --no-fund --loglevel=error >/dev/null
fi
