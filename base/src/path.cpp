#include "tarnel/base/path.h"

namespace tarnel {

std::string join_path(std::string_view path, std::string_view name) {
  if (!name.empty() && name.front() == '/') return std::string(name);
  std::string out;
  out.reserve(path.size() + 1 + name.size());
  out.append(path);
  if (!out.empty() && out.back() != '/') out.push_back('/');
  out.append(name);
  return out;
}

}  // namespace tarnel
