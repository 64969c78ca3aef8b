/*
 * Keeps the installed DatabaseSizes pointer in an atomic and falls back to a static object that
 * reports zero for every count. As a result, GetDatabaseSizes always returns a usable reference,
 * even before any database is installed.
 */
#include "stagedata/database_sizes.h"

#include <atomic>

namespace {

// Every list empty: what the data model sees before a database is installed.
class EmptyDatabaseSizes final : public DatabaseSizes {
 public:
  int AnimeCount() const override { return 0; }
  int AnimeSetCount() const override { return 0; }
  int CharaBitmapCount() const override { return 0; }
  int SwordTypeCount() const override { return 0; }
  int SwordFrameCount(int) const override { return 0; }
  int SwordFrameTime(int, int) const override { return 0; }
  int EffectCount() const override { return 0; }
  int CharaEffectCount() const override { return 0; }
  int ScreenEffectCount() const override { return 0; }
  int PictureCount() const override { return 0; }
  int SoundCount() const override { return 0; }
  int BgmCount() const override { return 0; }
};

const EmptyDatabaseSizes kEmpty;
std::atomic<const DatabaseSizes*> g_sizes{nullptr};

}  // namespace

void SetDatabaseSizes(const DatabaseSizes* sizes) { g_sizes.store(sizes); }

const DatabaseSizes& GetDatabaseSizes() {
  // The pointer is loaded once into a local, so the null test and the returned object are based on
  // the same value.
  const DatabaseSizes* s = g_sizes.load();
  return s ? *s : kEmpty;
}
