// The libFuzzer entry of one target, chosen when the file is compiled (ZENT_FUZZ_TARGET).
#include <cstddef>
#include <cstdint>

#include "targets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return zent::fuzz::ZENT_FUZZ_TARGET(data, size);
}
