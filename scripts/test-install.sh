#!/usr/bin/env bash
# Varnel as another program meets it, in a temporary folder, headless:
#  1. a library-only build (no tests, benchmarks, demo or examples; GoogleTest and Google Benchmark
#     may not even be looked for), installed into a temporary prefix;
#  2. the installed tree holds the public headers alone, flat in include/varnel/;
#  3. against that prefix, with no C++ standard set: every installed header compiles on its own as
#     <varnel/...>, a generic name such as <Types.h> is not on the include path, and
#     examples/minimal builds as a project of its own, runs and draws its cube;
#  4. the same through add_subdirectory, from a parent project that sets no option;
#  5. the README's copy of the minimal program is examples/minimal/main.cpp, to the letter, and
#     its axes scene examples/axes/main.cpp's;
#  6. tests/consumer, a program with global names of its own that Varnel also has, X11's header
#     between Qt's and Varnel's, QT_NO_KEYWORDS and strict warnings as errors, builds and draws
#     against static and shared libraries, by CMake and by pkg-config, and as a subdirectory.
# VARNEL_PICTURES=DIR keeps the pictures the minimal program drew there.
set -euo pipefail
cd "$(dirname "$0")/.."
src=$PWD
jobs=${JOBS:-$(nproc)}
work=$(mktemp -d "${TMPDIR:-/tmp}/varnel-install.XXXXXX")
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen

fail() { echo "test-install: $*" >&2; exit 1; }
step() { echo "+ $*"; }
# A find_package of either fails the configure: proof that a library-only build needs neither.
no_test_packages=(-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON)
quiet() { "$@" >"$work/log" 2>&1 || { cat "$work/log" >&2; fail "failed: $*"; }; }

# The view's picture from examples/minimal: the cube's edges in blue, the axes in red from the
# centre of the square world window -2..2, which is pixel (m/2, m/2) for the shorter side m.
check_picture() {
  local png=$1
  [ -s "$png" ] || fail "$png: no picture"
  convert "$png" -depth 8 txt:- >"$work/pixels.txt"
  local size w h m blue red centre
  size=$(head -1 "$work/pixels.txt" | sed -n 's/^# ImageMagick pixel enumeration: \([0-9]*\),\([0-9]*\),.*/\1 \2/p')
  read -r w h <<<"$size"
  [ "${w:-0}" -ge 200 ] && [ "${h:-0}" -ge 200 ] || fail "$png: a view of ${w}x${h} pixels, not at least 200x200"
  m=$((w < h ? w : h))
  blue=$(grep -c '#0000FF' "$work/pixels.txt" || true)
  red=$(grep -c '#FF0000' "$work/pixels.txt" || true)
  centre=$(grep "^$((m / 2)),$((m / 2)):" "$work/pixels.txt" | grep -o '#[0-9A-F]\{6\}')
  corner=$(grep '^0,0:' "$work/pixels.txt" | grep -o '#[0-9A-F]\{6\}')
  [ -z "${VARNEL_PICTURES:-}" ] || cp "$png" "$VARNEL_PICTURES/"
  echo "  $png: ${w}x${h}, $blue blue and $red red pixels, centre $centre, corner $corner"
  [ "$blue" -ge 300 ] || fail "$png: the cube's edges are missing ($blue blue pixels)"
  [ "$red" -ge 100 ] || fail "$png: the axes are missing ($red red pixels)"
  [ "$centre" = "#FF0000" ] || fail "$png: the centre ($((m / 2)), $((m / 2))) is $centre, not the axes' red"
  [ "$corner" != "#FF0000" ] && [ "$corner" != "#0000FF" ] || fail "$png: the corner is drawn on ($corner)"
}

