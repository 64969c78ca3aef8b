// The expression language of the code commands: integers, variables,
// character and stage values, the operators = + - * / %, brackets and the
// function rand. Assignments write back with each value's range and side
// effects.
#pragma once
#include <cstdint>
#include <string>

#include "flow/flow_context.h"

// Texts longer than this are refused (evaluation error, report line).
inline constexpr int kMaxCodeLength = 16384;
// Brackets and call arguments nested deeper than this are refused.
inline constexpr int kMaxCodeDepth = 200;

class ExprEvaluator {
 public:
  ExprEvaluator(FlowContext& ctx, FlowActor* chara) : m_ctx(ctx), m_chara(chara) {}

  // Resolves brackets and calls, then evaluates the flat rest. 0 after an error.
  std::int32_t Evaluate(const std::string& text);
  // Set by every error (with or without a box); the evaluation then ended.
  bool Failed() const { return m_bError; }

 private:
  struct Token;

  std::int32_t ResolveCalls(std::string text, int depth);
  std::int32_t EvalFlat(const std::string& text);
  bool MakeToken(const std::string& word, int object, Token& out);
  bool Assign(Token& left, const Token& right, std::int32_t& result);
  void Error(const std::string& message);
  void SilentError();
  void Stop() { m_bStop = true; }
  bool Ended() const { return m_bError || m_bStop; }

  FlowContext& m_ctx;
  FlowActor* m_chara;
  bool m_bError = false;
  bool m_bStop = false;  // ended with 0 without an error (a position that cannot be read)
};

// Evaluates the text for the character: 1 when it was evaluated, 0 after an
// error. HP or SP changed by the text (their maxima unchanged) go through
// the character's HP and SP change operations, applied once.
int ExecuteCode(FlowContext& ctx, const std::string& text, FlowActor* chara);

// Shows an error box (caption "エラー") with the text cut to the box's
// 1,024-byte buffer on a Shift-JIS character boundary.
void ShowFlowErrorBox(const std::string& text);
