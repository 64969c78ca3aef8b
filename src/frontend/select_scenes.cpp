/*
 * Two ListScene lists that start one stage outside the story. The challenge list counts either
 * every challenge stage or only those opened in the progress, builds each stage's file name from
 * its 1-based number, and reloads the ranking for the highlighted stage whenever the cursor moves.
 * Confirming there loads the stage, sets the stage number and lives, and stores the row and scroll
 * in the context. The free list reads the stage folder once in Init, sorts the names by their
 * case-folded Unicode form, and on confirm passes the chosen path to the context's stage starter.
 * In both lists button bit 2 goes back to the title.
 */
#include "frontend/select_scenes.h"

#include <algorithm>

#include "audio/sound_effect.h"
#include "core/paths.h"
#include "core/report.h"
#include "core/tables.h"
#include "frontend/frontend_context.h"
#include "frontend/frontend_scenes.h"
#include "frontend/menu_cursor.h"
#include "gfx/font.h"
#include "gfx/gfx.h"
#include "input/input_device.h"
#include "platform/text.h"
#include "progress/number_format.h"
#include "progress/progress_data.h"
#include "progress/ranking.h"
#include "progress/text_util.h"
#include "project/system_data.h"
#include "project/user_options.h"
#include "stagedata/game_values.h"

namespace {
constexpr DWORD kTransparent = 1;
constexpr int kChallengeMusic = 2, kFreeMusic = 3;
// Challenge rows are 32 pixels high and free rows 16, which is why the pages differ in size.
constexpr int kChallengeRows = 10, kFreeRows = 20;

// The code points of UTF-8 text (the converter's output is well formed).
std::u32string CodePoints(const std::string& utf8) {
  std::u32string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    // The lead byte gives the sequence length: below 0x80 one byte, below 0xE0 two, below 0xF0
    // three, otherwise four.
    const int extra = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
    // Only the lead byte's payload bits are kept; for "é" (C3 A9), C3 & 1F gives 3, and then (3 <<
    // 6) | (A9 & 3F) gives 0xE9.
    char32_t cp = extra == 0 ? c : extra == 1 ? (c & 0x1Fu) : extra == 2 ? (c & 0x0Fu) : (c & 0x07u);
    // The loop stops at the end of the string, so a cut-off sequence yields a partial value
    // instead of reading past the end.
    for (int k = 1; k <= extra && i + k < utf8.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3Fu);
    out.push_back(cp);
    i += static_cast<std::size_t>(extra) + 1;
  }
  return out;
}

// A letter's upper-case partner, for the scripts Shift-JIS names can hold:
// Latin (also full width), Greek, Cyrillic and the small Roman numerals.
// Names compare as the file system of the original platform lists them:
// case-insensitive by Unicode, every letter folded to its upper case.
char32_t FoldCase(char32_t c) {
  if (c >= U'a' && c <= U'z') return c - 0x20;
  // Latin-1 à to þ map to À to Þ; F7, the division sign, is left alone.
  if ((c >= 0xE0 && c <= 0xFE && c != 0xF7)) return c - 0x20;
  // The capital of ÿ lies outside Latin-1, at U+0178.
  if (c == 0xFF) return 0x178;
  // Final sigma ς folds to Σ, the same as σ.
  if (c >= 0x3B1 && c <= 0x3C9) return c == 0x3C2 ? 0x3A3 : c - 0x20;
  if (c >= 0x430 && c <= 0x44F) return c - 0x20;
  // Cyrillic ѐ to џ lie 0x50 above their capitals Ѐ to Џ.
  if (c >= 0x450 && c <= 0x45F) return c - 0x50;
  // Small Roman numerals ⅰ to ⅿ map to Ⅰ to Ⅿ.
  if (c >= 0x2170 && c <= 0x217F) return c - 0x10;
  if (c >= 0xFF41 && c <= 0xFF5A) return c - 0x20;
  return c;
}

std::u32string FoldedName(const std::string& sjis) {
  // The Shift-JIS bytes are converted first, so that folding works on code points.
  std::u32string name = CodePoints(platform::SjisToUtf8(sjis));
  for (char32_t& c : name) c = FoldCase(c);
  return name;
}
}  // namespace

std::string ChallengeStageName(int n) {
  // The number is zero-padded to two digits, so 100 and above print with three.
  return Format("%s%02d-1.%s", PathTable[42].c_str(), n, FileKindTable[1].c_str());
}

