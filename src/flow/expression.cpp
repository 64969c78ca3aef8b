/*
 * Evaluates the text of a code command for one character and writes its assignments back.
 * ResolveCalls first replaces each bracket and each rand call with its decimal value, recursing
 * into the inner text, and hands the flat rest to EvalFlat. EvalFlat splits that rest at spaces
 * and dots into tokens through MakeToken, which binds each keyword to a stored value and its
 * range. It then reduces the operators from the left, level by level: * / % first, then + -, then
 * =. Assign writes each result back through the value's reference and runs its follow-ups.
 * Evaluate resets m_bError and m_bStop, and either flag ends every loop early; ExecuteCode wraps
 * one evaluation and replays HP and SP changes through the character's change operations.
 */
#include "flow/expression.h"

#include <array>
#include <limits>
#include <string_view>
#include <vector>

#include "core/random.h"
#include "core/report.h"
#include "flow/compare.h"
#include "flow/status.h"
#include "platform/text.h"

namespace {

// Default range of a token: written values are clamped to -999999..999999 unless MakeToken sets a
// narrower range.
constexpr std::int32_t kVarLimit = 999999;

constexpr std::array<std::string_view, 1> kFunctions = {"rand"};
constexpr std::array<std::string_view, 6> kOperators = {"=", "+", "-", "*", "/", "%"};
// Level of each kOperators entry. EvalFlat reduces level 0 first, so "2 + 3 * 4" computes 3 * 4 =
// 12 and then 2 + 12 = 14, and "=" runs last on a right side that is fully computed.
constexpr std::array<int, 6> kOperatorLevel = {2, 1, 1, 0, 0, 0};
// Order matches enum Object, because EvalFlat uses the index Find returns as the object number.
constexpr std::array<std::string_view, 8> kObjects = {"my", "tg", "tg1", "tg2", "tg3", "tg4", "pl", "sys"};
constexpr std::array<std::string_view, 4> kFlowVariables = {"fA", "fB", "rA", "rB"};
// Order must match CharaKey: indices 0..7 are the variables v1..v8, and hp begins at 8.
constexpr std::array<std::string_view, 28> kCharaValues = {
    "v1",    "v2",    "v3",    "v4",    "v5",    "v6",    "v7",   "v8",    "hp",    "sp",
    "mhp",   "msp",   "cid",   "x_rel", "x_abs", "x_scr", "y_rel", "y_abs", "y_scr", "z",
    "mark",  "sight", "power", "imp",   "def",   "impd",  "stop", "getsc"};
constexpr std::array<std::string_view, 5> kStageValues = {"time", "scrlx", "scrly", "score", "life"};

// Indices into kCharaValues. The six positions kXRel..kYScr are contiguous, x before y and three
// modes each, so (index - kXRel) % 3 gives the same mode 0, 1 or 2 on both axes.
enum CharaKey {
  kV1 = 0,
  kHp = 8,
  kSp,
  kMhp,
  kMsp,
  kCid,
  kXRel,
  kXAbs,
  kXScr,
  kYRel,
  kYAbs,
  kYScr,
  kZ,
  kMark,
  kSight,
  kPower,
  kImp,
  kDef,
  kImpd,
  kStop,
  kGetsc,
};

enum Object { kMy = 0, kTg, kTg1, kTg2, kTg3, kTg4, kPl, kSys };

template <std::size_t N>
int Find(const std::array<std::string_view, N>& table, std::string_view word) {
  for (std::size_t i = 0; i < N; ++i)
    if (table[i] == word) return static_cast<int>(i);
  return -1;
}

// A decimal integer with an optional sign, as far as it reads; 0 when the
// text does not begin with a number. Saturates at the int32 bounds.
std::int32_t ReadNumber(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  std::int64_t v = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    v = v * 10 + (s[i] - '0');
    // Capping at 2^31 keeps the int64 from overflowing on long digit strings and still lets
    // "-2147483648" reach INT32_MIN; "99999999999" caps here and Clamp64 turns it into 2147483647.
    if (v > 2147483648LL) v = 2147483648LL;
  }
  if (negative) v = -v;
  return Clamp64(v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max());
}

