#!/usr/bin/env bash
# Builds the Debian packages (scripts/package.sh), unpacks them into a
# temporary root and checks the installed tree as a desktop and a developer
# meet it: the program and its libraries resolve, the engine's links and
# soname, the desktop entry and the metadata validate, the icons are there,
# a password file made the program's way is recognised as Keyhaven's and
# opens with Keyhaven, man pages format, and the example builds against the
# installed header and pkg-config file and lists the accounts of real files.
# The compiler flags from pkg-config are split into words on purpose.
# shellcheck disable=SC2046,SC2086
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")

bash scripts/package.sh "$build" >/dev/null
cmake --build "$build" --target dao_create_pdb >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root=$work/root
usr=$root/usr
mkdir -p "$root" "$work/home" "$work/kbe"
# Nothing here reads or writes the user's own settings, MIME or engine data.
export HOME=$work/home XDG_DATA_HOME=$work/home/share XDG_CONFIG_HOME=$work/home/config KBE_ROOT=$work/kbe
export XDG_DATA_DIRS=$usr/share:/usr/share

fail() { echo "check-package: $*" >&2; exit 1; }
# (Pipes end in `grep >/dev/null`, not `grep -q`: under pipefail a writer
# cut off by an early exit of grep would fail the pipe.)

runtime=$(ls "$build"/packages/keyhaven_*.deb)
dev=$(ls "$build"/packages/keyhaven-dev_*.deb)
for deb in "$runtime" "$dev"; do dpkg-deb -x "$deb" "$root"; done
version=$(dpkg-deb -f "$runtime" Version)
[ "$version" = "$(sed -n 's/^Version: //p' "$usr/lib/pkgconfig/kbe3235.pc")" ] || fail "the packages and the .pc disagree on the version"
depends=$(dpkg-deb -f "$runtime" Depends)
for needed in libqt6widgets6 libsqlcipher qt6-qpa-plugins libqt6svg6; do
  [[ $depends == *"$needed"* ]] || fail "keyhaven does not depend on $needed: $depends"
done
[[ $(dpkg-deb -f "$dev" Depends) == *"keyhaven (= $version)"* ]] || fail "keyhaven-dev does not depend on keyhaven $version"

# The program and its libraries: everything they link is found, the engine
# sits where the program's run path leads, under its soname and the plain
# name the program loads.
[ -x "$usr/bin/keyhaven" ] || fail "no usr/bin/keyhaven"
[ -x "$usr/bin/keyhaven-cli" ] || fail "no usr/bin/keyhaven-cli"
lib=$usr/lib/keyhaven
for f in "$usr"/bin/* "$lib"/*.so; do
  if ldd "$f" | grep "not found" >/dev/null; then ldd "$f" >&2; fail "$f: a library is not found"; fi
done
for p in keyhaven keyhaven-cli; do
  readelf -d "$usr/bin/$p" | grep 'R.*PATH.*\$ORIGIN/../lib/keyhaven' >/dev/null || fail "$p has no run path to lib/keyhaven"
  [ -f "$usr/share/man/man1/$p.1" ] || [ -f "$usr/share/man/man1/$p.1.gz" ] || fail "no manual page $p(1)"
done
soname=$(readelf -d "$lib/libKBE3235.so" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
[ "$soname" = "libKBE3235.so.${version%%.*}" ] || fail "engine soname is '$soname'"
[ -e "$lib/$soname" ] && [ -L "$lib/libKBE3235.so" ] || fail "the engine's links are missing"
[ -d "$usr/share/keyhaven/help" ] || fail "no help pages"

# The desktop: the entry and the metadata validate, and every icon exists.
app=io.github.keyhaven.Keyhaven
desktop=$usr/share/applications/$app.desktop
desktop-file-validate --no-hints "$desktop"
appstreamcli validate --no-net "$usr/share/metainfo/$app.metainfo.xml" >/dev/null
grep -q "^MimeType=application/x-keyhaven-database;" "$desktop" || fail "the desktop entry handles no password files"
grep -q "^Exec=keyhaven %f" "$desktop" || fail "the desktop entry does not pass the file"
grep -q "^Icon=$app$" "$desktop" || fail "the desktop entry names another icon"
for size in 16 24 32 48 64 128 256; do
  for icon in apps/$app mimetypes/application-x-keyhaven-database; do
    png=$usr/share/icons/hicolor/${size}x$size/$icon.png
    [ "$(file -b "$png" | grep -o "$size x $size")" = "$size x $size" ] || fail "$png is not a $size-pixel picture"
  done
done
for icon in apps/$app mimetypes/application-x-keyhaven-database; do
  [ -s "$usr/share/icons/hicolor/scalable/$icon.svg" ] || fail "no scalable $icon"
done

# The file type: password files made the program's way, with and without a
# master password, are Keyhaven's and open with Keyhaven; a Palm e-book
# named .pdb stays one; an SQLite file by another name stays SQLite.
update-mime-database "$usr/share/mime"
update-desktop-database "$usr/share/applications"
bin=$build/bin
"$bin/dao_create_pdb" "$work/vault.pdb" secret "Email Accounts/Work mail/jo@example.com/https://mail.example.com" \
  "Misc Accounts/Bank/jo123/" "Email Accounts/Home mail/jo/"
"$bin/dao_create_pdb" "$work/plain.pdb" "" "Web Subscriptions/News/reader/https://news.example.com"
cp "$work/plain.pdb" "$work/plain.sqlite"
head -c 60 /dev/zero > "$work/ebook.pdb" && printf 'TEXtREAd' >> "$work/ebook.pdb" && head -c 200 /dev/zero >> "$work/ebook.pdb"
mime_of() { gio info -a standard::content-type "$1" | sed -n 's/.*standard::content-type: //p'; }
for f in vault.pdb plain.pdb; do
  [ "$(mime_of "$work/$f")" = application/x-keyhaven-database ] || fail "$f is $(mime_of "$work/$f")"
done
[ "$(mime_of "$work/ebook.pdb")" = application/x-aportisdoc ] || fail "a Palm e-book became $(mime_of "$work/ebook.pdb")"
[ "$(mime_of "$work/plain.sqlite")" = application/vnd.sqlite3 ] || fail "an SQLite file became $(mime_of "$work/plain.sqlite")"
# (A desktop lists an entry only when its program is on the PATH.)
PATH=$usr/bin:$PATH gio mime application/x-keyhaven-database | grep "^Default application.*: $app.desktop" >/dev/null ||
  fail "Keyhaven does not open password files"

# The command line, once installed beside the program, reaches a password
# file through the installed engine.
if [ -x "$usr/bin/keyhaven-cli" ]; then
  [[ $(QT_QPA_PLATFORM=offscreen "$usr/bin/keyhaven" --version) == *"$version"* ]] || fail "keyhaven --version does not say $version"
  groups=$(printf 'secret\n' | QT_QPA_PLATFORM=offscreen "$usr/bin/keyhaven-cli" ls "$work/vault.pdb") || fail "keyhaven-cli ls failed: $groups"
  [[ $groups == *"Email Accounts"* ]] || fail "keyhaven-cli ls listed: $groups"
fi

# Man pages, when there are any, format without warnings.
for page in "$usr"/share/man/man*/*; do
  [ -e "$page" ] || continue
  out=$(zcat -f "$page" | groff -man -Tutf8 -ww -z 2>&1) || fail "$page does not format"
  [ -z "$out" ] || fail "$page: $out"
