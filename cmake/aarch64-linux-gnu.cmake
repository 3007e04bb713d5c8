# Cross build for aarch64 Linux on a Debian amd64 host with the arm64 libraries installed by
# multiarch (scripts/test-aarch64.sh installs them): the compilers of g++-aarch64-linux-gnu, the
# arm64 packages' CMake files and libraries under /usr/lib/aarch64-linux-gnu, Qt's host tools (moc)
# from the amd64 packages, and every arm64 program run through qemu, tests and their discovery too.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64-static -L /)

# Qt's tools run on the host.
set(QT_HOST_PATH /usr)
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake)
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)

# Programs are the host's; libraries, headers and packages the arm64 ones beside them.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
