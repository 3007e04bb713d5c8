// The data readers on large files written once to a temporary folder: a 4001 x 4001 float32
// .npy (the figure to keep under a second), the same as float64 in Fortran order, and a
// 1001 x 1001 text matrix of the shortest decimals that read back exactly.
#include "MatrixReader.h"
#include "NpyReader.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Every file takes its values from this one formula, which stays within -1 and 1, so a matrix is
// the same on every run; row 0 is all zeros because sin(0) is 0.
double Height(int r, int c)
{
    return std::sin(r * 0.01) * std::cos(c * 0.013);
}

const std::filesystem::path& Folder()
{
    // Made on the first call and removed with the files in it when the program ends; the
    // benchmarks share it.
    static QTemporaryDir folder;
    static const std::filesystem::path path = folder.path().toStdString();
    return path;
}

// The name alone decides whether a file is reused: a second call with the same name returns the
// old file whatever descr, fortran or side say. T must match descr, as float does "<f4".
template <class T>
std::filesystem::path NpyFile(const char* name, const char* descr, bool fortran, int side)
{
    const std::filesystem::path path = Folder() / name;
    if (std::filesystem::exists(path))
        return path;
    std::string header = std::string("{'descr': '") + descr + "', 'fortran_order': " + (fortran ? "True" : "False") +
        ", 'shape': (" + std::to_string(side) + ", " + std::to_string(side) + "), }";
    // The 10 bytes before the header, the header and its newline must fill a multiple of 64. For
    // "<f4" at side 4001 the text is 65 characters, so 52 spaces and the newline make 118, and the
    // data starts at byte 128.
    while ((10 + header.size() + 1) % 64 != 0)
        header += ' ';
    header += '\n';
    std::ofstream out(path, std::ios::binary);
    // The explicit count keeps the final zero byte, which ends a C string.
    out.write("\x93NUMPY\x01\x00", 8);
    // Low byte first, taken after the padding: 118 is written as 118, 0.
    const char length[2] = {char(header.size() & 0xFF), char(header.size() >> 8)};
    out.write(length, 2);
    out << header;
    std::vector<T> row(static_cast<std::size_t>(side));
    for (int i = 0; i < side; ++i) {
        // In Fortran order i is the column and j the row, so the file runs down each column yet
        // describes the same matrix.
        for (int j = 0; j < side; ++j)
            row[static_cast<std::size_t>(j)] = static_cast<T>(fortran ? Height(j, i) : Height(i, j));
        out.write(reinterpret_cast<const char*>(row.data()), static_cast<std::streamsize>(row.size() * sizeof(T)));
    }
    return path;
}

// The name is fixed, so the first side asked for holds for the whole run.
std::filesystem::path MatrixFile(int side)
{
    const std::filesystem::path path = Folder() / "matrix.txt";
    if (std::filesystem::exists(path))
        return path;
    std::ofstream out(path);
    char text[32];
    for (int r = 0; r < side; ++r) {
        for (int c = 0; c < side; ++c) {
            if (c)
                out << ' ';
            // to_chars writes no terminating zero, so the length comes from its end pointer; a
            // double's shortest form takes at most 24 characters.
            out.write(text, std::to_chars(text, text + sizeof text, Height(r, c)).ptr - text);
        }
        out << '\n';
    }
    return path;
}

void Report(benchmark::State& state, const varnel::TGrid& grid, const std::filesystem::path& file)
{
    const double points = double(grid.points.size());
    // The total over all iterations, which kIsRate divides by the elapsed time.
    state.counters["points/s"] = benchmark::Counter(points * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["MB/s"] = benchmark::Counter(double(std::filesystem::file_size(file)) * double(state.iterations()) / 1e6,
        benchmark::Counter::kIsRate);
}

void BM_ReadNpy4001Float32(benchmark::State& state)
{
    const std::filesystem::path file = NpyFile<float>("f4.npy", "<f4", false, 4001);
    varnel::TGrid grid;
    for (auto _ : state) {
        grid = varnel::ReadNpyFile(file);
        benchmark::DoNotOptimize(grid.points.data());
    }
    Report(state, grid, file);
}
// Wall-clock time also counts waiting for the disk, and the rates in Report follow it.
BENCHMARK(BM_ReadNpy4001Float32)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadNpy4001Float64Fortran(benchmark::State& state)
{
    const std::filesystem::path file = NpyFile<double>("f8.npy", "<f8", true, 4001);
    varnel::TGrid grid;
    for (auto _ : state) {
        grid = varnel::ReadNpyFile(file);
        benchmark::DoNotOptimize(grid.points.data());
    }
    Report(state, grid, file);
}
BENCHMARK(BM_ReadNpy4001Float64Fortran)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadMatrix1001(benchmark::State& state)
{
    const std::filesystem::path file = MatrixFile(1001);
    varnel::TGrid grid;
    for (auto _ : state) {
        grid = varnel::ReadMatrixFile(file);
        benchmark::DoNotOptimize(grid.points.data());
    }
    Report(state, grid, file);
}
BENCHMARK(BM_ReadMatrix1001)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
