#pragma once
// The compiler reads the lexer's tokens and writes a Program. Open blocks are kept on an explicit
// stack, so nesting depth costs memory, never call-stack depth.

#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "lexer.h"
#include "program.h"
#include "tarnel/result.h"
#include "tarnel/templates/template.h"

namespace tarnel::templates {

/// Compiles a whole template text, which the program keeps; the first failure stops.
Result<Program, TemplateError> compile(std::string text);

class Compiler {
 public:
  explicit Compiler(std::string text);
  Result<Program, CompileFault> run();
  /// The text being compiled; valid until run() hands the program out.
  std::string_view source() const { return source_; }

 private:
  using Status = Result<void, CompileFault>;

  enum class BlockKind : std::uint8_t { If, Else, For, With };
  struct OpenBlock {
    BlockKind kind;
    std::size_t keyword_offset;
    std::uint32_t instruction;  // the Branch or Jump to patch, or the ForBegin
  };
  struct BlockTag {
    Slice keyword;
    Slice arguments;
  };
  struct BlockRule {
    std::string_view keyword;
    Status (Compiler::*compile)(const BlockTag&);
  };
  static const BlockRule kBlockRules[];

  Status compile_token(const Token& token);
  void compile_literal(const Token& token);
  void compile_literal_piece(Slice piece, bool first);
  void trim_previous_literal();
  Status compile_value_tag(const Token& token);
  Status compile_block_tag(const Token& token);

  Status compile_if(const BlockTag& tag);
  Status compile_else(const BlockTag& tag);
  Status compile_endif(const BlockTag& tag);
  Status compile_for(const BlockTag& tag);
  Status compile_endfor(const BlockTag& tag);
  Status compile_with(const BlockTag& tag);
  Status compile_endwith(const BlockTag& tag);
  Status compile_call(const BlockTag& tag);
  Status finish();

  Status expect_no_arguments(const BlockTag& tag) const;
  bool innermost_block_is(BlockKind kind) const;
  bool split_arguments(Slice arguments, std::string_view separator, Slice& before, Slice& after) const;
  Result<Path, CompileFault> path_at(Slice text);
  Result<Path, CompileFault> plain_path_at(Slice text);
  void open_scope(BlockKind kind, std::size_t keyword_offset, Slice name);
  void close_scope();
  std::uint32_t innermost_loop_slot() const;
  std::uint32_t open_scope_count() const;
  /// The index the next instruction gets.
  std::uint32_t next_instruction() const;
  Slice trimmed(Slice text) const;
  Slice trimmed_start(Slice text) const;
  std::uint32_t emit(Instruction instruction);

  std::string_view source_;
  Lexer lexer_;
  Program program_;
  std::vector<OpenBlock> open_blocks_;
  // The names bound by the open for/with blocks: the scope slots of each name, innermost last.
  std::unordered_map<std::string_view, std::vector<std::uint32_t>> scope_names_;
  std::vector<std::string_view> open_scope_names_;
  std::vector<std::uint32_t> open_loop_slots_;

  // Trimming state: whether the previous token was a literal, the Text instruction holding its
  // last piece (if any text was left), and whether the previous tag asked to trim the literal
  // that follows it.
  bool previous_was_literal_ = false;
  std::optional<std::uint32_t> previous_literal_piece_;
  bool trim_next_literal_ = false;
};

}  // namespace tarnel::templates
