// The quoted form must accept any valid UTF-8 text and always produce valid UTF-8 between two quotes.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "tarnel/base/text.h"
#include "tarnel/base/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!tarnel::utf8::is_valid(text)) return 0;
  const std::string out = tarnel::quoted(text);
  if (out.size() < 2 || out.front() != '"' || out.back() != '"' || !tarnel::utf8::is_valid(out)) std::abort();
  return 0;
}
