// The registry store's file: its text read into a key tree, written out, and the written text read
// to the same tree again (its names and values read through the program's one UTF-8 decoder, which
// the text target fuzzes on its own).
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "platform/registry_store/registry_tree.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input = qav::fuzz::Bytes(data, size);
  const std::unique_ptr<qav::RegistryKeyNode> tree = qav::ParseRegistryFile(input);
  if (!tree) return 0;
  const std::string written = qav::SerializeRegistryFile(*tree);
  const std::unique_ptr<qav::RegistryKeyNode> again = qav::ParseRegistryFile(written);
  if (!again || qav::SerializeRegistryFile(*again) != written) __builtin_trap();
  return 0;
}
