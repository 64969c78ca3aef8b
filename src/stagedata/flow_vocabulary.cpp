/*
 * Holds the constant command-kind tables for chara and item commands, the bounds and defaults of
 * the shot pattern and trajectory parameters, and the input-to-direction mapping. The item table
 * is built at compile time from the chara table, so the two stay in step. FlowCommand::Normalize
 * sizes each command's parameter list through CommandParamCount.
 */
#include "stagedata/flow_vocabulary.h"

#include <array>

namespace {

constexpr std::array<CommandKind, kCharaCommandKindCount> kCharaKinds{{
    {"", 0},
    {"ウエイト", 0},
    {"直線移動", 0},
    {"地上折り返し移動", 0},
    {"円移動", 0},
    {"突撃移動", 0},
    {"誘導移動", 0},
    {"画面外回避移動", 0},
    {"移動の無効化", 0},
    {"向き変更", 1},
    {"ジャンプ", 5},
    {"ショット", 0},
    {"ソード", 0},
    {"ブロック召喚", 1},
    {"キャラ召喚", 1},
    {"アイテム召喚", 0},
    {"フローの操作", 5},
    {"ステージクリア", 11},
    {"ゲームウエイト", 1},
    {"メッセージ", 21},
    {"ワープ", 1},
    {"ターゲットの設定", 17},
    {"ステータスの操作", 25},
    {"ステータスの操作2", 6},
    {"消滅", 4},
    {"アイテムの取得", 2},
    {"グラフィックの変更", 3},
    {"基本アニメセットの変更", 1},
    {"アニメの実行", 2},
    {"エフェクトの実行", 10},
    {"キャラエフェクトの実行", 3},
    {"画面エフェクトの実行", 3},
    {"ピクチャーの表示", 16},
    {"画面の色を変更", 8},
    {"背景の変更", 2},
    {"効果音の再生", 1},
    {"BGMの再生", 2},
    {"コードの実行", 0},
    {"アレンジ", 5},
    {"ループ", 2},
}};

// Item kind k (2..24) is chara kind k + 15.
constexpr std::array<CommandKind, kItemCommandKindCount> MakeItemKinds() {
  std::array<CommandKind, kItemCommandKindCount> a{};
  a[0] = {"", 0};
  a[1] = {"フローの変更", 2};
  // Entry k copies chara entry k+15; for the last item kind, 24, that is chara kind 39, the last
  // chara entry.
  for (int k = 2; k < kItemCommandKindCount; ++k) a[static_cast<std::size_t>(k)] = kCharaKinds[static_cast<std::size_t>(k + 15)];
  return a;
}
constexpr std::array<CommandKind, kItemCommandKindCount> kItemKinds = MakeItemKinds();

// kNone fills the slots that a pattern or trajectory does not use.
constexpr ParamDescriptor kNone{"", 0, 0, 0};
constexpr ParamDescriptor kGap{"間隔(hbl)", 0, 40, 0};

constexpr std::array<ParamDescriptor, 18> kShotPatternParams{{
    kGap, kNone, kNone,
    kGap, kNone, kNone,
    {"角度", 0, 180, 30}, kNone, kNone,
    kGap, {"列の数", 1, 50, 1}, {"列の間隔(hbl)", 0, 40, 0},
    kNone, kNone, kNone,
    {"距離(hbl)", 0, 40, 6}, kNone, kNone,
}};

constexpr ParamDescriptor kCourse{"軌道変更(hbl)", 0, 40, 0};
constexpr ParamDescriptor kSide{"対象勢力", 0, 7, 0};
constexpr ParamDescriptor kHomeStart{"誘導開始(hbl)", 0, 40, 0};
constexpr ParamDescriptor kHomeEnd{"誘導終了(hbl)", 0, 999, 999};

constexpr std::array<ParamDescriptor, 30> kTrajectoryParams{{
    kNone, kNone, kNone,
    kCourse, kNone, kNone,
    kCourse, kSide, kNone,
    kCourse, kNone, kNone,
    kHomeStart, kHomeEnd, kNone,
    kHomeStart, kHomeEnd, kSide,
    kHomeStart, kHomeEnd, kNone,
    kHomeStart, kHomeEnd, kSide,
    {"波の最大(hbl)", 0, 100, 4}, {"波の速度", 0, 100, 4}, {"開始角度", 0, 359, 0},
    kCourse, kNone, kNone,
}};

// Input direction slot -> direction number (0 front, 2 left, 3 right, 6 up,
// 7 down, 8..11 the diagonals).
constexpr int kInputToDirection[10] = {0, 2, 3, 6, 7, 8, 9, 10, 11, 0};

}  // namespace

std::span<const CommandKind> CharaCommandKinds() { return kCharaKinds; }
std::span<const CommandKind> ItemCommandKinds() { return kItemKinds; }

int CommandParamCount(int itemFlag, int kind) {
  std::span<const CommandKind> table = itemFlag != 0 ? ItemCommandKinds() : CharaCommandKinds();
  // Negative kinds and kinds past the chosen table both give 0.
  if (kind < 0 || static_cast<std::size_t>(kind) >= table.size()) return 0;
  return table[static_cast<std::size_t>(kind)].paramCount;
}

std::span<const ParamDescriptor> ShotPatternParams() { return kShotPatternParams; }
std::span<const ParamDescriptor> TrajectoryParams() { return kTrajectoryParams; }

int DirectionFromInput(int input, int keepNeutral, int facing, int replayVersion) {
  // A facing of 0 gives direction 2; any other value gives 3.
  const int facingDir = facing != 0 ? 3 : 2;
  auto table = [](int n) { return (n >= 0 && n <= 9) ? kInputToDirection[n] : 0; };
  // Neutral kept: only "no input" turns into the facing direction; slot 9
  // gives front. Otherwise slot 9 also counts as no input.
  auto keep = [&](int n) { return n == 0 ? facingDir : table(n); };
  auto noKeep = [&](int n) { return (n == 0 || n == 9) ? facingDir : table(n); };
  // Replay versions 0..777 always keep neutral and 778..779 never do, whatever keepNeutral says;
  // outside replays and from 780 on, keepNeutral decides. Example, input 9 and facing 1: keep
  // gives table(9)=0, noKeep gives 3.
  if (replayVersion >= 0 && replayVersion <= 777) return keep(input);
  if (replayVersion == 778 || replayVersion == 779) return noKeep(input);
  return keepNeutral != 0 ? keep(input) : noKeep(input);
}
