// The sizes of the project database's lists, as the stage data model needs
// them to repair references when it reads a stage or a palette.
//
// The data model sits below the project database: it never includes it.
// The project database implements this interface and installs itself with
// SetDatabaseSizes(); tests install a stub. With nothing installed, every
// list counts as empty (so every reference is repaired to its reset value).
#pragma once

#include <cstdint>

class DatabaseSizes {
public:
  virtual ~DatabaseSizes() = default;

  virtual int AnimeCount() const = 0;          // animations (Anime)
  virtual int AnimeSetCount() const = 0;       // animation sets (AnimeSet)
  virtual int CharaBitmapCount() const = 0;    // exclusive character bitmaps (Bmp_CharaExc)
  virtual int SwordTypeCount() const = 0;      // sword types (SwordType)
  // Frames of one sword type, in list order; 0 for a type out of range.
  virtual int SwordFrameCount(int swordType) const = 0;
  // Display time of one frame of a sword type, as stored (16-bit value).
  virtual int SwordFrameTime(int swordType, int frame) const = 0;
  virtual int EffectCount() const = 0;         // effects (Effect)
  virtual int CharaEffectCount() const = 0;    // character effects (CharaEffect)
  virtual int ScreenEffectCount() const = 0;   // screen effects (ScrEffect)
  virtual int PictureCount() const = 0;        // pictures (Picture)
  virtual int SoundCount() const = 0;          // sounds (Sound)
  virtual int BgmCount() const = 0;            // music (Bgm)
};

// Installs the sizes the data model asks (nullptr: all lists empty). The
// object must outlive its installation. Not owned.
void SetDatabaseSizes(const DatabaseSizes* sizes);
// The installed sizes; never null (an all-empty object when none is set).
const DatabaseSizes& GetDatabaseSizes();
