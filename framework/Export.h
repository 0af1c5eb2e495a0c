#pragma once

// The framework library is the host's public API: everything it declares is
// exported.
#define OVRIN_API __attribute__((visibility("default")))
