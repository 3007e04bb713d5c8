#pragma once
// Names an ordinary program may well have at global scope, each also a name of Varnel's: with
// Varnel's names in their namespace, none of them collides.

struct Point3D {
    double x, y, z;
};
class Exception {};
struct Edge {
    int from, to;
};
namespace Math {
constexpr double Pi = 3.14159;
}
enum { clRed = 1 };
struct TPoint {
    int x, y;
};
class Application {};
