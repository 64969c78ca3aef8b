// One axis of the view: its position and bounds, the automatic scroll and
// the geometry of the block map along that axis.
#pragma once
#include <cstdint>

class ScrollAxis {
 public:
  // position <= lower: lower; position + view >= upper: upper - view (not
  // below lower); at-edge tells whether the clamp moved it.
  void Clamp();
  // position += speed, then Clamp.
  void Step();
  // on: speed = value x 0.1 / D, moving; off: still.
  void SetSpeed(int on, int value, double speedFactor);
  void SetBounds(int low, int high, int lowOn, int highOn);

  // The scroll speed that carries objects along: 0 while the view stands at a bound.
  double CarrySpeed() const { return m_nAtEdge ? 0.0 : m_dSpeed; }
  // The view scrolls on this axis (speed non-zero and not held at a bound).
  bool Scrolling() const { return m_dSpeed != 0.0 && m_nAtEdge == 0; }

  double m_dPos = 0;
  std::int32_t m_nAtEdge = 0;
  std::int32_t m_nVertical = 0;
  std::int32_t m_nViewSize = 640;
  std::int32_t m_nLower = 0;
  std::int32_t m_nUpper = 0;
  std::int32_t m_nDefaultLower = 320;
  std::int32_t m_nDefaultUpper = 0;
  std::int32_t m_nMargin = 10;
  // Far bound of the object area (pixels).
  std::int32_t m_nExtent = 640;
  std::int32_t m_nCells = 0;
  std::int32_t m_nAllocated = 0;
  std::int32_t m_nShift = 0;
  double m_dSpeed = 0;
  std::int32_t m_nMoving = 0;
};