// Adds in uint32 so overflow wraps modulo 2^32 instead of being signed overflow; 2147483647 + 1
// gives -2147483648. WrapSub and WrapMul work the same way.
std::int32_t WrapAdd(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
std::int32_t WrapSub(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}
std::int32_t WrapMul(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
}

// Index of the ")" that closes the "(" at open, or npos.
std::size_t MatchingBracket(const std::string& s, std::size_t open) {
  // Expects s[open] to be "(": depth rises to 1 there, and the first ")" that brings it back to 0
  // is the match.
  int depth = 0;
  for (std::size_t i = open; i < s.size(); ++i) {
    if (s[i] == '(') ++depth;
    if (s[i] == ')' && --depth == 0) return i;
  }
  return std::string::npos;
}

}  // namespace

// One word of a flat expression. A keyword holds its current value and, when it is writable, a
// reference, a range and, for character values, the owner.
struct ExprEvaluator::Token {
  enum Kind : std::int32_t { Number = 0, Variable = 1, FlowVariable = 2, CharaValue = 3, StageValue = 4, Operator = 5 };
  Kind kind = Number;
  std::int32_t value = 0;
  ValueRef storage;
  std::int32_t low = -kVarLimit;
  std::int32_t high = kVarLimit;
  std::int32_t index = 0;  // operator number, or the keyword's position in its table
  FlowActor* owner = nullptr;

  // Positions have no storage and are written through WritePosition, so they count as assignable
  // only with an owner.
  bool Assignable() const {
    return storage.Valid() || (kind == CharaValue && index >= kXRel && index <= kYScr && owner);
  }
};

void ShowFlowErrorBox(const std::string& text) {
  // The box formats into 1,024 bytes: cut there, never inside a double-byte character.
  constexpr std::size_t kLimit = 1023;
  std::size_t cut = 0;
  while (cut < text.size()) {
    // A lead byte that is the last byte of the text counts as a single byte.
    const std::size_t len =
        platform::IsSjisLead(static_cast<unsigned char>(text[cut])) && cut + 1 < text.size() ? 2 : 1;
    // A two-byte character starting at 1022 would end at 1024, past the limit, so the cut stays at
    // 1022.
    if (cut + len > kLimit) break;
    cut += len;
  }
  ErrorBoxPuts(text.substr(0, cut).c_str());
}

void ExprEvaluator::Error(const std::string& message) {
  m_bError = true;
  ShowFlowErrorBox(message);
}

void ExprEvaluator::SilentError() { m_bError = true; }

// Both flags are reset here, so one evaluator can run several texts.
std::int32_t ExprEvaluator::Evaluate(const std::string& text) {
  m_bError = false;
  m_bStop = false;
  if (text.size() > static_cast<std::size_t>(kMaxCodeLength)) {
    ReportPrintf("コードが長すぎます！(%d)", static_cast<int>(text.size()));
    SilentError();
    return 0;
  }
  const std::int32_t v = ResolveCalls(text, 0);
  // After an error or a stop the result is 0, but assignments made before that point stay stored.
  return Ended() ? 0 : v;
}