// ---- challenge select

ChallengeSelectScene::ChallengeSelectScene(FrontendContext& ctx) : ListScene(ctx, SceneChallengeSelect, 15) {}

void ChallengeSelectScene::UpdateCounts() {
  const SystemData& sys = *m_ctx.system;
  // With m_bChallengeAll every stage is listed; otherwise only the opened ones are, and a negative
  // count becomes 0.
  m_nCount = sys.m_bChallengeAll ? sys.m_nChallengeCount : m_ctx.progress->m_nChallengesOpen;
  m_nCount = std::max(m_nCount, 0);
  m_nVisible = std::max(0, std::min(kChallengeRows, m_nCount - m_nFirst));
}

void ChallengeSelectScene::Select(int n) {
  ProgressData& p = *m_ctx.progress;
  // n is 1-based. The ranking for the stage is loaded with the progress's stage base and variable
  // settings.
  p.SetCurrentStage(ChallengeStageName(n).c_str(), 0, 0, 0);
  if (m_ctx.rankingOn && *m_ctx.rankingOn && m_ctx.ranking) {
    // Without a playKind in the context, the challenge kind is used.
    const int kind = m_ctx.playKind ? *m_ctx.playKind : kPlayChallenge;
    LoadRankingFile(*m_ctx.ranking, kind, p.m_strStageBase, p.m_nVarOn, p.m_nVarVariable, p.m_nVarValue);
  }
}

void ChallengeSelectScene::Init() {
  RequestSceneBgm(m_ctx, kChallengeMusic, kChallengeMusic, 0);
  if (!Prepare()) return;
  g_MenuCursor.Reset();
  MenuCursorState& cur = g_MenuCursor.Current();
  cur.row = m_ctx.challengeRow ? *m_ctx.challengeRow : 0;
  m_nFirst = m_ctx.challengeFirst ? *m_ctx.challengeFirst : 0;
  cur.x = 32;
  // The row's y is derived from the restored scroll; for example, row 5 with first 3 gives 160 +
  // 64 = 224.
  cur.y = 160 + 32 * (cur.row - m_nFirst);
  UpdateCounts();
  // Cursor rows are 0-based and stage numbers 1-based.
  Select(cur.row + 1);
  Redraw();
}

void ChallengeSelectScene::DrawList() {
  const SystemData& sys = *m_ctx.system;
  const ProgressData& p = *m_ctx.progress;
  UpdateCounts();
  DrawFrame(2);
  Font* large = m_ctx.fonts[2];
  Font* medium = m_ctx.fonts[1];
  if (sys.m_bSelShowTotal && p.m_nBestTotal > 0 && medium) {
    const std::string label = SystemText(sys, 4);
    const int chars = CountChars(label) + CountDigits(p.m_nBestTotal);
    // The line is centred on x 320 at 16 pixels per character; a 6-character label with a 4-digit
    // total starts at 320 - 80 = 240.
    Font::DrawF(medium, &m_ListSD, 320 - 16 * chars / 2, 88, "%s%d", label.c_str(), p.m_nBestTotal);
  }
  const bool rankingKind = RankingKindOn(sys, kPlayChallenge);
  const bool panel = rankingKind && p.m_nRankingPanel;
  const std::string world = SystemText(sys, 0);
  const int m = CountChars(world);
  for (int i = 0; i < m_nVisible && large; ++i) {
    const int y = 160 + 32 * i;
    const int k = m_nFirst + i + 1;
    large->Draw(&m_ListSD, 64, y, Format("%s%d", world.c_str(), k), 1);
    // The progress may hold fewer records than the list shows; a missing record shows no cleared
    // mark and a best score of 0.
    const bool exists = k - 1 < p.m_vecChallenges.Count();
    if (exists && p.m_vecChallenges.At(k - 1).m_nCleared)
      DDBltFast(&m_ListSD, (m + 4) * 32, y, 32, 32, &m_ctx.builtins[PicAccessory], 96, 0, kTransparent);
    if (sys.m_bSelShowHighScore) {
      const int x2 = 32 * m + 192;
      // The heading is drawn once, above the first visible row, and is left out while the ranking
      // panel is shown.
      if (i == 0 && !panel) {
        const std::string high = SystemText(sys, 3);
        const int chars = CountChars(high);
        // A heading that would pass 640 pixels is right-aligned instead; for example, with m 3, x2
        // is 288, and a 12-character heading reaching 672 starts at (20 - 12) * 32 = 256.
        const int hx = x2 + 32 * chars > 640 ? (20 - chars) * 32 : x2;
        large->Draw(&m_ListSD, hx, y - 32, high, 1);
      }
      const int best = exists ? p.m_vecChallenges.At(k - 1).m_nBestScore : 0;
      large->Draw(&m_ListSD, x2, y, Format("%d", best), 1);
    }
  }
  if (panel && m_ctx.ranking) {
    FrontendCanvas canvas(m_ctx, &m_ListSD);
    m_ctx.ranking->DrawList(canvas, PanelX, PanelY, p.m_nRankingList, -1, RankingSettingsFor(m_ctx, kPlayChallenge));
  }
}

