#!/usr/bin/env bash
# Installs what building, running and testing need on a fresh Debian 12 machine.
# Idempotent: apt runs only when a package is missing, npm only when the lock file changed.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake ninja-build pkg-config git ca-certificates
  nlohmann-json3-dev libexpected-dev libicu-dev libgtest-dev libgmock-dev libcpp-httplib-dev
  libbrotli-dev libcurl4-openssl-dev libssl-dev libarchive-dev libsecret-1-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev libayatana-appindicator3-dev libx11-dev libxrandr-dev libxtst-dev zlib1g-dev
  libtesseract-dev libleptonica-dev libtiff-dev tesseract-ocr tesseract-ocr-eng dbus
  nodejs npm chromium
  xvfb openbox wmctrl xdotool xclip x11-utils x11-xserver-utils imagemagick
  # Media decoding in the web view (AAC and the other codecs of common video files).
  gstreamer1.0-libav gstreamer1.0-plugins-good gstreamer1.0-plugins-bad
  # Speech fixtures are made with these.
  sox espeak-ng ffmpeg
  # The engine program that `make run` and the end-to-end tests translate with.
  apertium lttoolbox apertium-lex-tools
  apertium-eng-spa apertium-eng-cat apertium-en-gl apertium-fr-es apertium-es-pt apertium-es-ro
  apertium-fra-cat apertium-cat-ita apertium-eo-en apertium-eu-en apertium-hbs-eng
  gnome-keyring dbus-daemon
  # The desktop tests' tray host is a small GObject program in Python.
  python3-gi gir1.2-glib-2.0
  # Document fixtures are made and their translations read back with these.
  libreoffice-writer-nogui libreoffice-calc-nogui libreoffice-impress-nogui pandoc epubcheck
  libxml2-utils python3-docx fonts-dejavu-core
  # Glyphs for every text the pages show: the scripts of the language table, CJK, the icons.
  fonts-noto-core fonts-noto-cjk fonts-noto-color-emoji
)

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
# Node may come from elsewhere than Debian's package; only its presence matters.
if command -v node >/dev/null && command -v npm >/dev/null; then
  filtered=()
  for package in "${missing[@]}"; do
    [[ "$package" == nodejs || "$package" == npm ]] || filtered+=("$package")
  done
  missing=("${filtered[@]}")
fi
if ((${#missing[@]})); then
  echo "install-deps: installing ${missing[*]}"
  sudo_cmd=()
  [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=900 update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends "${missing[@]}"
fi

stamp=node_modules/.package-lock.json
if [[ ! -f "$stamp" || package-lock.json -nt "$stamp" ]]; then
  # The speech library brings ONNX's Node runtime along, whose install step would fetch GPU
  # libraries from outside the registry; nothing here uses them.
  ONNXRUNTIME_NODE_INSTALL_CUDA=skip npm ci --no-audit --no-fund
fi