# A project that checks the headers a consumer sees, through find_package or add_subdirectory.
write_header_check() {
  local dir=$1 include_dir=$2
  mkdir -p "$dir"
  cat >"$dir/CMakeLists.txt" <<'EOF'
cmake_minimum_required(VERSION 3.22)
project(varnel_header_check LANGUAGES CXX)
if(VARNEL_SOURCE_DIR)
  add_subdirectory(${VARNEL_SOURCE_DIR} varnel)
else()
  find_package(Varnel REQUIRED)
endif()
file(GLOB checks ${CMAKE_CURRENT_SOURCE_DIR}/header_*.cpp)
add_library(headers OBJECT ${checks} standard.cpp)
target_link_libraries(headers PRIVATE Varnel::widget)
add_library(generic_name OBJECT EXCLUDE_FROM_ALL generic_name.cpp)
target_link_libraries(generic_name PRIVATE Varnel::widget)
EOF
  echo 'static_assert(__cplusplus >= 202002L, "the usage requirement brings C++20");' >"$dir/standard.cpp"
  echo '#include <Types.h>' >"$dir/generic_name.cpp"
  local header
  for header in "$include_dir"/varnel/*.h; do
    echo "#include <varnel/$(basename "$header")>" >"$dir/header_$(basename "$header" .h).cpp"
  done
}

run_header_check() {
  local dir=$1 build=$2
  shift 2
  quiet cmake -S "$dir" -B "$build" -G Ninja "${no_test_packages[@]}" "$@"
  quiet cmake --build "$build" -j"$jobs"
  if cmake --build "$build" --target generic_name >"$work/generic.log" 2>&1; then
    fail "<Types.h> is on a consumer's include path"
  fi
  grep -Eq "Types.h: No such file|'Types.h' file not found" "$work/generic.log" || { cat "$work/generic.log" >&2; fail "<Types.h> failed for another reason"; }
}

step "library-only build, installed into a temporary prefix"
prefix=$work/prefix
quiet cmake -S "$src" -B "$work/lib" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
  -DVARNEL_BUILD_TESTS=OFF -DVARNEL_BUILD_BENCH=OFF -DVARNEL_BUILD_DEMO=OFF -DVARNEL_BUILD_EXAMPLES=OFF \
  "${no_test_packages[@]}"
quiet cmake --build "$work/lib" -j"$jobs"
quiet cmake --install "$work/lib"
step "BUILD_TESTING=OFF alone turns tests and benchmarks off"
quiet cmake -S "$src" -B "$work/no-testing" -G Ninja -DBUILD_TESTING=OFF "${no_test_packages[@]}"

step "the installed headers: public ones only, flat in include/varnel/"
stray=$(cd "$prefix/include" && find . -mindepth 1 ! -path './varnel' ! -path './varnel/*.h')
[ -z "$stray" ] || fail "installed beside include/varnel/*.h: $stray"
for internal in HostWidget.h QtBridge.h Dispatch.h Portability.h ExtendedPreprocessor.h CellShade.h ColourTables.h Reciprocal.h; do
  [ ! -e "$prefix/include/varnel/$internal" ] || fail "internal header $internal is installed"
done
for needed in VarnelWidget.h UVarnel.h Types.h MeshRenderer.h; do
  [ -e "$prefix/include/varnel/$needed" ] || fail "public header $needed is not installed"
done
installed=$(cd "$prefix/include/varnel" && ls)
staged=$(cd "$work/lib/include/varnel" && ls)
[ "$installed" = "$staged" ] || fail "the build tree's <varnel/...> headers differ from the installed ones"
[ -f "$prefix/share/doc/varnel/LICENSE" ] || fail "the licence is not installed"
# No macro of ours in a user's program but the generated export marks and the version.
macros=$(cd "$prefix/include/varnel" && grep -n '^[[:space:]]*#[[:space:]]*define' -- *.h | grep -v '^\(Core\|Paint\|Render\|Toolkit\|Varnel\|Widget\|Readers\)Export\.h:\|^Version\.h:' || true)
[ -z "$macros" ] || fail "installed headers define macros: $macros"
for library in varnel-core varnel-paint varnel-render varnel-toolkit varnel varnel-widget varnel-readers; do
  [ -f "$prefix/lib/pkgconfig/$library.pc" ] || fail "no pkg-config file $library.pc"
done

step "find_package: every header on its own, C++20 from the usage requirement, no <Types.h>"
write_header_check "$work/check-installed" "$prefix/include"
run_header_check "$work/check-installed" "$work/check-installed-build" -DCMAKE_PREFIX_PATH="$prefix"

step "find_package: examples/minimal as a project of its own, run headless"
quiet cmake -S "$src/examples/minimal" -B "$work/minimal" -G Ninja -DCMAKE_PREFIX_PATH="$prefix"
quiet cmake --build "$work/minimal" -j"$jobs"
"$work/minimal/varnel-minimal" --grab "$work/installed.png"
check_picture "$work/installed.png"

step "add_subdirectory: a parent that sets no option builds the libraries and examples/minimal"
mkdir -p "$work/parent"
cat >"$work/parent/CMakeLists.txt" <<EOF
cmake_minimum_required(VERSION 3.22)
project(parent LANGUAGES CXX)
add_subdirectory("$src" varnel)
add_subdirectory("$src/examples/minimal" minimal)
foreach(target varnel-tests varnel-bench varnel-demo varnel_demo)
  if(TARGET \${target})
    message(FATAL_ERROR "a subproject's build makes \${target}")
  endif()
endforeach()
EOF
quiet cmake -S "$work/parent" -B "$work/parent-build" -G Ninja "${no_test_packages[@]}"
grep -q '^CMAKE_BUILD_TYPE:STRING=$' "$work/parent-build/CMakeCache.txt" || fail "the build type is forced on a parent"
quiet cmake --build "$work/parent-build" -j"$jobs"
"$work/parent-build/minimal/varnel-minimal" --grab "$work/subdirectory.png"
check_picture "$work/subdirectory.png"
write_header_check "$work/check-subdirectory" "$work/parent-build/varnel/include"
run_header_check "$work/check-subdirectory" "$work/check-subdirectory-build" -DVARNEL_SOURCE_DIR="$src"

step "the README's minimal program is examples/minimal/main.cpp"
awk '/^<!-- examples\/minimal\/main.cpp -->$/ {found = 1; next}
     found && /^```/ {if (inside) exit; inside = 1; next}
     inside {print}' README.md >"$work/readme-minimal.cpp"
diff -u examples/minimal/main.cpp "$work/readme-minimal.cpp" || fail "README.md's copy of examples/minimal/main.cpp differs"

step "the README's axes scene is examples/axes/main.cpp's, indented by four"
awk '/^### Axes and a colour bar$/ {found = 1; next}
     found && /^```/ {if (inside) exit; inside = 1; next}
     inside {print}' README.md >"$work/readme-axes.cpp"
awk '/^    TAxes axes;$/ {inside = 1}
     inside {sub(/^    /, ""); print}
     inside && /^}\);$/ {exit}' examples/axes/main.cpp >"$work/example-axes.cpp"
diff -u "$work/example-axes.cpp" "$work/readme-axes.cpp" || fail "README.md's axes scene differs from examples/axes/main.cpp"

# The consumer by pkg-config alone: the flags and libraries of varnel-widget, a run path to them.
build_with_pkg_config() {
  local prefix=$1 out=$2
  local flags
  flags=$(PKG_CONFIG_PATH="$prefix/lib/pkgconfig" pkg-config --cflags --libs varnel-widget x11) \
    || fail "pkg-config does not know varnel-widget in $prefix"
  # Qt's headers as system headers, as CMake takes them: their own warnings are not Varnel's.
  flags=$(sed -E 's#-I(/[^ ]*qt6[^ ]*)#-isystem \1#g' <<<"$flags")
  # shellcheck disable=SC2086 # the flags are words
  quiet c++ -std=c++20 -fPIC -DQT_NO_KEYWORDS -Wall -Wextra -Wpedantic -Wold-style-cast -Wshadow -Wconversion \
    -Werror -I"$src/tests/consumer" -o "$out" "$src/tests/consumer/main.cpp" $flags -Wl,-rpath,"$prefix/lib"
}

for linkage in static shared; do
  shared=OFF
  [ "$linkage" = shared ] && shared=ON
  step "consumer with colliding names, X11 and QT_NO_KEYWORDS, $linkage libraries: CMake and pkg-config"
  consumer_prefix=$work/prefix-$linkage
  quiet cmake -S "$src" -B "$work/lib-$linkage" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=$shared \
    -DCMAKE_INSTALL_PREFIX="$consumer_prefix" -DVARNEL_BUILD_TESTS=OFF -DVARNEL_BUILD_BENCH=OFF \
    -DVARNEL_BUILD_DEMO=OFF -DVARNEL_BUILD_EXAMPLES=OFF "${no_test_packages[@]}"
  quiet cmake --build "$work/lib-$linkage" -j"$jobs"
  quiet cmake --install "$work/lib-$linkage"
  suffix=a
  [ "$linkage" = shared ] && suffix=so
  for library in core paint render toolkit widget readers; do
    [ -e "$consumer_prefix/lib/libvarnel_$library.$suffix" ] || fail "no libvarnel_$library.$suffix in a $linkage build"
  done
  quiet cmake -S "$src/tests/consumer" -B "$work/consumer-$linkage" -G Ninja -DCMAKE_PREFIX_PATH="$consumer_prefix"
  quiet cmake --build "$work/consumer-$linkage" -j"$jobs"
  quiet "$work/consumer-$linkage/varnel-consumer"
  build_with_pkg_config "$consumer_prefix" "$work/consumer-pc-$linkage"
  quiet "$work/consumer-pc-$linkage"
done
step "consumer with colliding names, X11 and QT_NO_KEYWORDS, Varnel as a subdirectory"
quiet cmake -S "$src/tests/consumer" -B "$work/consumer-subdirectory" -G Ninja -DVARNEL_SOURCE_DIR="$src" \
  "${no_test_packages[@]}"
quiet cmake --build "$work/consumer-subdirectory" -j"$jobs"
quiet "$work/consumer-subdirectory/varnel-consumer"

echo "test-install: all checks passed"