// w is a private copy that is rewritten in place. start marks where the current word begins, which
// is just after the last space.
std::int32_t ExprEvaluator::ResolveCalls(std::string w, int depth) {
  if (depth > kMaxCodeDepth) {
    ReportPuts("コードの括弧が深すぎます！");
    SilentError();
    return 0;
  }
  std::size_t start = 0;
  std::size_t i = 0;
  while (!Ended()) {
    if (i >= w.size()) return EvalFlat(w);
    const char c = w[i];
    if (c == ' ') {
      start = ++i;
      continue;
    }
    if (c != '(') {
      ++i;
      continue;
    }
    // A "(" at the start of a word is a plain bracket. One that follows a word, as in "rand(", is
    // a call or part of that word.
    if (i == start) {
      // A bracket: its value replaces it.
      const std::size_t close = MatchingBracket(w, i);
      if (close == std::string::npos) {
        Error("\")\"が見つかりません！");
        return 0;
      }
      const std::int32_t v = ResolveCalls(w.substr(i + 1, close - i - 1), depth + 1);
      if (Ended()) return 0;
      // "2 * (3 + 4)" becomes "2 * 7", and scanning resumes at the spliced number. A negative
      // result is spliced as "-5", which ReadNumber reads back.
      w = w.substr(0, start) + std::to_string(v) + w.substr(close + 1);
      i = start;
      continue;
    }
    const std::string name = w.substr(start, i - start);
    // Only a closing bracket is checked here; the brackets and their contents stay in the word
    // that EvalFlat receives.
    if (Find(kFunctions, name) < 0) {
      // Not a call: the word stays as it is, but its bracket must still close.
      if (MatchingBracket(w, i) == std::string::npos) {
        Error("\")\"が見つかりません！");
        return 0;
      }
      ++i;
      continue;
    }
    // A call: arguments split at commas outside inner brackets.
    std::vector<std::int32_t> args;
    std::string arg;
    int inner = 0;
    std::size_t k = i + 1;
    bool closed = false;
    // A comma or ")" at depth 0 ends an argument. Empty arguments are skipped, so "rand(1,,2)"
    // still has two arguments.
    for (; k < w.size(); ++k) {
      const char ch = w[k];
      if (inner == 0 && (ch == ',' || ch == ')')) {
        if (!arg.empty()) {
          args.push_back(ResolveCalls(arg, depth + 1));
          if (Ended()) return 0;
        }
        arg.clear();
        if (ch == ')') {
          closed = true;
          break;
        }
        continue;
      }
      if (ch == '(') ++inner;
      if (ch == ')') --inner;
      arg += ch;
    }
    if (!closed) {
      Error("関数 " + name + " で\")\"が見つかりません！");
      return 0;
    }
    // rand takes exactly two arguments, and every name in kFunctions is handled as rand.
    if (args.size() != 2) {
      Error("関数 " + name + " の引数が不正です！");
      return 0;
    }
    const std::int32_t v = RandRange(args[0], args[1]);
    // The text from the function name through its ")" is replaced by the value.
    w = w.substr(0, start) + std::to_string(v) + w.substr(k + 1);
    i = start;
  }
  // Reached only once an error or a stop has ended the loop.
  return 0;
}

