// Effects and pictures of a playing stage: one running effect animation
// (EffectInstance, started by the effect command or where an attack hits)
// and one picture of the project's picture list (PictureObject, shown by
// the picture command). StageOverlays keeps both lists of a stage view and
// draws them per drawing-layer key; drawing advances them (effects step
// their frames, pictures count their time) and retires finished ones, so it
// must run every frame even without a screen (a null target draws nothing).
#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gfx/surface.h"
#include "stage/anim_seq.h"

class StageView;
struct RectD;

// Index of the first of the two surfaces of effect n in the stage's effect
// picture list (unscaled drawing, then scaled drawing). The list holds two
// surfaces for every entry of the effect list; the reserved entry 0 keeps
// its two empty (nothing is loaded for it).
inline int EffectSurfaceIndex(int number) { return 2 * number; }

class EffectInstance {
 public:
  // Stores the values; scaled when w differs from the effect's frame width.
  // A bad number reports through the checked list and uses effect 0.
  void Init(int number, double x, double y, int w, int h, int layerKey, int animateInWait);
  // The effect where an attack hits: centred on the overlap of the two
  // rectangles (on (0, 0) when they do not overlap), jittered by
  // RandRange(-4 s, 4 s) on each axis (two draws, even at strength 0), and
  // drawn strength times larger when the effect asks for it.
  void InitForHit(int number, const RectD& attacker, const RectD& victim, int strength);
  // Copies the effect's frame table into the sequence and starts it.
  void SetSequence(int number);
  // One frame: 1 when finished (nothing drawn then). surfaces is the
  // stage's effect picture list (may be null), firstForScaled the stretch
  // setting of the DirectDraw back-end (scaled drawing from the first surface).
  int Draw(DDSURFACEDATA* target, std::deque<DDSURFACEDATA>* surfaces, double scrollX, double scrollY, int inWait,
           int firstForScaled);

  std::int32_t m_nNumber = 0;
  double m_dX = 0, m_dY = 0;
  std::int32_t m_nWidth = 0, m_nHeight = 0;
  std::int32_t m_bScaled = 0;
  std::int32_t m_nLayerKey = 0;
  cAnimSeq m_Seq;
  std::int32_t m_bAnimateInWait = 0;
  // Frame entries of the sequence (0: an effect without frames, finished at once).
  std::int32_t m_nFrames = 0;
  std::int32_t m_nFrameW = 0, m_nFrameH = 0;
};

class PictureObject {
 public:
  struct Params {
    int number = 0, type = 0, unit = 0, x = 0, y = 0, ofsX = 0, ofsY = 0, width = 0, height = 0;
    int fixed = 0, layerKey = 0, size = 100, mode = 0, frames = 0, countInWait = 0, ownerId = 0;
    int identified = 0, id = 0;
  };
  void Set(const Params& p);
  // One frame on view's scroll: 1 when finished (display mode 2 out of time).
  int Draw(DDSURFACEDATA* target, DDSURFACEDATA* picture, StageView& view, int inWait);
  // Types 1 and 2: the world position from the owner's centre (the stored
  // centre when the owner has gone); other types leave x, y unchanged.
  void ComputePosition(StageView& view, int& x, int& y);

  std::int32_t m_nNumber = 0;
  std::int32_t m_nType = 0;
  std::int32_t m_nUnit = 0;
  std::int32_t m_nX = 0, m_nY = 0;
  std::int32_t m_nOfsX = 0, m_nOfsY = 0;
  std::int32_t m_nWidth = 0, m_nHeight = 0;
  std::int32_t m_bScaled = 0;
  std::int32_t m_nLayerKey = 0;
  std::int32_t m_nMode = 0;
  std::int32_t m_nOwnerId = 0;
  std::int32_t m_nFramesLeft = 0;
  std::int32_t m_bCountInWait = 0;
  std::int32_t m_bFixed = 0;
  std::int32_t m_bPositionTaken = 0, m_nStoredX = 0, m_nStoredY = 0;
  std::int32_t m_bIdentified = 0, m_nId = 0;
  double m_dOwnerCX = 0, m_dOwnerCY = 0;
  // Types 1 and 2: the world position computed once by the picture command.
  std::int32_t m_nWorldX = 0, m_nWorldY = 0;
  // Screen position of the last frame drawn.
  std::int32_t m_nDrawnX = 0, m_nDrawnY = 0;
  // Identity of this showing (a waiting command removes exactly its own picture).
  std::int32_t m_nSerial = 0;
};

// The effect and picture lists of one stage view. Attach one per playing
// view (the scene or the flow engine owns it); commands find it with Of.
class StageOverlays {
 public:
  explicit StageOverlays(StageView& view);
  ~StageOverlays();
  StageOverlays(const StageOverlays&) = delete;
  StageOverlays& operator=(const StageOverlays&) = delete;
  static StageOverlays* Of(const StageView& view);

  // The stage's drawing hook: pictures (what 0) or effects (what 1) of a key.
  void DrawOverlays(int what, int key, int frozen);
  void DrawEffects(int key, int inWait);
  void DrawPictures(int key, int inWait);
  void AddHitEffect(int effect, const RectD& a, const RectD& b, int strength);

  void ClearEffects() { m_Effects.clear(); }
  // Every picture and its surface.
  void ClearPictures();
  // Picture i and its surface (nothing when i is out of range).
  void RemovePicture(int i);
  // Index of the picture of a serial, or -1.
  int FindSerial(int serial) const;
  // Index of the identified picture with an id, or -1.
  int FindId(int id) const;

  // Loads a data picture into a surface with the transparent colour, under
  // DirectDraw in video (0) or system memory (1); 0 on success. The default
  // reads the file through the drawing layer.
  using PictureLoader = std::function<int(DDSURFACEDATA&, const std::string&, int ddMemory)>;
  PictureLoader m_Load;

  std::vector<EffectInstance> m_Effects;
  // Pictures and their surfaces, always the same length, index for index.
  std::vector<PictureObject> m_Pictures;
  std::vector<std::unique_ptr<DDSURFACEDATA>> m_PictureSurfaces;
  // The stage's effect picture list (the scene's own when the view is one).
  std::deque<DDSURFACEDATA>* m_pEffectSurfaces = nullptr;
  // Where drawing goes (the back buffer once the drawing layer is up; null draws nothing).
  DDSURFACEDATA* m_pTarget = nullptr;
  // "DD_VideoStretch" with the DirectDraw back-end.
  std::int32_t m_bVideoStretch = 0;
  std::int32_t m_nNextSerial = 1;

 private:
  DDSURFACEDATA* Target() const;
  StageView& m_view;
};