void ChallengeSelectScene::List() {
  InputDevice* d = Device0(m_ctx);
  const std::uint32_t keys = DirectionKeys(d);
  const int buttons = Buttons(d);
  UpdateCounts();
  g_MenuCursor.MoveList(static_cast<int>(keys), 1, &m_nFirst, 160, 32, 32, m_nVisible, m_nCount, 1, 1);
  PlayCursorSe(&keys, 3, 0);
  MenuCursorState& cur = g_MenuCursor.Current();
  // Any direction key selects the row again, which reloads that stage's ranking.
  if (keys & (DirLeft | DirRight | DirUp | DirDown)) {
    Select(cur.row + 1);
    Redraw();
  }
  ProgressData& p = *m_ctx.progress;
  const SystemData& sys = *m_ctx.system;
  if (buttons & 1) {
    const std::string name = ChallengeStageName(cur.row + 1);
    if (!m_ctx.loadStage || !m_ctx.loadStage(name, 1)) {
      // A load stopped by the window's close gives no sound and no box.
      if (LoadStopped(m_ctx)) return;
      PlaySystemSe(3);
      if (m_ctx.errorBox) m_ctx.errorBox(Format("ステージファイル %s が読み込めません！", name.c_str()));
      return;
    }
    PlaySystemSe(1);
    // The stageFile callback gives the file actually read; without it, the requested name is used.
    const std::string file = m_ctx.stageFile ? m_ctx.stageFile() : name;
    p.SetCurrentStage(file.c_str(), 0, 0, 0);
    p.m_nStageNo = cur.row + 1;
    p.m_nArea = 1;
    const bool unlimited =
        sys.m_vecUnlimitedLives.Count() > kPlayChallenge && sys.m_vecUnlimitedLives.At(kPlayChallenge);
    if (unlimited) {
      p.m_nLivesAtEntry = p.m_nLives = kUnlimitedLives;
    } else {
      p.m_nLivesAtEntry = sys.m_vecStartLives.Count() > kPlayChallenge ? sys.m_vecStartLives.At(kPlayChallenge) : 0;
      // For example, 3 start lives gives m_nLives 2.
      p.m_nLives = p.m_nLivesAtEntry - 1;
    }
    p.m_nFirstArea = 1;
    // The challenge file keeps what the last clear asked of a next stage:
    // a stage begun here places its own hero.
    p.m_nNextEntryPending = 0;
    // The row and scroll are stored only once the stage has started.
    if (m_ctx.challengeRow) *m_ctx.challengeRow = cur.row;
    if (m_ctx.challengeFirst) *m_ctx.challengeFirst = m_nFirst;
    Leave(SceneStage);
    return;
  }
  if (buttons & 2) {
    PlaySystemSe(2);
    Leave(SceneTitle);
    return;
  }
  const bool rankingKind = RankingKindOn(sys, kPlayChallenge);
  if (buttons & 4) {
    if (rankingKind) {
      PlaySystemSe(6);
      // The panel toggles only when the kind has rankings; otherwise a stored panel flag is
      // cleared so it cannot show.
      p.m_nRankingPanel = p.m_nRankingPanel ? 0 : 1;
      Redraw();
    } else {
      p.m_nRankingPanel = 0;
    }
  }
  // Cycling the lists needs at least two enabled lists.
  if ((buttons & 8) && rankingKind && EnabledRankingLists(sys, kPlayChallenge) >= 2) {
    PlaySystemSe(6);
    p.SelectNextEnabledEntry(kPlayChallenge, 1);
    Redraw();
  }
  Show(0, 0, 32);
}

