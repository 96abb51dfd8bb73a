# Debian packages the build, tests, tool and benchmarks need; sourced by the scripts.
VORNIX_PACKAGES=(build-essential cmake pkg-config libgtest-dev libgmock-dev googletest
    libbenchmark-dev libstemmer-dev libcli11-dev nlohmann-json3-dev libsimdjson-dev
    python3 dpkg-dev
    file pybind11-dev python3-dev python3-pytest
    libcpp-httplib-dev chromium chromium-driver python3-selenium
    libgrpc++-dev protobuf-compiler-grpc libprotobuf-dev protobuf-compiler)

vornix_install_deps() {
    local missing=()
    local p
    for p in "${VORNIX_PACKAGES[@]}" "$@"; do
        if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$p")
        fi
    done
    if ((${#missing[@]} > 0)); then
        echo "installing: ${missing[*]}" >&2
        local sudo=""
        if [[ $(id -u) -ne 0 ]]; then
            sudo="sudo"
        fi
        $sudo apt-get -o DPkg::Lock::Timeout=600 update -qq
        DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}"
    fi
}
