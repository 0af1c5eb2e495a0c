/*
 * Hands each libFuzzer input to RunMTLInput and aborts on recorded faults.
 */
#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzEntry.h"
#include "fuzz/FuzzTarget.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return Ovrin::AbortOnFault(Ovrin::RunMTLInput({data, size}));
}