// Tries in order: operator, C/S list entry, flow variable, character value, stage value. Any other
// word becomes a number through ReadNumber, so an unknown word such as "abc" is 0.
bool ExprEvaluator::MakeToken(const std::string& word, int object, Token& t) {
  t = Token{};
  const int op = Find(kOperators, word);
  if (op >= 0) {
    t.kind = Token::Operator;
    t.index = op;
    return true;
  }

  // The object the word belongs to: the executing character unless a prefix named another.
  FlowActor* owner = m_chara;
  if (object > kSys) {
    Error("オブジェクトの設定エラー!");
    return false;
  }
  switch (object) {
    case kTg:
    case kTg1: owner = m_chara ? m_chara->Target(1) : nullptr; break;
    case kTg2:
    case kTg3:
    // tg2..tg4 select target slots 2..4 (for kTg2, kTg2 - kTg2 + 2 = 2). tg and tg1 both select
    // slot 1.
    case kTg4: owner = m_chara ? m_chara->Target(object - kTg2 + 2) : nullptr; break;
    case kPl: owner = m_ctx.PlayingHero(); break;
    case kSys: owner = nullptr; break;
    default: break;
  }
  // A sys prefix is excluded here because its owner is null by design.
  if (object >= kTg && object <= kPl && !owner) {
    SilentError();  // a missing target ends the evaluation without a box
    return false;
  }

  // EvalFlat never passes an empty word. "C12" reaches entry 12 of the common values, and "S"
  // alone reads entry 0 of the stage values.
  if (word[0] == 'C' || word[0] == 'S') {
    auto& list = word[0] == 'C' ? m_ctx.CommonValues() : m_ctx.StageValues();
    std::int32_t& v = list.At(ReadNumber(std::string_view(word).substr(1)));
    t.kind = Token::Variable;
    t.storage = ValueRef(&v);
    t.value = v;
    return true;
  }

  const int fv = Find(kFlowVariables, word);
  if (fv >= 0) {
    std::int32_t* slot = m_ctx.ResultSlot();
    if (!slot) {
      SilentError();
      return false;
    }
    // fv % 2 sends fA and rA to slot[0] and fB and rB to slot[1].
    std::int32_t& v = slot[fv % 2];
    t.kind = Token::FlowVariable;
    t.index = fv;
    t.storage = ValueRef(&v);
    t.value = v;
    return true;
  }

  const int cv = Find(kCharaValues, word);
  if (cv >= 0) {
    if (!owner) {
      // "sys." names no character: handled like a missing target.
      SilentError();
      return false;
    }
    t.kind = Token::CharaValue;
    t.index = cv;
    t.owner = owner;
    auto field = [&](CharaStatus s, std::int32_t low, std::int32_t high) {
      t.storage = owner->Status(s);
      t.value = t.storage.Get();
      t.low = low;
      t.high = high;
    };
    // v1..v8 map to list entries 1..8 and keep the default range.
    if (cv < kHp) {
      std::int32_t& v = owner->Variables().At(cv + 1);
      t.storage = ValueRef(&v);
      t.value = v;
      return true;
    }
    switch (cv) {
      // The upper bound is the maximum as read when the token is made.
      case kHp: field(CharaStatus::Hp, 0, owner->Status(CharaStatus::MaxHp).Get()); break;
      case kSp: field(CharaStatus::Sp, 0, owner->Status(CharaStatus::MaxSp).Get()); break;
      case kMhp: field(CharaStatus::MaxHp, 1, kVarLimit); break;
      case kMsp: field(CharaStatus::MaxSp, 1, kVarLimit); break;
      case kCid: field(CharaStatus::CharaId, 0, 99); break;
      case kZ: field(CharaStatus::Layer, 0, 7); break;
      case kMark: field(CharaStatus::Mark, 0, 119); break;
      case kSight: field(CharaStatus::Sight, 0, 40); break;
      case kPower: field(CharaStatus::Power, -kVarLimit, kVarLimit); break;
      case kImp: field(CharaStatus::Impact, -20, 20); break;
      case kDef: field(CharaStatus::Defence, 0, kVarLimit); break;
      case kImpd: field(CharaStatus::ImpactDefence, 0, 20); break;
      case kStop: field(CharaStatus::Stop, 0, 200); break;
      case kGetsc: field(CharaStatus::DefeatScore, -kVarLimit, kVarLimit); break;
      default: {
        // Positions: read with y at the centre; written through a warp.
        const int mode = (cv - kXRel) % 3;
        const bool ok = cv <= kXScr ? ReadPositionX(m_ctx, owner, mode, m_chara, t.value)
                                    : ReadPositionY(m_ctx, owner, mode, 0, m_chara, t.value);
        // An unreadable position stops the evaluation with 0 and no error.
        if (!ok) {
          Stop();
          return false;
        }
        t.low = -16384;
        t.high = 16384;
        break;
      }
    }
    return true;
  }

  const int sv = Find(kStageValues, word);
  if (sv >= 0) {
    const StageStatus which = sv == 0 ? StageStatus::Time
                              : sv == 1 ? StageStatus::ScrollX
                              : sv == 2 ? StageStatus::ScrollY
                              : sv == 3 ? StageStatus::Score
                                        : StageStatus::Lives;
    t.kind = Token::StageValue;
    t.index = sv;
    t.storage = m_ctx.Stage(which);
    t.value = t.storage.Get();
    const StatusRange range = StageStatusRange(static_cast<int>(which));
    t.low = range.low;
    t.high = range.high;
    // Unlimited lives read as 0 or 100 depending on c819. Pinning the range makes any write clamp
    // back to kUnlimitedLives.
    if (which == StageStatus::Lives && t.value == kUnlimitedLives) {
      t.value = m_ctx.Switches().c819 ? 0 : 100;
      t.low = t.high = kUnlimitedLives;  // cannot be changed
    }
    return true;
  }

  t.kind = Token::Number;
  t.value = ReadNumber(word);
  return true;
}

