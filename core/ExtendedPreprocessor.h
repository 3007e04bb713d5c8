#pragma once
// Internal, not installed: what the preprocessor of Varnel's own sources, tests and benchmarks
// must know of the extended real, where code that only compiles for one type is left out. Public
// headers carry no macro; there the same facts are HardwareExtended and ExtendedIsLongDouble.
//
// VARNEL_HARDWARE_EXTENDED: whether long double is the x87 type.
// VARNEL_EXTENDED_IS_LONG_DOUBLE: whether Extended is that type (VARNEL_SOFT_EXTENDED, defined for
// this project's own targets by the option of that name, asks for the software type).

#include "Extended.h"

#if LDBL_MANT_DIG == 64 && (defined(__x86_64__) || defined(__i386__))
#define VARNEL_HARDWARE_EXTENDED 1
#else
#define VARNEL_HARDWARE_EXTENDED 0
#endif

#if VARNEL_HARDWARE_EXTENDED && !defined(VARNEL_SOFT_EXTENDED)
#define VARNEL_EXTENDED_IS_LONG_DOUBLE 1
#else
#define VARNEL_EXTENDED_IS_LONG_DOUBLE 0
#endif

static_assert(varnel::HardwareExtended == bool(VARNEL_HARDWARE_EXTENDED));
static_assert(varnel::ExtendedIsLongDouble == bool(VARNEL_EXTENDED_IS_LONG_DOUBLE),
              "VARNEL_SOFT_EXTENDED must be defined exactly where the build chose the software type");