// ---- free stage select

FreeStageSelectScene::FreeStageSelectScene(FrontendContext& ctx) : ListScene(ctx, SceneFreeSelect, 31) {}

void FreeStageSelectScene::UpdateCounts() {
  m_nCount = static_cast<std::int32_t>(m_entries.size());
  m_nVisible = std::max(0, std::min(kFreeRows, m_nCount - m_nFirst));
}

void FreeStageSelectScene::Init() {
  RequestSceneBgm(m_ctx, kFreeMusic, kFreeMusic, 0);
  if (!Prepare()) return;
  m_entries.clear();
  std::vector<std::string> paths;
  bool unlisted = false;
  // unlisted is set when the folder cannot be read.
  ListFiles(paths, PathTable[2], (FileKindTable[1] + "*").c_str(), &unlisted);
  // A folder that cannot be read is told, not shown as one without stages.
  if (unlisted) ReportPrintf("%s の読み込みに失敗しました！ (the folder cannot be listed)", PathTable[2].c_str());
  // The full path is kept for loading, and the name part is kept for display, sorting and
  // remembering.
  for (const std::string& path : paths) m_entries.push_back(FreeStageEntry{path, SjisFileNamePart(path)});
  // In the order of the original platform's listing: by the Unicode name
  // with its case folded (the bytes decide between names that fold alike).
  std::vector<std::pair<std::u32string, FreeStageEntry>> keyed;
  for (FreeStageEntry& e : m_entries) keyed.emplace_back(FoldedName(e.name), std::move(e));
  // Names that fold alike are ordered by their bytes, so the order is total; "A.x" comes before
  // "a.x" because 'A' is less than 'a'.
  std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first < b.first : a.second.name < b.second.name;
  });
  // The entries were moved into keyed, so the vector is cleared before it is refilled in sorted
  // order.
  m_entries.clear();
  for (auto& k : keyed) m_entries.push_back(std::move(k.second));
  UpdateCounts();
  // A remembered file that is gone or renamed puts the list back at the top.
  FreeStageData* remembered = m_ctx.freeStage;
  PlaceCursor(remembered ? &remembered->m_nCursor : nullptr, remembered ? &remembered->m_strFileName : nullptr,
              [&](int i) -> const std::string& { return m_entries[static_cast<std::size_t>(i)].name; }, kFreeRows);
  // Counted again because placing the cursor can move m_nFirst.
  UpdateCounts();
  Redraw();
}

void FreeStageSelectScene::DrawList() {
  UpdateCounts();
  DrawFrame(3);
  DrawScrollBar(m_nVisible);
  std::vector<std::string> names;
  for (int i = 0; i < m_nVisible; ++i) names.push_back(m_entries[static_cast<std::size_t>(m_nFirst + i)].name);
  DrawNames(1, 160, names, 16);
}

void FreeStageSelectScene::List() {
  InputDevice* d = Device0(m_ctx);
  const std::uint32_t keys = DirectionKeys(d);
  const int buttons = Buttons(d);
  UpdateCounts();
  g_MenuCursor.MoveList(static_cast<int>(keys), 1, &m_nFirst, 160, 16, 16, m_nVisible, m_nCount, 1, 1);
  PlayCursorSe(&keys, 3, 0);
  if (keys & (DirLeft | DirRight | DirUp | DirDown)) Redraw();
  const int row = g_MenuCursor.Current().row;
  if (buttons & 1) {
    // The row range and the file on disk are both checked before the entry is used.
    if (row < 0 || row >= m_nCount || !FileExists(m_entries[static_cast<std::size_t>(row)].path)) {
      PlaySystemSe(3);
      return;
    }
    PlaySystemSe(1);
    const FreeStageEntry& e = m_entries[static_cast<std::size_t>(row)];
    if (!m_ctx.startStageFile || !m_ctx.startStageFile(e.path)) {
      // A failure takes the fatal path unless the window's close stopped the load.
      if (!LoadStopped(m_ctx)) SceneFail(m_ctx);
      return;
    }
    if (m_ctx.freeStage) {
      m_ctx.freeStage->m_nCursor = row;
      m_ctx.freeStage->m_strFileName = e.name;
    }
    Leave(SceneStage);
    return;
  }
  if (buttons & 2) {
    PlaySystemSe(2);
    Leave(SceneTitle);
    return;
  }
  Show(64, 0, 16);
}
