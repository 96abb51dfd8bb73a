#!/usr/bin/env bash
# Builds the three Debian packages from a build folder, unpacks them into a scratch root
# with dpkg -x, checks their names and dependencies, and checks the unpacked copy as a
# host would use it (check-prefix.sh). Usage: check-debian.sh SOURCE_DIR BUILD_DIR WORK_DIR
set -euo pipefail
SOURCE=$1
BUILD=$2
WORK=$3
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
rm -rf "$WORK"
mkdir -p "$WORK/root"
bash "$SOURCE/scripts/package.sh" --build-dir "$BUILD" --output "$WORK/debs" >/dev/null
declare -A DEPENDS=(
    [libvornix0]='libc6 .*libstdc\+\+6.*libstemmer0d'
    [libvornix-dev]='^libvornix0 \(= [^)]+\), libstemmer-dev$'
    [vornix-tools]='^libvornix0 \(= [^)]+\), (.*, )?libc6'
)
for package in "${!DEPENDS[@]}"; do
    deb=$(ls "$WORK"/debs/"${package}"_*.deb 2>/dev/null) || fail "no package $package"
    depends=$(dpkg-deb -f "$deb" Depends)
    grep -qE "${DEPENDS[$package]}" <<<"$depends" || fail "$package depends on '$depends'"
    dpkg -x "$deb" "$WORK/root"
done
# Each file belongs where it should: the shared library alone in libvornix0. The listing is
# read whole first: grep -q stops at the first match, and under pipefail the writer it
# leaves behind dies of SIGPIPE and fails the check now and then.
listing=$(dpkg-deb -c "$WORK"/debs/libvornix0_*.deb)
grep -qE '\./usr/lib/.*libvornix\.so\.0\.' <<<"$listing" || fail "libvornix0 lacks the library"
if grep -qE 'include/|\.a$|\.pc$|bin/' <<<"$listing"; then
    fail "libvornix0 holds more than the library"
fi
bash "$SOURCE/tests/consumer/check-prefix.sh" "$WORK/root/usr" "$WORK/consumer" ON