done

# The engine for other programs: the header stands alone in C and C++, and
# the example builds against the installed header and pkg-config file, runs
# against the installed library and lists the accounts.
grep "^prefix=/usr$" "$usr/lib/pkgconfig/kbe3235.pc" >/dev/null || fail "kbe3235.pc is not for /usr"
# Unpacked elsewhere than /usr, the .pc's prefix follows its own place.
export PKG_CONFIG_PATH=$usr/lib/pkgconfig
pkgconfig() { pkg-config --define-prefix "$@" kbe3235; }
flags=$(pkgconfig --cflags --libs)
printf '#include <kbe/kbe.h>\n' > "$work/alone.c"
cc -std=c11 -Wall -Wextra -Wpedantic -Werror -fsyntax-only $(pkgconfig --cflags) "$work/alone.c"
c++ -std=c++17 -Wall -Wextra -Wpedantic -Werror -fsyntax-only -x c++ $(pkgconfig --cflags) "$work/alone.c"
cc -std=c11 -Wall -Wextra -Wpedantic -Werror "$usr/share/doc/keyhaven-dev/list_accounts.c" $flags -o "$work/list_accounts"
readelf -d "$work/list_accounts" | grep "NEEDED.*\[$soname\]" >/dev/null || fail "the example does not need $soname"
listed=$(printf 'secret\n' | "$work/list_accounts" "$work/vault.pdb")
expected=$(printf 'Email Accounts\tHome mail\tjo\t\nEmail Accounts\tWork mail\tjo@example.com\thttps://mail.example.com\nMisc Accounts\tBank\tjo123\t')
[ "$listed" = "$expected" ] || fail "the example listed: $listed"
listed=$(printf '\n' | "$work/list_accounts" "$work/plain.pdb")
[ "$listed" = "$(printf 'Web Subscriptions\tNews\treader\thttps://news.example.com')" ] || fail "the example listed: $listed"
set +e
printf 'wrong\n' | "$work/list_accounts" "$work/vault.pdb" >/dev/null 2>"$work/wrong.txt"
status=$?
set -e
[ $status -eq 1 ] && grep -q "opening the file" "$work/wrong.txt" || fail "a wrong password gave status $status: $(cat "$work/wrong.txt")"

echo "check-package: $(basename "$runtime") and $(basename "$dev") install and work"
