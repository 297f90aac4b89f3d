// A page body: the one-pass chain, the three steps (tokens, statements, HTML) and a plain second
// implementation of the language must agree on every body, in the HTML they produce and in the message
// they fail with.
#include <cstddef>
#include <cstdint>
#include <string>

#include "pellum/pellum.h"
#include "pellum_model.h"
#include "support.h"

namespace {

using tarnel::fuzz::require;

tarnel::Result<std::string> in_three_steps(const std::string& body) {
  auto tokens = pellum::lex_pellum(body);
  if (!tokens) return tokens.take_failure();
  auto statements = pellum::parse_pellum(*tokens);
  if (!statements) return statements.take_failure();
  return pellum::render_pellum(*statements);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string body = tarnel::fuzz::text_of(data, size);
  const auto at_once = pellum::pellum_to_html(body);
  const auto stepwise = in_three_steps(body);
  if (at_once.ok() != stepwise.ok()) {
    require(false, "both chains succeed or both fail", at_once ? stepwise.error() : at_once.error());
  }
  if (at_once) {
    require(*at_once == *stepwise, "both chains give the same HTML");
    tarnel::fuzz::require_utf8(*at_once, "the HTML is UTF-8");
  } else {
    require(at_once.error() == stepwise.error(), "both chains fail with the same message", at_once.error());
  }
  // The model recurses as deep as the body nests; longer bodies could take more stack than there is.
  if (body.size() > tarnel::fuzz::kModelInputLimit) return 0;
  const auto model = tarnel::fuzz::model_pellum_to_html(body);
  if (model.ok() != at_once.ok()) {
    require(false, "the model agrees on success", model ? at_once.error() : model.error());
  }
  if (model) {
    require(*model == *at_once, "the model gives the same HTML", *model);
  } else {
    require(model.error() == at_once.error(), "the model fails with the same message", model.error());
  }
  return 0;
}
