// The message window of a stage: one text window (or a small icon) on the
// scene's message list. Its text may carry # codes: variable codes replaced
// by the value of a common, stage, character or flow variable, and choice
// codes that place selectable items in the window. Layout works on the
// Shift-JIS bytes: every character (a double-byte one counts once) is one
// 16-pixel column, every line 16 pixels.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/checked.h"
#include "gfx/surface.h"
#include "stage/stage_env.h"
#include "stage/stage_scene.h"

class Font;
class StageView;

// The fields of a choice entry (ChoiceEntry::v).
enum ChoiceField : int { kChoiceX = 0, kChoiceY = 1, kChoiceValue = 2, kChoiceSpare = 3, kChoiceKind = 4,
                         kChoiceIndex = 5 };
// Choice kinds: plain, default, preselected by a common, stage, character or flow variable.
enum ChoiceKind : int { kChoicePlain = 0, kChoiceDefault = 1, kChoiceCommon = 2, kChoiceStage = 3,
                        kChoiceChara = 4, kChoiceFlow = 5 };

// The variables codes can name. A null list reads as empty (its codes stay text).
struct MessageVars {
  const CheckedArray<std::int32_t>* common = nullptr;
  const CheckedArray<std::int32_t>* stage = nullptr;
  const CheckedArray<std::int32_t>* chara = nullptr;
  const std::int32_t* flow = nullptr;  // the result slot: two values (A, B)
};

// Applies the codes of text. entries (may be null) collects the choice items.
// refresh: character and flow variable codes print "?".
std::string LayoutMessageText(const std::string& text, int varCodes, int choiceCodes,
                              std::vector<ChoiceEntry>* entries, int refresh, const MessageVars& vars);

// DisplayRequest::Init: input lock 20 for a key-waiting message unless noLock.
void InitDisplayRequest(DisplayRequest& r, int kind, int keyWait, int countdown, int noLock,
                        const std::vector<ChoiceEntry>* entries);

// What a message needs of its stage while it is drawn.
struct MessageEnv {
  StageView* view = nullptr;              // scroll, margins, owners (may be null: no owner, no scroll)
  const std::int32_t* frameCounter = nullptr;
  const DisplayRequest* request = nullptr;  // the cursor's selected entry
  Font* font = nullptr;                   // the message font
  DDSURFACEDATA* accessory = nullptr;     // "bmp\Accessory.bmp": cursor at (64, 0), icon at (0, 48)
  SurfaceList* surfaces = nullptr;        // the message surface list
  MessageVars vars;                       // for refreshes
  int dd8 = 0;                            // the 8-bit DirectDraw screen: no clearing fill
};

struct MessageParams {
  int kind = 1;  // 0 nothing drawn, 1 text window, 2 graphic icon, 3 accessory icon
  std::string text;
  int graphicKind = 0, sheet = 0, cell = 0;
  int positionMode = 0, positionUnit = 0, x = 0, y = 0, offsetX = 0, offsetY = 0;
  int keepOnScreen = 0, fixed = 0, displayMode = 0, remainingFrames = 0, countDuringWaits = 0, ownerId = 0;
  int followUp = 0, varCodes = 0, refresh = 0, refreshInterval = 0, windowFrame = 0;
  int identified = 0, messageId = 0, choices = 0;
};

// Clamps applied to a measured window (a text cannot ask for a surface of
// any size): at most this wide and high.
inline constexpr int kMaxMessageWidth = 2048;
inline constexpr int kMaxMessageHeight = 2048;

class MessageObject : public StageMessage {
 public:
  explicit MessageObject(const MessageEnv& env) : m_Env(env) {}
  ~MessageObject() override;
  MessageObject(const MessageObject&) = delete;
  MessageObject& operator=(const MessageObject&) = delete;

  // Sets every field, lays the text out and measures it, and for a text
  // window makes and renders its surface. entriesOut receives the choices.
  void Init(const MessageParams& p, std::vector<ChoiceEntry>* entriesOut);
  // Init on an object that stays in its place on the list, for a message
  // of another command: its codes then read that command's variables.
  void Reinit(const MessageEnv& env, const MessageParams& p, std::vector<ChoiceEntry>* entriesOut);

  // Choice codes count only in display mode 0 (until a key).
  int HasChoices() const { return m_P.choices && m_P.displayMode == 0; }

  // The size the text of p would have (for the identified-message check).
  static void Measure(const MessageEnv& env, const std::string& laidOut, int& w, int& h);

  int Draw(DDSURFACEDATA* dst, int frozen) override;

  void ReleaseSurface();
  int X() const { return m_nDrawX; }
  int Y() const { return m_nDrawY; }

  MessageEnv m_Env;
  DDSURFACEDATA* m_pSurface = nullptr;
  std::string m_strText;
  std::string m_strSource;
  MessageParams m_P;
  std::int32_t m_nWidth = 0, m_nHeight = 0;
  std::int32_t m_bPositionTaken = 0, m_nStoredX = 0, m_nStoredY = 0;
  std::int32_t m_nRemaining = 0;
  std::uint8_t m_byOpening = 0;
  double m_dOpening = 0;

 private:
  void CreateSurface();
  void Render();
  bool Position(int& x, int& y);
  std::int32_t m_nDrawX = 0, m_nDrawY = 0;
};

// A message of the game-wait command: draws nothing, counts its frames.
MessageParams GameWaitMessage(int frames);
