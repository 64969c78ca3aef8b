// Standard MIDI File loader: reads a file of format 0 or 1 and merges its
// tracks into one format-0 image (one header, one track, every event with its
// own status byte, one end-of-track event at the latest track end).
//
// Every length and count from the file is checked against the bytes left: a
// truncated or malformed file is refused with a report line naming it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Image layout: "MThd", 6, format 0, 1 track, the source's division (bytes
// 12-13), "MTrk", track length (bytes 18-21), then the events from byte 22.
inline constexpr std::size_t kSmfImageFirstEvent = 22;

// Reads a variable-length quantity of at most four bytes from p (avail bytes
// there). Returns the number of bytes read, 0 when the fourth byte still has
// its top bit set or the quantity runs past avail.
int ReadVarLen(const std::uint8_t* p, std::size_t avail, std::uint32_t& value);
// Writes value (up to 0x0FFFFFFF) as a variable-length quantity; returns the
// number of bytes (1 to 4), 0 for a larger value (nothing written).
int WriteVarLen(std::uint8_t* out, std::uint32_t value);

class cSmfFile {
 public:
  // report: a file that cannot be read or converted writes its line to the
  // report file (the built-in player's loader); false: it is only refused.
  explicit cSmfFile(const std::string& file, bool report = true);
  virtual ~cSmfFile() = default;
  cSmfFile(const cSmfFile&) = delete;
  cSmfFile& operator=(const cSmfFile&) = delete;

  // Reads and converts the file named by a stored (Shift-JIS, '\') path.
  void Load(const std::string& file);
  // Converts file bytes; the image stays empty when they are refused.
  bool Convert(const std::vector<std::uint8_t>& bytes);

  bool HasImage() const { return !m_image.empty(); }
  const std::vector<std::uint8_t>& Image() const { return m_image; }

 protected:
  struct Event {
    std::uint32_t time = 0;    // absolute, in ticks
    std::uint8_t status = 0;
    std::uint32_t offset = 0;  // the event's data in the file bytes
    std::uint32_t length = 0;
  };

  bool BuildImage(const std::vector<std::uint8_t>& bytes);
  bool ReadTracks(const std::vector<std::uint8_t>& bytes, std::vector<std::vector<Event>>& tracks);
  std::vector<Event> MergeTracks(const std::vector<std::vector<Event>>& tracks);
  bool WriteImage(const std::vector<std::uint8_t>& bytes, const std::vector<Event>& events);
  // "Midi <file> Init <why>" to the report file (when reporting).
  void Refuse(const char* why);

  std::string m_strFile;
  std::vector<std::uint8_t> m_image;  // empty: no image
  bool m_bReport = true;
};
