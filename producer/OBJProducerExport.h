#pragma once

// The plug-in is built with hidden visibility; only what carries this macro
// leaves the shared library.
#define OVRIN_OBJ_API __attribute__((visibility("default")))
