/*
 * Compiles a template's text into a flat list of instructions in a single pass. compile() runs a
 * Compiler, which takes tokens from the lexer, turns literals into Text instructions and hands
 * each block tag to the method its keyword selects. Blocks still open are kept on a stack, and
 * their forward jumps are filled in once the matching tag is reached. Names bound by for and with
 * get numbered slots, so a path is tied to its scope while compiling. Instructions refer to the
 * text by offset and length, and the Program carries that text with it.
 */
#include "compiler.h"

#include <algorithm>

#include "path.h"
#include "position.h"
#include "tarnel/text.h"
#include "white_space.h"

namespace tarnel::templates {

Result<Program, TemplateError> compile(std::string text) {
  // Lengths and instruction indexes are narrowed to 32 bits further down, so the size is limited
  // before any of them is computed.
  if (text.size() > kMaxTemplateSize) {
    return fail(TemplateError::compile({1, 0}, "The template is too large: it has more than 4294967294 bytes."));
  }
  Compiler compiler(std::move(text));
  auto program = compiler.run();
  if (!program) {
    CompileFault& fault = program.error();
    // Faults carry a byte offset, and the line and column are worked out only here, once compiling
    // has failed. The source is still in place then, because run() moves the program out only on
    // success.
    return fail(TemplateError::compile(place_at(compiler.source(), fault.offset), std::move(fault.reason)));
  }
  return std::move(program).value();
}

// The keyword must match in full, so "endifs" is not taken for "endif". A new block type needs an
// entry here and a method of the same signature.
const Compiler::BlockRule Compiler::kBlockRules[] = {
    {"if", &Compiler::compile_if},           {"else", &Compiler::compile_else},
    {"endif", &Compiler::compile_endif},     {"for", &Compiler::compile_for},
    {"endfor", &Compiler::compile_endfor},   {"with", &Compiler::compile_with},
    {"endwith", &Compiler::compile_endwith}, {"call", &Compiler::compile_call},
};

Compiler::Compiler(std::string text) : lexer_({}) {
  program_.source = std::move(text);
  // The view has to be taken after the move. A short string keeps its characters inside the
  // object, so a view of the parameter would not point at the stored copy.
  source_ = program_.source;
  lexer_ = Lexer(source_);
  // Layouts have about one instruction per 16 bytes and one step per 20; reserving that much
  // saves most of the copying while the lists grow.
  program_.code.reserve(source_.size() / 16);
  // For a layout of 3200 bytes this reserves 200 instructions and 160 steps. Both lists can still
  // grow past that.
  program_.steps.reserve(source_.size() / 20);
}

// Stops at the first fault. Blocks left open can be detected only after the last token, which is
// what finish() is for.
Result<Program, CompileFault> Compiler::run() {
  while (!lexer_.at_end()) {
    auto token = lexer_.next();
    if (!token) return token.take_failure();
    if (auto compiled = compile_token(*token); !compiled) return compiled.take_failure();
  }
  if (auto finished = finish(); !finished) return finished.take_failure();
  // Moving the text is harmless to the instructions, because they hold offsets into it and not
  // pointers.
  return std::move(program_);
}

Compiler::Status Compiler::compile_token(const Token& token) {
  if (token.kind == TokenKind::Literal) {
    compile_literal(token);
    return {};
  }
  // Trimming has to come before this tag emits anything, as it works on the last instruction. A
  // tag that directly follows another tag has no literal to trim.
  if (token.trim_left && previous_was_literal_) trim_previous_literal();
  previous_was_literal_ = false;
  trim_next_literal_ = token.trim_right;
  switch (token.kind) {
    // A comment emits nothing, but it has already updated the flags above, so its dashes trim the
    // neighbouring text like those of other tags.
    case TokenKind::Comment: return {};
    case TokenKind::BlockTag: return compile_block_tag(token);
    case TokenKind::ValueTag: return compile_value_tag(token);
    case TokenKind::Literal: break;
  }
  return {};
}

// A literal is output straight from the source. Its escaping backslashes (each right before a
// "{", since every "{" inside a literal is an escaped one) are left out by cutting the literal
// into pieces, one Text instruction each: up to a backslash, then on from its brace.
void Compiler::compile_literal(const Token& token) {
  const std::string_view raw = token.raw.in(source_);
  // A literal that yields no piece must not leave the index of an earlier one behind, or the next
  // trim would cut the wrong instruction.
  previous_literal_piece_.reset();
  std::size_t piece = 0;
  bool first = true;
  for (std::size_t brace = raw.find('{'); brace != std::string_view::npos; brace = raw.find('{', brace + 1)) {
    // In "a\{b" the brace is at 2, so the first piece has length 2 - 1 - 0 = 1 and is "a"; the
    // rest, "{b", starts at the brace. In "\{\{" the first piece is empty and gets dropped.
    compile_literal_piece({token.raw.offset + piece, brace - 1 - piece}, first);
    first = false;
    piece = brace;
  }
  compile_literal_piece({token.raw.offset + piece, raw.size() - piece}, first);
  previous_was_literal_ = true;
  trim_next_literal_ = false;
}

// Only the first piece can begin with white space and only the last can end with it: every
// other piece begins with a brace. So trimming never reaches past one piece.
void Compiler::compile_literal_piece(Slice piece, bool first) {
  if (first && trim_next_literal_) piece = trimmed_start(piece);
  // Leaves out empty pieces, such as the one before a leading escaped brace or a first piece that
  // was trimmed away.
  if (piece.length == 0) return;
  Instruction text;
  text.op = Op::Text;
  text.text = piece;
  previous_literal_piece_ = emit(text);
}

// The literal's last piece is the last instruction.
void Compiler::trim_previous_literal() {
  if (!previous_literal_piece_) return;
  Instruction& last = program_.code[*previous_literal_piece_];
  last.text.length = static_cast<std::uint32_t>(trim_end(last.text.in(source_)).size());
  // A literal of nothing but white space disappears. Jump targets that already point at its index
  // remain right, because the next instruction emitted takes that index.
  if (last.text.length == 0) program_.code.pop_back();
}

Compiler::Status Compiler::compile_value_tag(const Token& token) {
  const std::string_view inner = token.inner.in(source_);
  // The first bar ends the path. "page.content | unescaped" has it at 13, giving the path
  // "page.content" and the formatter name "unescaped".
  const std::size_t bar = inner.find('|');
  Instruction print;
  print.op = Op::Print;
  if (bar == std::string_view::npos) {
    auto path = path_at(token.inner);
    if (!path) return path.take_failure();
    print.path = *path;
    // A keyword refers to the innermost open loop. Outside any loop the slot is kNoLoop, and
    // compiling goes on.
    if (print.path.keyword != Keyword::None) print.slot = innermost_loop_slot();
  } else {
    // With a formatter the "@" keywords are ordinary names.
    auto path = plain_path_at(trimmed({token.inner.offset, bar}));
    if (!path) return path.take_failure();
    print.path = *path;
    print.text = trimmed({token.inner.offset + bar + 1, inner.size() - bar - 1});
    // An unknown name is no compile fault. The instruction keeps the name's place in the text
    // along with the Unknown mark.
    print.formatter = print.text.in(source_) == "unescaped" ? Formatter::Unescaped : Formatter::Unknown;
  }
  emit(print);
  return {};
}

Compiler::Status Compiler::compile_block_tag(const Token& token) {
  const std::string_view inner = token.inner.in(source_);
  // "for p in posts" splits into the keyword "for" and the arguments "p in posts".
  const std::size_t keyword_length = find_white_space(inner);
  BlockTag tag;
  tag.keyword = {token.inner.offset, keyword_length};
  tag.arguments = trimmed({token.inner.offset + keyword_length, inner.size() - keyword_length});
  const std::string_view keyword = tag.keyword.in(source_);
  for (const BlockRule& rule : kBlockRules) {
    if (rule.keyword == keyword) return (this->*rule.compile)(tag);
  }
  return fail(CompileFault{tag.keyword.offset, fill("Unknown block type '{}'", {keyword})});
}

Compiler::Status Compiler::compile_if(const BlockTag& tag) {
  Slice condition = tag.arguments;
  const std::string_view arguments = condition.in(source_);
  // "not" negates only as a word of its own; "notice" is an ordinary path.
  const bool negate = arguments.starts_with("not") && white_space_at(arguments, 3) != 0;
  // "not  @last" loses its first three bytes and then the white space, leaving "@last".
  if (negate) condition = trimmed({condition.offset + 3, condition.length - 3});
  auto path = path_at(condition);
  if (!path) return path.take_failure();
  Instruction branch;
  branch.op = Op::Branch;
  branch.negate = negate;
  branch.path = *path;
  if (branch.path.keyword != Keyword::None) branch.slot = innermost_loop_slot();
  // The branch's target is not known yet. The block remembers the branch's index so that the
  // matching else or endif can fill it in.
  open_blocks_.push_back({BlockKind::If, tag.keyword.offset, emit(branch)});
  return {};
}

Compiler::Status Compiler::compile_else(const BlockTag& tag) {
  if (auto none = expect_no_arguments(tag); !none) return none;
  if (!innermost_block_is(BlockKind::If) && !innermost_block_is(BlockKind::Else)) {
    return fail(CompileFault{tag.keyword.offset,
                             "Found a closing endif or else which doesn't match with a preceding if."});
  }
  Instruction jump;
  jump.op = Op::Jump;
  // The jump ends the first part and must be emitted before the branch gets its target, so that a
  // branch not taken lands behind it. For "{{ if a }}x{{ else }}y{{ endif }}" the code is 0
  // Branch, 1 Text, 2 Jump, 3 Text: the branch gets target 3, and endif later gives the jump
  // target 4.
  const std::uint32_t jump_index = emit(jump);
  OpenBlock& block = open_blocks_.back();
  program_.code[block.instruction].target = next_instruction();
  block = {BlockKind::Else, tag.keyword.offset, jump_index};
  return {};
}

Compiler::Status Compiler::compile_endif(const BlockTag& tag) {
  if (auto none = expect_no_arguments(tag); !none) return none;
  if (!innermost_block_is(BlockKind::If) && !innermost_block_is(BlockKind::Else)) {
    return fail(CompileFault{tag.keyword.offset,
                             "Found a closing endif or else which doesn't match with a preceding if."});
  }
  // Fills in the Jump if there was an else, otherwise the Branch itself. The target may equal the
  // size of the code when nothing follows the block.
  program_.code[open_blocks_.back().instruction].target = next_instruction();
  open_blocks_.pop_back();
  return {};
}

Compiler::Status Compiler::compile_for(const BlockTag& tag) {
  Slice name;
  Slice array;
  if (!split_arguments(tag.arguments, " in ", name, array)) {
    return fail(CompileFault{tag.arguments.offset,
                             fill("Unable to parse for block text '{}'", {tag.arguments.in(source_)})});
  }
  // The array is looked up outside the loop, before its name is bound.
  auto path = path_at(array);
  if (!path) return path.take_failure();
  Instruction begin;
  begin.op = Op::ForBegin;
  begin.path = *path;
  // The slot is the number of scopes open around the loop: 0 for an outermost one, 1 for one
  // inside it. Blocks that follow each other share a slot.
  begin.slot = open_scope_count();
  const std::uint32_t begin_index = emit(begin);
  open_loop_slots_.push_back(begin.slot);
  open_scope(BlockKind::For, tag.keyword.offset, name);
  // open_scope pushed the block with a placeholder index. endfor needs the real one to find the
  // loop's beginning.
  open_blocks_.back().instruction = begin_index;
  return {};
}

Compiler::Status Compiler::compile_endfor(const BlockTag& tag) {
  if (auto none = expect_no_arguments(tag); !none) return none;
  if (!innermost_block_is(BlockKind::For)) {
    return fail(CompileFault{tag.keyword.offset,
                             "Found a closing endfor which doesn't match with a preceding for."});
  }
  const std::uint32_t begin_index = open_blocks_.back().instruction;
  Instruction next;
  next.op = Op::ForNext;
  next.slot = program_.code[begin_index].slot;
  // Goes back to the first instruction of the body and not to ForBegin, so the loop is not started
  // again. "{{ for e in l }}x{{ endfor }}" becomes 0 ForBegin, 1 Text, 2 ForNext with target 1.
  next.target = begin_index + 1;
  emit(next);
  // Set after ForNext has been emitted, so that it points past the loop, at 3 in the example
  // above.
  program_.code[begin_index].target = next_instruction();
  open_loop_slots_.pop_back();
  close_scope();
  return {};
}

Compiler::Status Compiler::compile_with(const BlockTag& tag) {
  Slice value;
  Slice name;
  if (!split_arguments(tag.arguments, " as ", value, name)) {
    return fail(CompileFault{tag.arguments.offset,
                             fill("Expected 'as <path>' in with block, but found \"{}\" instead",
                                  {tag.arguments.in(source_)})});
  }
  // Resolved before the name is bound, so in "with a as a" the value is the outer "a".
  auto path = plain_path_at(value);
  if (!path) return path.take_failure();
  Instruction begin;
  begin.op = Op::WithBegin;
  begin.path = *path;
  begin.slot = open_scope_count();
  open_scope(BlockKind::With, tag.keyword.offset, name);
  open_blocks_.back().instruction = emit(begin);
  return {};
}

Compiler::Status Compiler::compile_endwith(const BlockTag& tag) {
  if (auto none = expect_no_arguments(tag); !none) return none;
  if (!innermost_block_is(BlockKind::With)) {
    return fail(CompileFault{tag.keyword.offset,
                             "Found a closing endwith that doesn't match with a preceeding with."});
  }
  // Emits no instruction: the binding ends at compile time, because later paths no longer resolve
  // to its slot.
  close_scope();
  return {};
}

Compiler::Status Compiler::compile_call(const BlockTag& tag) {
  Slice name;
  Slice value;
  if (!split_arguments(tag.arguments, " with ", name, value)) {
    return fail(CompileFault{tag.arguments.offset,
                             fill("Unable to parse call block text '{}'", {tag.arguments.in(source_)})});
  }
  auto path = plain_path_at(value);
  if (!path) return path.take_failure();
  Instruction call;
  call.op = Op::Call;
  // The name is stored as written and not looked up here, so a call to an unregistered template
  // still compiles.
  call.text = name;
  call.path = *path;
  emit(call);
  return {};
}

Compiler::Status Compiler::finish() {
  if (open_blocks_.empty()) return {};
  // With several blocks open, the innermost one is reported, at the place of its keyword.
  return fail(CompileFault{open_blocks_.back().keyword_offset,
                           "Expected block-closing tag, but reached the end of input."});
}

Compiler::Status Compiler::expect_no_arguments(const BlockTag& tag) const {
  if (tag.arguments.length == 0) return {};
  return fail(CompileFault{tag.arguments.offset, fill("Unexpected text '{}'", {tag.arguments.in(source_)})});
}

bool Compiler::innermost_block_is(BlockKind kind) const {
  return !open_blocks_.empty() && open_blocks_.back().kind == kind;
}

// Splits at the first occurrence of `separator`; both parts are trimmed.
bool Compiler::split_arguments(Slice arguments, std::string_view separator, Slice& before,
                               Slice& after) const {
  // The separators include their spaces, so "index in list" splits after "index" and not inside
  // it. For "p in posts" the match is at 1 and the second part starts at 1 + 4 = 5. A tab or line
  // feed beside the word does not match.
  const std::size_t at = arguments.in(source_).find(separator);
  if (at == std::string_view::npos) return false;
  before = trimmed({arguments.offset, at});
  const std::size_t rest = at + separator.size();
  after = trimmed({arguments.offset + rest, arguments.length - rest});
  return true;
}

// The scope that answers a path is the innermost open for/with bound to its first step.
Result<Path, CompileFault> Compiler::path_at(Slice text) {
  auto path = parse_path(source_, text, program_.steps);
  if (!path) return path;
  if (open_scope_names_.empty()) return path;
  const std::string_view first_step = program_.steps[path->first_step].text.in(source_);
  // A name whose scopes have all been closed stays in the map with an empty list, so finding it is
  // not enough to call it bound.
  if (auto found = scope_names_.find(first_step); found != scope_names_.end() && !found->second.empty()) {
    // The last entry is the innermost binding, so an inner block hides an outer one that uses the
    // same name.
    path->scope = found->second.back();
  }
  return path;
}

// A path where the "@" keywords, though they must be valid, are looked up like any name.
Result<Path, CompileFault> Compiler::plain_path_at(Slice text) {
  auto path = path_at(text);
  if (path) path->keyword = Keyword::None;
  return path;
}

void Compiler::open_scope(BlockKind kind, std::size_t keyword_offset, Slice name) {
  const std::string_view name_text = name.in(source_);
  // Must run before the name is added to open_scope_names_: the count is then still the slot that
  // the caller has given to its begin instruction.
  scope_names_[name_text].push_back(open_scope_count());
  open_scope_names_.push_back(name_text);
  // Records the deepest nesting, not the number of scopes. A for holding two with blocks in a row
  // uses slots 0 and 1 and needs two.
  program_.slot_count = std::max(program_.slot_count, open_scope_names_.size());
  open_blocks_.push_back({kind, keyword_offset, 0});
}

// Undoes open_scope for the innermost block. The name is read from open_scope_names_ before it is
// popped, and the outer binding of the same name, if there is one, applies again.
void Compiler::close_scope() {
  scope_names_[open_scope_names_.back()].pop_back();
  open_scope_names_.pop_back();
  open_blocks_.pop_back();
}

// Slots of with blocks are skipped: inside a with at slot 1 within a for at slot 0, "@last" gets
// slot 0.
std::uint32_t Compiler::innermost_loop_slot() const {
  return open_loop_slots_.empty() ? kNoLoop : open_loop_slots_.back();
}

std::uint32_t Compiler::open_scope_count() const {
  return static_cast<std::uint32_t>(open_scope_names_.size());
}

std::uint32_t Compiler::next_instruction() const { return static_cast<std::uint32_t>(program_.code.size()); }

// Turns the trimmed view back into an offset by its distance from the start of the source, which
// works because the view still points into that text. In "a  b" the slice at 1 of length 3 becomes
// the one at 3 of length 1.
Slice Compiler::trimmed_start(Slice text) const {
  const std::string_view view = trim_start(text.in(source_));
  return {static_cast<std::size_t>(view.data() - source_.data()), view.size()};
}

Slice Compiler::trimmed(Slice text) const {
  const std::string_view view = trim(text.in(source_));
  return {static_cast<std::size_t>(view.data() - source_.data()), view.size()};
}

// The index returned is what blocks store for filling in targets later. Indexes stay valid as the
// list grows, whereas a reference into it might not.
std::uint32_t Compiler::emit(Instruction instruction) {
  const std::uint32_t index = next_instruction();
  program_.code.push_back(instruction);
  return index;
}

}  // namespace tarnel::templates