// The right value is clamped to the left value's range, and that clamped value becomes the
// expression's result. With a maximum of 50, "hp = 80" stores 50 and yields 50.
bool ExprEvaluator::Assign(Token& left, const Token& right, std::int32_t& result) {
  std::int32_t v = right.value;
  Clamp(v, left.low, left.high);
  result = v;
  if (left.kind == Token::CharaValue && left.index >= kXRel && left.index <= kYScr) {
    const bool x = left.index <= kXScr;
    const int mode = (left.index - kXRel) % 3;
    // The y reference depends on c896, while x always uses 0.
    const int yRef = m_ctx.Switches().c896 ? 0 : 2;
    WritePosition(m_ctx, *left.owner, x ? 0 : 1, v, mode, x ? 0 : yRef);
    return true;
  }
  left.storage.Set(v);
  if (left.kind == Token::CharaValue) {
    FlowActor& owner = *left.owner;
    switch (left.index) {
      case kHp:
        // Only another character's HP dropping below 1 sets the death check.
        if (&owner != m_chara && v < 1) m_ctx.SetDeathCheck();
        break;
      // Lowering a maximum clamps the current value: with hp at 80, "mhp = 50" also sets hp to 50.
      case kMhp: {
        const ValueRef hp = owner.Status(CharaStatus::Hp);
        std::int32_t h = hp.Get();
        hp.Set(Clamp(h, 0, v));
        break;
      }
      case kMsp: {
        const ValueRef sp = owner.Status(CharaStatus::Sp);
        std::int32_t s = sp.Get();
        sp.Set(Clamp(s, 0, v));
        break;
      }
      case kSight:
        if (owner.IsHero()) owner.RefreshSight();
        break;
      default: break;
    }
  } else if (left.kind == Token::StageValue) {
    // Index 1 is scrlx and index 2 is scrly, so the view picks up that axis's new speed.
    if (left.index == 1) m_ctx.ApplyScrollSpeed(0);
    if (left.index == 2) m_ctx.ApplyScrollSpeed(1);
  }
  return true;
}

