// A page body: the program's chain and a plain second implementation of the language must agree on
// every body, in the HTML they produce and in the message they fail with.
#include <cstddef>
#include <cstdint>
#include <string>

#include "pellum/pellum.h"
#include "pellum_model.h"
#include "support.h"

using tarnel::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string body = tarnel::fuzz::text_of(data, size);
  const auto html = pellum::pellum_to_html(body);
  if (html) tarnel::fuzz::require_utf8(*html, "the HTML is UTF-8");
  // The model recurses as deep as the body nests; longer bodies could take more stack than there is.
  if (body.size() > tarnel::fuzz::kModelInputLimit) return 0;
  const auto model = tarnel::fuzz::model_pellum_to_html(body);
  if (model.ok() != html.ok()) {
    require(false, "the model agrees on success", model ? html.error() : model.error());
  }
  if (model) {
    require(*model == *html, "the model gives the same HTML", *model);
  } else {
    require(model.error() == html.error(), "the model fails with the same message", model.error());
  }
  return 0;
}