std::int32_t ExprEvaluator::EvalFlat(const std::string& w) {
  std::vector<Token> tokens;
  std::int32_t last = 0;
  std::string word;
  int object = kMy;
  bool afterPrefix = false;
  int words = 0;
  // The extra pass at i == size reads a space, which flushes the final word.
  for (std::size_t i = 0; i <= w.size(); ++i) {
    const char c = i < w.size() ? w[i] : ' ';
    // "tg.hp" sets the object for the next word only. An unknown prefix is an error when it is the
    // first word or follows another prefix, as in "tg.foo.hp".
    if (c == '.') {
      const int prefix = Find(kObjects, word);
      if (prefix < 0) {
        if (words == 0 || afterPrefix) {
          Error("オブジェクト \"" + word + ".\" が認識できません！");
          return 0;
        }
        object = kMy;  // an unknown prefix elsewhere is dropped
        afterPrefix = false;
      } else {
        object = prefix;
        afterPrefix = true;
      }
      ++words;
      word.clear();
      continue;
    }
    if (c != ' ') {
      word += c;
      continue;
    }
    if (word.empty()) continue;
    Token t;
    if (!MakeToken(word, object, t)) return 0;
    last = t.value;
    tokens.push_back(t);
    object = kMy;
    afterPrefix = false;
    ++words;
    word.clear();
  }

  // Each pass takes the leftmost operator of the level, so operators of one level associate to the
  // left.
  for (int level = 0; level <= 2; ++level) {
    for (;;) {
      std::size_t k = 0;
      while (k < tokens.size() &&
             !(tokens[k].kind == Token::Operator && kOperatorLevel[static_cast<std::size_t>(tokens[k].index)] == level))
        ++k;
      if (k == tokens.size()) break;
      const int op = tokens[k].index;
      // An operator at either end of the token list has no operand on that side.
      if (k == 0 || k + 1 >= tokens.size()) {
        // An operator without an operand on either side.
        Error(op == 0 && k == 0 ? "代入先が不正です！" : "演算子のエラー（未定義？）");
        return 0;
      }
      Token& l = tokens[k - 1];
      const Token& r = tokens[k + 1];
      std::int32_t result = 0;
      switch (op) {
        case 0:
          if (!l.Assignable()) {
            Error("代入先が不正です！");
            return 0;
          }
          Assign(l, r, result);
          break;
        case 1: result = WrapAdd(l.value, r.value); break;
        case 2: result = WrapSub(l.value, r.value); break;
        case 3: result = WrapMul(l.value, r.value); break;
        case 4:
        case 5:
          if (r.value == 0) {
            Error("0除算が行われました！(" + w + ")");
            return 0;
          }
          // Dividing INT32_MIN by -1 would overflow, so division by -1 is done as a wrapping
          // negation. Other divisions truncate toward zero: -7 / 2 = -3 and -7 % 2 = -1.
          if (r.value == -1) {
            // INT_MIN / -1 wraps to INT_MIN; any remainder by -1 is 0.
            result = op == 4 ? WrapSub(0, l.value) : 0;
          } else {
            result = op == 4 ? l.value / r.value : l.value % r.value;
          }
          break;
        default: break;
      }
      Token n;
      n.kind = Token::Number;
      n.value = result;
      last = result;
      const auto at = tokens.begin() + static_cast<std::ptrdiff_t>(k - 1);
      // With c752, "2 + 3 * 4" goes from [2 + 3 * 4] to [2 + 12 4] to [14 12 4] and returns 14.
      // Without it, the tokens become [2 + 12] and then [14].
      if (m_ctx.Switches().c752) {
        // Older projects: only the left operand and the operator give way.
        *at = n;
        tokens.erase(at + 1);
      } else {
        *at = n;
        tokens.erase(at + 1, at + 3);
      }
    }
  }
  // The result of the last reduction, or the value of the last token when no operator ran; "hp"
  // alone returns the HP.
  return last;
}

int ExecuteCode(FlowContext& ctx, const std::string& text, FlowActor* chara) {
  // Snapshot taken before the evaluation, against which changed HP and SP are detected.
  std::int32_t maxHp = 0, hp = 0, sp = 0, maxSp = 0;
  if (chara) {
    maxHp = chara->Status(CharaStatus::MaxHp).Get();
    hp = chara->Status(CharaStatus::Hp).Get();
    sp = chara->Status(CharaStatus::Sp).Get();
    maxSp = chara->Status(CharaStatus::MaxSp).Get();
  }
  ExprEvaluator ev(ctx, chara);
  ev.Evaluate(text);
  if (ev.Failed()) return 0;
  if (chara) {
    // The assignment has stored the new value and it stays. The change
    // operation then runs with the difference, starting from the old value
    // so that the difference is not added a second time; its refusal (an
    // invincible character loses no HP to an ordinary change) does not undo
    // what the code stored, so the stored value is put back after it. A
    // character whose HP is now 0 is defeated by its frame's HP check, as
    // after any other change.
    const auto settle = [](const ValueRef& ref, std::int32_t before, std::int32_t after, const auto& change) {
      ref.Set(before);
      change(WrapSub(after, before));
      ref.Set(after);
    };
    const ValueRef hpRef = chara->Status(CharaStatus::Hp);
    const std::int32_t newHp = hpRef.Get();
    // A changed HP goes through ChangeHp only while the maximum is unchanged. Going from 30 to 10
    // calls ChangeHp(-20) from 30 and then stores 10 again.
    if (newHp != hp && chara->Status(CharaStatus::MaxHp).Get() == maxHp)
      settle(hpRef, hp, newHp, [&](std::int32_t d) { chara->ChangeHp(d, 0); });
    const ValueRef spRef = chara->Status(CharaStatus::Sp);
    const std::int32_t newSp = spRef.Get();
    if (newSp != sp && chara->Status(CharaStatus::MaxSp).Get() == maxSp)
      settle(spRef, sp, newSp, [&](std::int32_t d) { chara->ChangeSp(d, 0); });
  }
  return 1;
}
